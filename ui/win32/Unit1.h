// The main window Form1 on the Win32 API, for Windows, where the Qt window
// is not built.
//
// The window holds an input file field and an output folder field, each with
// a "..." button over its right end (or F4) that opens the system's file
// dialog or its "Browse for Folder" dialog, the Replace check box, and OK,
// the default button, which runs the conversion on a thread of its own
// (RunController) and reports the result in the status line under OK.
// During a run a progress bar stands in the status line's place, the line
// under it counts the games and says how to stop, and OK reads "Stop";
// Stop, Esc, or closing the window stops the run before its next game.
// "Games..." lists the database's games, to choose those OK converts.
// Files and folders dropped on the window fill the fields.
// Positions, sizes and the font are designed in pixels at 96 dots per inch,
// the look of the form it replaces, and scaled by the window's DPI (the
// program is per-monitor DPI aware: it follows the window to another
// monitor); the design is ui/formdesign.h. This file only draws and routes
// events; what the window decides lives in ui/formpresenter.h, shared with
// the Qt window.
#ifndef TARN2LUMORA_UI_WIN32_UNIT1_H_
#define TARN2LUMORA_UI_WIN32_UNIT1_H_

#include <windows.h>
#include <shellapi.h>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formpresenter.h"
#include "tarn2lumora/process.h"

class TForm1 : private FormView
{
public:
    // Creates the window, hidden, with its controls. Throws
    // std::runtime_error when the system refuses to create it.
    // REQUIRES: COM initialised on this thread (the folder dialog needs it).
    explicit TForm1(HINSTANCE instance = GetModuleHandleW(nullptr));
    // Destroys the window if the user has not closed it.
    ~TForm1() override;
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    // The window class's name, and the controls' identifiers.
    static constexpr wchar_t kClassName[] = L"TForm1";
    // Not IDOK: Enter in a field, which the window's keyboard interface
    // sends as IDOK, presses nothing.
    static constexpr int kButton1Id = 100;
    static constexpr int kRzButtonEdit1Id = 101;
    static constexpr int kRzButtonEdit2Id = 102;
    static constexpr int kLabel1Id = 103;
    static constexpr int kLabel2Id = 104;
    static constexpr int kStatusLabelId = 105;
    static constexpr int kRzButtonEdit1ButtonId = 111;  // the fields' "..." buttons
    static constexpr int kRzButtonEdit2ButtonId = 112;
    static constexpr int kProgressBarId = 106;
    static constexpr int kDetailsButtonId = 107;
    static constexpr int kReplaceCheckId = 108;
    static constexpr int kOpenFolderButtonId = 109;
    static constexpr int kPackButtonId = 110;
    static constexpr int kGamesButtonId = 113;
    // What the run's thread posts to the window: run the tasks handed over.
    static constexpr UINT kTasksMessage = WM_APP + 1;

    // Shows the window with the focus on OK.
    void show(int showCommand = SW_SHOWNORMAL);
    // Gives the window's keyboard interface (Tab, Shift+Tab, Enter, the
    // default button) a message taken from the queue. Returns true when the
    // message was handled; otherwise the message loop dispatches it.
    bool preTranslateMessage(MSG *message);
    // Runs the message loop until the user closes the window.
    int run();
    // The program's arguments, the program's own path first: the database
    // among them (see parseWindowCommandLine) fills the input file field,
    // and the folder beside it named after it the output field; without
    // one, or when the command line is refused, nothing changes.
    void takeArguments(const std::vector<std::wstring> &arguments);
    // From OK until the run's result is shown.
    bool isConverting() const;

    // The window's handles, owned by it, valid until it is destroyed (null
    // after). The "..." buttons are the window's children, laid over the
    // right end of their fields, whose text stops left of them; they are
    // not stops of the tab order (F4 in the field presses them).
    HWND Form1 = nullptr;
    HWND Button1 = nullptr;
    HWND RzButtonEdit1 = nullptr;  // the database file
    HWND RzButtonEdit1Button = nullptr;
    HWND RzButtonEdit2 = nullptr;  // the output folder
    HWND RzButtonEdit2Button = nullptr;
    HWND Label1 = nullptr;
    HWND Label2 = nullptr;
    // Off at first: a game whose .cht exists gets a .cht.bak beside it.
    // Ticked, the existing .cht becomes the .cht.bak and the new file the .cht.
    HWND replaceCheck = nullptr;
    // The line under OK that tells how the last run went; empty before the
    // first run. Its tooltip holds the whole text when it had to be
    // shortened. The progress bar takes its place during a run.
    HWND statusLabel = nullptr;
    HWND statusTip = nullptr;
    HWND progressBar = nullptr;
    // Right of OK, shown when the last run had warnings: opens the Details
    // dialog with the summary and the warnings.
    HWND detailsButton = nullptr;
    // Left of OK after a run that wrote files: Explorer opens at the output
    // folder.
    HWND openFolderButton = nullptr;
    // Right of the Details button: packs a folder of cheat files into a
    // database.
    HWND packButton = nullptr;
    // Right of the input field: the database's games, to see and choose
    // (ui/win32/gamesdialog.h).
    HWND gamesButton = nullptr;
    // Starts the deciphering program when a run meets an enciphered database.
    std::unique_ptr<tarn2lumora::ProcessLauncher> RzLauncher2;
    // The current directory when the window was created, read once, in
    // UTF-8; empty when it could not be read. The deciphering program is
    // looked for here.
    std::string StartupDir;

    // A message box with `e`'s message, captioned with the program's file
    // name, with an error icon and OK, as an unhandled exception is shown.
    static void showException(HWND owner, const std::exception &e);

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK fieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR subclassId, DWORD_PTR form);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    // A field with its "..." button, placed by placeControls().
    HWND createButtonEdit(int id, int buttonId, HWND *button);
    // Makes font_ for the window's DPI (dpi_) and gives it to the controls.
    void applyFont();
    // Puts the controls the presenter does not place where the form has
    // them, at the window's DPI.
    void placeControls();
    void placeLabels();
    // Design pixels (96 DPI) to the window's pixels, and back.
    int scaled(int designed) const;
    FormRect scaled(const FormRect &designed) const;
    int unscaled(int pixels) const;
    // The height of a line of the status line's font, in design pixels.
    int statusLineHeight() const;
    void fieldButtonClick(HWND field);
    void runPostedTasks();

    void Button1Click();
    void filesDropped(HDROP drop);
    void RzButtonEdit1ButtonClick();
    void RzButtonEdit2ButtonClick();
    // The "Browse for Folder" dialog asking `prompt`, opened at
    // `startFolder`: the folder chosen (empty for an item of the shell
    // without a path), and whether the user confirmed it.
    std::wstring browseForFolder(const char *prompt, std::wstring startFolder, bool *confirmed);

    // FormView
    FormFields fields() const override;
    void setFields(const FormFields &fields) override;
    void showState(const FormState &state) override;
    FormMetrics metrics() const override;
    int statusTextWidth(const std::string &text) const override;
    void showDetailsDialog(const DetailsText &text) override;
    std::string choosePackFolder(const std::string &start) override;
    std::string choosePackDatabase(const std::string &suggested) override;
    bool askPackAnyway(const PackQuestion &question) override;
    void showGamesDialog(GameChooser &chooser) override;
    void openFolder(const std::string &folder) override;
    FormMemory recall() const override;
    void remember(const FormMemory &memory) override;
    void post(std::function<void()> task) override;

    HINSTANCE instance_;
    HFONT font_ = nullptr;
    // The window's dots per inch: 96 until the window is made on a monitor.
    UINT dpi_ = 96;
    HWND focusBeforeDeactivation_ = nullptr;
    // Closing the window ends the message loop, unless the destructor
    // closes it.
    bool endsMessageLoop_ = true;
    // A run goes on: the pointer over the window shows that it works.
    bool running_ = false;
    // The client area at the designed size, and where the presenter last
    // put the controls that take the window's width, in design pixels.
    FormSize designedClient_;
    FormRect inputRect_ = FormDesign::kRzButtonEdit1Rect;
    FormRect outputRect_ = FormDesign::kRzButtonEdit2Rect;
    FormRect replaceRect_ = FormDesign::kReplaceCheckRect;
    FormRect openFolderRect_ = FormDesign::kOpenFolderButtonRect;
    FormRect gamesRect_ = FormDesign::kGamesButtonRect;
    std::wstring statusTipText_;
    // What the dialogs show on their next opening.
    std::wstring lastChosenFile_;
    DWORD lastFilterIndex_ = 1;
    std::wstring lastChosenFolder_;

    // What the run's thread hands over, taken by kTasksMessage, and the
    // window it posts that to (Form1, kept for the run's thread, which must
    // not read Form1 while the window's thread clears it).
    std::mutex tasksMutex_;
    std::deque<std::function<void()>> tasks_;
    HWND tasksWindow_ = nullptr;
    // Decides what the window shows and runs the conversion. Declared after
    // what its run's thread uses, and reset first in the destructor.
    std::unique_ptr<FormPresenter> presenter_;
};

#endif  // TARN2LUMORA_UI_WIN32_UNIT1_H_
