// The main window's behaviour without a toolkit, shared by the Qt window and
// the Win32 window: each window is a FormView that only draws, measures and
// forwards events, and a FormPresenter decides. The presenter owns the run
// (a RunController), what OK refuses, the status line's words and how they
// fit, the Details dialog's text, where dropped paths go, and where the
// status line, the progress bar and the details link stand.
//
//   TForm1 (a FormView) --- events ---> FormPresenter ---> RunController
//          <--- one FormState: texts, rectangles, visibility ---
//
// All text is UTF-8; each window converts at its toolkit's boundary.
// Positions are pixels in the window's client area at 96 dots per inch
// (ui/formdesign.h).
#ifndef TARN2LUMORA_UI_FORMPRESENTER_H_
#define TARN2LUMORA_UI_FORMPRESENTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formdesign.h"
#include "gamechooser.h"
#include "runcontroller.h"
#include "tarn2lumora/conversion.h"
#include "tarn2lumora/process.h"

// The fields the user fills, as the window holds them.
struct FormFields
{
    std::string inputFile;
    std::string outputFolder;
    // The Replace check box is ticked.
    bool replace = false;
    bool operator==(const FormFields &) const = default;
};

// What the window shows besides the fields, whole: the presenter hands it
// over after every change, and the window makes itself look so.
struct FormState
{
    std::string okCaption = FormDesign::kButton1Caption;
    // OK can be pressed: not while a packing goes on, which cannot stop.
    bool okEnabled = true;
    // "Pack..." can be pressed: not during a run.
    bool packEnabled = true;
    // "Games..." can be pressed: not during a run, nor while the database
    // is being opened for its list.
    bool gamesEnabled = true;
    // A run goes on: Esc stops it, and the window looks busy (its cursor).
    bool running = false;
    bool progressVisible = false;
    // `progressDone` of `progressTotal` games; a total of 0 means the run
    // has not counted its games yet. `progressText` says it in words ("3 of
    // 20 games"; empty while the games are not counted).
    int progressDone = 0;
    int progressTotal = 0;
    std::string progressText;
    // The status line shows `statusShown`, the longest form of
    // `statusWhole` that fits it (the two are equal when nothing had to be
    // shortened); a window that has no Details link keeps the whole text
    // at hand by its own means (a tooltip).
    std::string statusShown;
    std::string statusWhole;
    // `statusShown` as the status line draws it: its lines, top to bottom,
    // each within the line's width (see wrapStatusText), centred.
    std::vector<std::string> statusLines;
    bool detailsVisible = false;
    // After a run that wrote files: opens the output folder.
    bool openFolderVisible = false;
    // The fields, and the Replace box under them, take the window's width
    // beyond the designed one; at the designed size they stand as designed.
    FormRect inputField = FormDesign::kRzButtonEdit1Rect;
    FormRect outputField = FormDesign::kRzButtonEdit2Rect;
    FormRect replaceCheck = FormDesign::kReplaceCheckRect;
    FormRect openFolder = FormDesign::kOpenFolderButtonRect;
    FormRect pack = FormDesign::kPackButtonRect;
    FormRect games = FormDesign::kGamesButtonRect;
    FormRect status;
    FormRect progressBar;
    FormRect details;
    bool operator==(const FormState &) const = default;
};

// What the presenter needs to know of the window's toolkit to lay it out,
// in design pixels.
struct FormMetrics
{
    // The client area's size, now and at the window's designed size.
    FormSize client;
    FormSize designedClient;
    // The natural heights of the progress bar and of the details link.
    int progressBarHeight = FormDesign::kProgressBarHeight;
    int detailsLinkHeight = 0;
    // The height of a line of the status line's font.
    int statusLineHeight = 13;
    // The progress bar shows its text on itself; otherwise the status line
    // under the bar says it during a run.
    bool progressBarShowsText = false;
};

// What the window remembers between runs of the program: the last
// database and its output folder, as a pair. Empty texts for none.
struct FormMemory
{
    std::string database;
    std::string outputFolder;
    bool operator==(const FormMemory &) const = default;
};

// The Details dialog's text: `shown` in the dialog, `whole` for its
// "Save..." button (every warning).
struct DetailsText
{
    std::string shown;
    std::string whole;
};

// The question asked before packing a folder in which the check found
// warnings: `question` says how many and asks whether to pack anyway,
// `warnings` (under it) lists the first ones, one a line, and how many
// more there are.
struct PackQuestion
{
    std::string question;
    std::string warnings;
};

// What a window does for the presenter. Every call comes on the window's
// thread, except post().
class FormView
{
public:
    virtual ~FormView() = default;

    virtual FormFields fields() const = 0;
    // Sets the fields' texts (the check box stays as the user left it).
    virtual void setFields(const FormFields &fields) = 0;
    virtual void showState(const FormState &state) = 0;
    virtual FormMetrics metrics() const = 0;
    // The width of `text` on one line in the status line's font.
    virtual int statusTextWidth(const std::string &text) const = 0;
    // The modal Details dialog with `text`, whose "Save..." writes
    // text.whole into a file the user chooses (FormPresenter::saveDetails);
    // returns when it is closed.
    virtual void showDetailsDialog(const DetailsText &text) = 0;
    // The folder of cheat files to pack, chosen in the folder chooser
    // (asking FormDesign::kPackFolderPrompt) opened at `start`; empty when
    // the user cancelled.
    virtual std::string choosePackFolder(const std::string &start) = 0;
    // The database to write, chosen in the system's save dialog offering
    // `suggested`, which asks before it replaces a file; empty when the
    // user cancelled.
    virtual std::string choosePackDatabase(const std::string &suggested) = 0;
    // The modal question `question`, captioned
    // FormDesign::kPackQuestionCaption, answered Yes or No (the default
    // button); true for Yes.
    virtual bool askPackAnyway(const PackQuestion &question) = 0;
    // The modal games list of `chooser` (its dialog laid out by
    // gamesDialogLayout, captioned FormDesign::kGamesDialogCaption): it
    // draws the rows the chooser shows and hands every change to it (the
    // filter as typed, check boxes, All, None); selecting a row shows
    // chooser.preview() of it, read-only. Returns when it is closed; the
    // games then chosen are those of the next run.
    virtual void showGamesDialog(GameChooser &chooser) = 0;
    // The system's file manager opens at `folder`.
    virtual void openFolder(const std::string &folder) = 0;
    // What the last start of the window left (QSettings; the user's
    // registry key on Windows), and storing it for the next start.
    virtual FormMemory recall() const = 0;
    virtual void remember(const FormMemory &memory) = 0;
    // Runs `task` on the window's thread, later, in the order posted; never
    // once the window is gone. Called from the run's thread.
    virtual void post(std::function<void()> task) = 0;
};

class FormPresenter
{
public:
    // Where a window offers the Details dialog.
    enum class DetailsPlacement {
        // A link in the status line's place, under its text: shown when the
        // run had warnings or the text had to be shortened (the dialog then
        // shows it whole).
        UnderStatusText,
        // A button at FormDesign::kDetailsButtonRect, shown when the run had warnings;
        // the window shows a shortened text whole by its own means (a
        // tooltip).
        BesideOk,
    };

    // `view`, `launcher` and `startupDir` (the folder where the deciphering
    // program is looked for after the running program's) must outlive the
    // presenter.
    FormPresenter(FormView &view, tarn2lumora::ProcessLauncher &launcher,
                  const std::string &startupDir, DetailsPlacement placement);
    // Stops a run that goes on and waits for it.
    ~FormPresenter();

    FormPresenter(const FormPresenter &) = delete;
    FormPresenter &operator=(const FormPresenter &) = delete;

    // OK was pressed. With a field empty, the status line says what to
    // choose first. Otherwise a run of the fields' texts as they stand (and
    // of the Replace check box) starts on its own thread, and a missing
    // output folder whose parent exists is made. During the run OK reads
    // FormDesign::kStopCaption and stops the run; the progress bar stands at the top of
    // the status line's place and the status line under it says FormDesign::kStopHint
    // (after the count of games when the bar shows no text). When the run
    // ends, the status line tells its result, OK reads OK again, and the
    // Details dialog holds the warnings.
    void okClicked();
    // Esc, or OK during a run: the run stops before its next game. Does
    // nothing without a run.
    void stopClicked();
    // The window is closing: a run that goes on is stopped and waited for,
    // which takes no longer than the current game.
    void closing();
    // The details link or button was pressed: the Details dialog shows the
    // last result's summary and warnings, or the status line whole.
    void detailsClicked();
    // "Pack..." was pressed: the user chooses a folder of cheat files (the
    // chooser opens at the output folder field's folder) and the database
    // to write (offered beside it, named after it). Off the window's
    // thread, the folder is first checked: read and reported as packing it
    // would, nothing written. An error ends it there; a check without
    // warnings is followed by the packing at once; warnings are shown in a
    // question (FormView::askPackAnyway), and only Yes packs. The result,
    // or the refusal, goes into the status line, its warnings and errors
    // (FILE:LINE:COLUMN) into the Details dialog.
    void packClicked();
    // How many warnings the question before packing shows.
    static constexpr std::size_t kQuestionWarningsShown = 10;
    // "Games..." was pressed: the database of the input field is opened off
    // the window's thread (read, and deciphered when it is enciphered), the
    // status line saying so, and its games list is shown
    // (FormView::showGamesDialog); an error goes into the status line as a
    // run's does. Every game of a newly opened database is chosen; the
    // list opens again with the choice as it was left while the input
    // field names the same database. OK then converts the chosen games,
    // from the bytes already read, and refuses when none is chosen.
    void gamesClicked();
    // "Open folder" was pressed: the file manager opens at the folder the
    // last run wrote into.
    void openFolderClicked();
    // Writes `text` into the file at `path` (UTF-8); returns an error
    // message, empty when it was written.
    static std::string saveDetails(const std::string &path, const std::string &text);
    // How many warnings the Details dialog shows; "Save..." writes them
    // all.
    static constexpr std::size_t kDetailsShown = 1000;
    // Paths dropped on the window: the first folder goes into the output
    // folder field, the first other path into the input file field, as
    // databaseGiven() puts it there.
    void pathsDropped(const std::vector<std::string> &paths);
    // The folder chooser was confirmed with `path` (as
    // outputFolderAfterChoice() gives it): it goes into the output folder
    // field, chosen, even when the field held it already.
    void outputFolderChosen(const std::string &path);
    // The window was opened with the database `path`, or it was dropped
    // (a path of the system's bytes, which need not be UTF-8: the field
    // shows it with replacement characters, and a run takes it as it is):
    // it goes into the input file field, and the folder beside it named
    // after it (outputFolderBeside()) into the output folder field.
    void databaseGiven(const std::string &path);
    // A field's text changed, by typing, a dialog, a drop or the presenter:
    // an error or a refusal in the status line goes, being about the choice
    // before. However the database is chosen, the output folder field gets
    // the folder beside it, until the user types or chooses an output
    // folder; OK refuses to write into the home folder or a drive's root
    // unless the user typed or chose it since the database was chosen.
    void fieldChanged();
    // The client area was resized: the status line, the progress bar and
    // the details link are placed anew, the status text fitted anew, and
    // the whole state handed to the window.
    void layout();

    // From OK until the run's result is shown.
    bool isConverting() const;

    // The labels' rectangles for labels whose texts take `label1Text` and
    // `label2Text`: FormDesign::kLabel1Rect and kLabel2Rect, grown to the text. A text
    // wider than designed moves both labels left together (not past the
    // window's edge), so that they stay aligned and keep their distance
    // from the fields.
    struct LabelRects
    {
        FormRect label1;
        FormRect label2;
    };
    static LabelRects labelRects(FormSize label1Text, FormSize label2Text);

    // `n` as a progress bar holds it: at most the largest int.
    static int clampedToInt(std::uint64_t n);
    // The progress in words: "3 of 20 games", "1 of 1 game"; empty for a
    // `total` of 0.
    static std::string progressText(std::uint64_t done, std::uint64_t total);

private:
    void progressed(std::uint64_t done, std::uint64_t total);
    void finished(const tarn2lumora::ConversionResult &result);
    void packed(const tarn2lumora::PackingResult &result);
    // Starts the packing, or its check, of packFolder into packDatabase.
    void startPacking(bool check);
    // The packing ended (or its check, with the user's No): its result
    // goes into the status line and the Details dialog.
    void packingEnded(const tarn2lumora::PackingResult &result, const std::string &summary);
    void opened(std::shared_ptr<const tarn2lumora::OpenedDatabase> database,
                const tarn2lumora::Status &status);
    // The games list of the database `input` (a system path), when one is
    // open for it; else null.
    GameChooser *chooserFor(const std::string &input) const;
    // `fields` with the database `path` chosen, and the output folder that
    // goes with it.
    void databaseChosen(FormFields &fields, const std::string &path);
    void setFields(const FormFields &fields);
    // A path in the system's bytes as a field shows it (with replacement
    // characters where it is not UTF-8), remembered so that the field's
    // text leads back to it; and the other way.
    std::string shownPath(const std::string &path);
    std::string systemPath(const std::string &shown) const;
    void setStatus(const std::string &text, const std::vector<std::string> &paths,
                   bool hasWarnings, bool isError);

    FormView &view;
    const std::string &startupDir;
    const DetailsPlacement placement;
    bool running = false;
    // What the window was last told to show.
    FormState state;
    // The fields as the presenter last saw or set them.
    FormFields knownFields;
    // The user typed or chose the output folder since the database was
    // chosen.
    bool outputChosen = false;
    // The presenter is setting the window's fields.
    bool settingFields = false;
    // Paths that are not UTF-8, as the fields show them, and as they are.
    std::vector<std::pair<std::string, std::string>> systemPaths;
    // The fields' texts the run started with, the output folder as the run
    // received it.
    std::string runInput;
    std::string runOutput;
    // The status line's text whole, the paths that may be shortened in it,
    // and whether the last run had warnings.
    std::string statusText;
    std::vector<std::string> statusPaths;
    bool statusHasWarnings = false;
    // The status line tells an error or a refusal.
    bool statusIsError = false;
    // The Details dialog's text for the last run; empty after a refusal.
    DetailsText details;
    // The output folder the last run wrote files into; empty for none.
    std::string writtenFolder;
    // The games list of the database last opened for it, the database's
    // path as it was opened, and the path being opened meanwhile.
    std::unique_ptr<GameChooser> chooser;
    std::string chooserInput;
    std::string openingInput;
    // The folder and the database of the packing that goes on, whether
    // the database is replaced, and whether the run going on is the check
    // before it.
    std::string packFolder;
    std::string packDatabase;
    bool packReplaces = false;
    bool packChecking = false;
    // Declared last: destroyed first, its thread stopped before the members
    // its handlers reach go.
    std::unique_ptr<RunController> runs;
};

#endif  // TARN2LUMORA_UI_FORMPRESENTER_H_
