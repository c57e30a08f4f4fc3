// The main window's behaviour without a toolkit, shared by the Qt window and
// the Win32 window: each window is a FormView that only draws, measures and
// forwards events, and a FormPresenter decides. The presenter owns the run
// (a RunController), what OK refuses, the status line's words and how they
// fit, the Details dialog's text, where dropped paths go, and where the
// status line, the progress bar and the details link stand.
//
//   TForm1 (a FormView) --- events ---> FormPresenter ---> RunController
//          <--- texts, rectangles, visibility ---
//
// All text is UTF-8; each window converts at its toolkit's boundary.
// Positions are pixels in the window's client area at 96 dots per inch.
#ifndef TARN2LUMORA_UI_FORMPRESENTER_H_
#define TARN2LUMORA_UI_FORMPRESENTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/conversion.h"
#include "engine/process.h"
#include "ui/runcontroller.h"

struct FormPoint
{
    int x = 0;
    int y = 0;
};

struct FormSize
{
    int width = 0;
    int height = 0;
    bool operator==(const FormSize &) const = default;
};

struct FormRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const FormRect &) const = default;
};

// What a window does for the presenter. Every call comes on the window's
// thread, except post().
class FormView
{
public:
    virtual ~FormView() = default;

    virtual std::string inputFileText() const = 0;
    virtual std::string outputFolderText() const = 0;
    virtual void setInputFileText(const std::string &text) = 0;
    virtual void setOutputFolderText(const std::string &text) = 0;

    // The Replace check box is ticked.
    virtual bool replaceChecked() const = 0;
    virtual void setOkCaption(const std::string &caption) = 0;

    // A run started (true) or ended: what the toolkit shows of a busy
    // window beyond the progress bar, such as the cursor.
    virtual void setRunning(bool running) = 0;
    virtual void setProgressVisible(bool visible) = 0;
    // `done` of `total` games; a `total` of 0 means the run has not counted
    // its games yet. `text` says it in words ("3 of 20 games"; empty while
    // the games are not counted).
    virtual void setProgress(int done, int total, const std::string &text) = 0;
    // The progress bar shows the text of setProgress on itself; otherwise
    // the status line under the bar shows it during a run.
    virtual bool progressBarShowsText() const = 0;

    // The status line shows `shown`, the longest form of `whole` that fits
    // it (the two are equal when nothing had to be shortened).
    virtual void setStatusText(const std::string &shown, const std::string &whole) = 0;
    virtual void setDetailsVisible(bool visible) = 0;

    // The client area's size.
    virtual FormSize clientSize() const = 0;
    // The height `text` takes in the status line's font, wrapped at words
    // into `width` pixels.
    virtual int statusTextHeight(const std::string &text, int width) = 0;
    // The natural heights of the progress bar and of the details link.
    virtual int progressBarHeight() const = 0;
    virtual int detailsLinkHeight() const = 0;
    virtual void placeStatus(const FormRect &rect) = 0;
    virtual void placeProgressBar(const FormRect &rect) = 0;
    virtual void placeDetails(const FormRect &rect) = 0;

    // The modal Details dialog with `text`; returns when it is closed.
    virtual void showDetailsDialog(const std::string &text) = 0;

    // Runs `task` on the window's thread, later, in the order posted; never
    // once the window is gone. Called from the run's thread.
    virtual void post(std::function<void()> task) = 0;
};

class FormPresenter
{
public:
    // The form as it was designed; each window builds itself from these.
    // The window's outer rectangle on the screen, frame and title bar
    // included.
    static constexpr FormPoint kFormPosition{192, 114};
    static constexpr FormSize kFormOuterSize{443, 266};
    // The controls' rectangles.
    static constexpr FormRect kButton1Rect{176, 152, 75, 25};
    static constexpr FormRect kRzButtonEdit1Rect{120, 48, 217, 21};
    static constexpr FormRect kRzButtonEdit2Rect{120, 88, 217, 21};
    static constexpr FormRect kLabel1Rect{64, 56, 43, 13};
    static constexpr FormRect kLabel2Rect{64, 96, 45, 13};
    // The Replace check box, under the fields and above OK, from the
    // labels' left edge, wide enough for its caption in the form's font
    // and in Qt's default one.
    static constexpr FormRect kReplaceCheckRect{64, 124, 360, 17};
    // The Details button of a window whose way to the warnings stands
    // right of OK, in OK's row and size.
    static constexpr FormRect kDetailsButtonRect{259, 152, 75, 25};
    // The status line sits under OK and spans the window less a margin,
    // down to the window's bottom, at least three lines of the form's font.
    static constexpr int kStatusTop = 186;
    static constexpr int kStatusHeight = 40;
    static constexpr int kStatusMargin = 8;
    // A progress bar's height where the toolkit has none of its own: that
    // of the system's dialogs.
    static constexpr int kProgressBarHeight = 18;

    // The captions both windows show.
    static constexpr char kCaption[] = "Tarn Cheat(*.dat) -> Lumora Cheat(*.cht)";
    static constexpr char kLabel1Caption[] = "Input file:";
    static constexpr char kLabel2Caption[] = "Out Path:";
    static constexpr char kButton1Caption[] = "OK";
    static constexpr char kDetailsCaption[] = "Details...";
    static constexpr char kReplaceCaption[] = "Replace existing files (keep the old ones as .bak)";
    // OK's caption during a run.
    static constexpr char kStopCaption[] = "Stop";
    // The status line under the progress bar during a run.
    static constexpr char kStopHint[] = "Esc or Stop ends the run after the current game";
    // How the window asks for an update in place, when a run kept the
    // existing .cht files (the update_hint of tarn2lumora::DescribeRun).
    static constexpr char kUpdateHint[] = "tick Replace to update";

    // Where a window offers the Details dialog.
    enum class DetailsPlacement {
        // A link in the status line's place, under its text: shown when the
        // run had warnings or the text had to be shortened (the dialog then
        // shows it whole).
        UnderStatusText,
        // A button at kDetailsButtonRect, shown when the run had warnings;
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
    // kStopCaption and stops the run; the progress bar stands at the top of
    // the status line's place and the status line under it says kStopHint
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
    // Paths dropped on the window: the first folder goes into the output
    // folder field, the first other path into the input file field.
    void pathsDropped(const std::vector<std::string> &paths);
    // The window was opened with the database `path`: it goes into the
    // input file field, and while the output folder field holds its default
    // (defaultOutputFolder()), the folder beside the database named after
    // it (outputFolderBeside()) goes there.
    void databaseGiven(const std::string &path);
    // A field's text changed, by typing, a dialog or a drop: an error or a
    // refusal in the status line goes, being about the choice before.
    void fieldChanged();
    // The client area was resized: the status line, the progress bar and
    // the details link are placed anew, and the status text fitted anew.
    void layout();

    // From OK until the run's result is shown.
    bool isConverting() const;

    // The labels' rectangles for labels whose texts take `label1Text` and
    // `label2Text`: kLabel1Rect and kLabel2Rect, grown to the text. A text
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
    void setStatus(const std::string &text, const std::vector<std::string> &paths,
                   bool hasWarnings, bool isError);

    FormView &view;
    const std::string &startupDir;
    const DetailsPlacement placement;
    bool running = false;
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
    std::string details;
    // Declared last: destroyed first, its thread stopped before the members
    // its handlers reach go.
    std::unique_ptr<RunController> runs;
};

#endif  // TARN2LUMORA_UI_FORMPRESENTER_H_
