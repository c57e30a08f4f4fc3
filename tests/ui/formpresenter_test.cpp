// What both windows do, once, on a stand-in window that records what it is
// told: real databases converted by real runs into temporary folders, with
// the real deciphering program. The windows' own suites test what their
// toolkits do with it.
#include "ui/formpresenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tarn2lumora/conversion.h"
#include "tarn2lumora/process.h"
#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/fixtures.h"
#include "tools/tarncrypt/cipher.h"
#include "ui/formlogic.h"

namespace {

namespace fs = std::filesystem;
using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::ListDir;
using tarn2lumora::testing::ManyGameDatabase;
using tarn2lumora::testing::ThreeGameDatabase;
using tarn2lumora::testing::ReadFileText;
using tarn2lumora::testing::ScopedCurrentDir;
using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Placement = FormPresenter::DetailsPlacement;

// A run of many games under the sanitizers, or under wine, on a slow
// machine.
constexpr auto kPatience = std::chrono::seconds(120);

// The stand-in window's font: every character this wide, every line this
// high.
constexpr int kCharWidth = 6;
// Together with kCharWidth this makes text measurable without a real font: statusTextHeight
// multiplies wrapped lines by it, metrics() passes it on, and the layout test expects a status
// place never shorter than three of these lines, 39 pixels.
constexpr int kLineHeight = 13;

// Copies the path's UTF-8 form byte for byte into a std::string, since a u8string of char8_t does
// not convert to std::string directly. Fields, requests and expected messages are all built from
// these bytes, so a path compares equal to what the presenter echoes back.
std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Counts code points rather than bytes: every byte except a UTF-8 continuation byte (top bits 10)
// adds one. The ellipsis the presenter puts into shortened paths is three bytes but counts once,
// so the fake measures it as one 6-pixel character.
std::size_t characters(const std::string &text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// The first row below the rectangle; the tests use it to check that one control starts below
// another.
int bottom(const FormRect &rect)
{
    return rect.top + rect.height;
}

// The first column right of the rectangle, used to check distances between controls.
int right(const FormRect &rect)
{
    return rect.left + rect.width;
}

// A window that holds what the presenter tells it, as plain values, and
// runs the tasks the run's thread hands over when the test pumps them.
class FakeView : public FormView
{
public:
    // One step of the progress as it was shown. Besides the counts and words it keeps whether the
    // bar was visible and what OK read at that moment, so a test can check that every recorded
    // step showed the bar with OK reading Stop.
    struct Progress
    {
        int done;
        int total;
        std::string text;
        bool barVisible;
        std::string okCaption;
    };

    // The three fields as the user would have typed them; fields() hands them to the presenter,
    // and setFields() writes back only input and output, so replace stays whatever the test set.
    std::string input;
    std::string output;
    bool replace = false;
    // Starts as the designed caption, before any state is shown.
    std::string okCaption = FormDesign::kButton1Caption;
    // Passed on through metrics(): false stands for a toolkit whose bar draws no text, which makes
    // the presenter put the count into the status line instead.
    bool barShowsText = true;
    bool running = false;
    bool progressVisible = false;
    bool detailsVisible = false;
    std::vector<Progress> progress;
    std::string shown;
    std::string whole;
    std::vector<std::string> lines;
    // Each text the status line showed, in turn.
    std::vector<std::string> shownHistory;
    // The client size metrics() reports; tests change it and call layout() to have the controls
    // placed anew.
    FormSize client = FormDesign::kFormOuterSize;
    FormRect status;
    FormRect bar;
    FormRect details;
    std::vector<std::string> dialogs;
    // The text each Details dialog's "Save..." would write.
    std::vector<std::string> savedDialogs;
    // The folders the file manager was asked to open.
    std::vector<std::string> opened;
    // What remember() stored and recall() returns. It lives in the view, not in the presenter, so
    // a second presenter made in the same test finds what the first one stored, as a new start of
    // the program would.
    FormMemory memory;
    // The whole last state, for the rectangles and flags the fields above do not copy.
    FormState last;
    // What the packing's dialogs answer (empty: cancelled), and what they
    // were opened with.
    std::string packFolder;
    std::string packDatabase;
    std::vector<std::string> packStarts;
    std::vector<std::string> packSuggested;
    // The questions asked before packing, and the answer given.
    std::vector<PackQuestion> questions;
    bool packAnyway = false;
    // How often the games list was shown, and what the user does in it.
    int gamesDialogs = 0;
    std::function<void(GameChooser &)> onGames;
    // Called on the window's thread after each progress is shown.
    std::function<void(const Progress &)> onProgress;

    FormFields fields() const override { return {input, output, replace}; }
    void setFields(const FormFields &fields) override
    {
        input = fields.inputFile;
        output = fields.outputFolder;
    }
    // Copies the state into plain fields and keeps two histories: a status text is added only when
    // it differs from the last one added, and a progress step only while the bar is visible and
    // something about it changed.
    void showState(const FormState &state) override
    {
        last = state;
        // Worked out before the fields below are overwritten, since it compares against the
        // previous visibility and the last recorded step. A bar that was hidden and comes back
        // counts as a change even with equal numbers, so each new run records its first step.
        const bool progressChanged = state.progressVisible
            && (!progressVisible || progress.empty() || progress.back().done != state.progressDone
                || progress.back().total != state.progressTotal
                || progress.back().text != state.progressText);
        okCaption = state.okCaption;
        running = state.running;
        progressVisible = state.progressVisible;
        detailsVisible = state.detailsVisible;
        status = state.status;
        bar = state.progressBar;
        details = state.details;
        shown = state.statusShown;
        whole = state.statusWhole;
        lines = state.statusLines;
        // Equal texts in a row collapse into one entry, so the history lists each change of the
        // line, and tests search it for texts shown only briefly during a run.
        if (shownHistory.empty() || shownHistory.back() != shown)
            shownHistory.push_back(shown);
        // onProgress is called from inside showState, within whatever presenter call or pumped
        // task showed the state, so a callback that presses Stop or closes the window does so in
        // the middle of the run's updates, as a click between two of them would.
        if (progressChanged) {
            progress.push_back({state.progressDone, state.progressTotal, state.progressText,
                                progressVisible, okCaption});
            if (onProgress)
                onProgress(progress.back());
        }
    }
    // The bar height 18 and the link height 15 are the sizes the layout test expects to find back
    // in the rectangles, and barShowsText tells the presenter whether the bar can carry words.
    FormMetrics metrics() const override
    {
        return {client, FormDesign::kFormOuterSize, 18, 15, kLineHeight, barShowsText};
    }
    // A fixed-width measure: "Stop" is 4 characters, 24 pixels, and 43 characters exactly fill a
    // width of 258.
    int statusTextWidth(const std::string &text) const override
    {
        return static_cast<int>(characters(text)) * kCharWidth;
    }
    // The height `text` takes wrapped into `width`, as the presenter
    // wraps it.
    int statusTextHeight(const std::string &text, int width) const
    {
        return static_cast<int>(
                   wrapStatusText(text, width,
                                  [this](const std::string &line) { return statusTextWidth(line); })
                       .size())
            * kLineHeight;
    }
    // Records the two texts apart: dialogs gets what the dialog shows, which may end in a count of
    // warnings left out, savedDialogs what its Save... would write in full.
    void showDetailsDialog(const DetailsText &text) override
    {
        dialogs.push_back(text.shown);
        savedDialogs.push_back(text.whole);
    }
    // onGames gets the chooser before this returns, so the choices it makes are in place when the
    // presenter goes on, as after a modal dialog is closed.
    void showGamesDialog(GameChooser &chooser) override
    {
        ++gamesDialogs;
        if (onGames)
            onGames(chooser);
    }
    void openFolder(const std::string &folder) override { opened.push_back(folder); }
    // Records where the folder dialog would open, so the pack test can see it start in the folder
    // the last run wrote into.
    std::string choosePackFolder(const std::string &start) override
    {
        packStarts.push_back(start);
        return packFolder;
    }
    // Records the name the save dialog would propose, which the pack test expects to be the chosen
    // folder with .dat added beside it.
    std::string choosePackDatabase(const std::string &suggested) override
    {
        packSuggested.push_back(suggested);
        return packDatabase;
    }
    // Records each question and answers with packAnyway; questions stays empty when the check
    // found nothing to ask about.
    bool askPackAnyway(const PackQuestion &question) override
    {
        questions.push_back(question);
        return packAnyway;
    }
    FormMemory recall() const override { return memory; }
    void remember(const FormMemory &value) override { memory = value; }
    // May be called from the run's thread. The lock guards only the queue, and notify comes after
    // it is released, so the pumping thread wakes to a free mutex. Nothing posted runs until a
    // test pumps, so every change the run reports reaches the view on the test's thread.
    void post(std::function<void()> task) override
    {
        {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        posted.notify_one();
    }

    // Runs the tasks handed over, as the window's event loop would, until
    // `done` holds; false when it does not in time.
    bool pumpUntil(const std::function<bool()> &done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            std::deque<std::function<void()>> now;
            {
                std::unique_lock lock(mutex);
                if (!posted.wait_until(lock, deadline, [this] { return !tasks.empty(); }))
                    return false;
                now.swap(tasks);
            }
            for (const auto &task : now)
                task();
        }
        return true;
    }

private:
    // Shared by post() and pumpUntil(): the mutex guards tasks, and posted wakes the pump when
    // post() adds one.
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> tasks;
};

// Two games, the first with a folder and a cheat in it. Runs of it write ABCD_00002a1f.cht and
// EFGH_00000001.cht, the game's code and its id in eight hex digits, and the first file holds "Max
// HP", as the tests below expect.
std::vector<std::uint8_t> twoGameDatabase()
{
    DatabaseBuilder db;
    db.Game("ABCD", 0x2a1f, "Sample Game")
        .Folder("Items", 1)
        .Cheat("Max HP", {0x02001234, 0x000003e7});
    db.Game("EFGH", 0x1, "Other Game").Cheat("Moon jump", {0x02000010, 0x1});
    return db.Build();
}

// A database whose every game has an item of an unknown type: one warning
// a game.
std::vector<std::uint8_t> warningDatabase(std::uint32_t games)
{
    DatabaseBuilder db;
    for (std::uint32_t i = 0; i < games; ++i)
        db.Game("WARN", i, "game").Cheat("ok", {1}).RawItem(0x20000000, "odd");
    return db.Build();
}

// Maps each file's name to its text; the ordered map lets two folders be compared name by name.
std::map<std::string, std::string> filesIn(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const std::string &name : ListDir(folder))
        files[name] = ReadFileText(folder / name);
    return files;
}

// Expects each file in `folder` to be as the full run of `input` into a
// fresh folder `reference`, run without the presenter, writes it: the
// files of a stopped run are whole. Under wine that run takes minutes, and
// the files of a stopped run are compared on Linux only.
void expectWholeFiles(const fs::path &folder, const fs::path &input, const fs::path &reference)
{
#ifdef _WIN32
    // Under Windows the parameters are only cast to void so they count as used.
    static_cast<void>(folder);
    static_cast<void>(input);
    static_cast<void>(reference);
#else
    fs::create_directory(reference);
    tarn2lumora::ConversionRequest request;
    request.input_path = utf8(input);
    request.output_folder = utf8(reference);
    const auto launcher = tarn2lumora::MakeSystemLauncher();
    const tarn2lumora::ConversionResult result = tarn2lumora::RunConversion(request, *launcher);
    ASSERT_TRUE(result.ok()) << result.error.message();
    // The reference files are looked up for each written file: an extra file fails the count, a
    // cut-off one the comparison.
    const auto expected = filesIn(reference);
    for (const auto &[name, content] : filesIn(folder)) {
        ASSERT_EQ(expected.count(name), 1u) << name;
        EXPECT_TRUE(content == expected.at(name)) << name << " is not whole";
    }
#endif
}

// Splits at every newline and keeps what follows the last one, so the result has one more piece
// than the text has newlines: "a", newline, "b", newline gives "a", "b" and an empty piece, and
// text without a newline gives itself alone.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Owns the temporary folder, the fake window, the launcher and the presenter. Members are
// destroyed in reverse order, so the presenter goes first, then the launcher it was given and the
// view, and the temporary folder last, once nothing can write into it any more.
class FormPresenterTest : public ::testing::Test
{
protected:
    // A presenter whose details are offered as `placement` says, started
    // in `folder`.
    FormPresenter &makePresenter(Placement placement, const std::string &folder = "")
    {
        // makePresenter may be called again within a test: the new presenter is built while the
        // old one still exists and replaces it on assignment. Building one recalls the remembered
        // database and folder into the view's fields, so tests that need set fields fill them in
        // afterwards.
        startupDir = folder;
        presenter = std::make_unique<FormPresenter>(view, *launcher, startupDir, placement);
        return *presenter;
    }
    FormPresenter &presenterUnderStatus() { return makePresenter(Placement::UnderStatusText); }

    // Presses OK with the fields `input` and `output` and waits for the
    // run's result.
    bool runOk(const fs::path &input, const fs::path &output)
    {
        view.input = utf8(input);
        view.output = utf8(output);
        presenter->okClicked();
        return waitForRun();
    }
    // Pumps the posted tasks until the presenter no longer reports a run; for a refused run that
    // holds at once and nothing is pumped.
    bool waitForRun()
    {
        return view.pumpUntil([this] { return !presenter->isConverting(); });
    }
    // The summary of a run that wrote every game into folder: wrote(2, "/t/out") is "Wrote 2 games
    // into '/t/out' (0 warnings)".
    std::string wrote(int games, const fs::path &folder, int warnings = 0)
    {
        return "Wrote " + std::to_string(games) + " games into '" + utf8(folder) + "' ("
            + std::to_string(warnings) + " warnings)";
    }

    // Constructed first and destroyed last of the members, so every file a test or a run makes
    // stays inside it until the end.
    ScopedTempDir dir;
    FakeView view;
    // Declared before presenter: the presenter is handed a reference to it and is gone before it.
    // A test may swap it for another launcher before making its presenter.
    std::unique_ptr<tarn2lumora::ProcessLauncher> launcher = tarn2lumora::MakeSystemLauncher();
    std::string startupDir;
    // Declared last: gone before the view it talks to.
    std::unique_ptr<FormPresenter> presenter;
};

// Each refusal happens inside okClicked without any pumping: no run starts, the bar and link stay
// hidden, OK keeps its caption and no progress is recorded. With both fields empty the database is
// asked for first.
TEST_F(FormPresenterTest, EmptyFieldIsRefusedWithoutARun)
{
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    const struct {
        const char *name;
        std::string input;
        std::string output;
        std::string status;
    } cases[] = {
        {"both empty", "", "", "Choose a database first"},
        {"input empty", "", utf8(dir.path()), "Choose a database first"},
        {"output empty", utf8(dir.path() / "in.dat"), "", "Choose an output folder first"},
    };
    // One presenter takes all three cases in turn, so each refusal must also leave nothing behind
    // for the next.
    presenterUnderStatus();
    for (const auto &c : cases) {
        view.input = c.input;
        view.output = c.output;
        presenter->okClicked();

        EXPECT_EQ(view.shown, c.status) << c.name;
        EXPECT_FALSE(presenter->isConverting()) << c.name;
        EXPECT_FALSE(view.progressVisible) << c.name;
        EXPECT_EQ(view.okCaption, "OK") << c.name;
        EXPECT_FALSE(view.detailsVisible) << c.name;
        EXPECT_THAT(view.progress, IsEmpty()) << c.name;
    }
    // The output field named the temporary folder, and still only the database is in it.
    EXPECT_THAT(ListDir(dir.path()), ElementsAre("in.dat"));
}

// Two warnings make a run whose result has details, so the link is visible before the refusal;
// afterwards Details shows the refusal's text alone.
TEST_F(FormPresenterTest, RefusalAfterARunWithWarningsDropsItsDetails)
{
    WriteFileBytes(dir.path() / "in.dat", warningDatabase(2));
    presenterUnderStatus();
    ASSERT_TRUE(runOk(dir.path() / "in.dat", dir.path()));
    ASSERT_TRUE(view.detailsVisible);

    view.input.clear();
    presenter->okClicked();

    EXPECT_EQ(view.shown, "Choose a database first");
    EXPECT_FALSE(view.detailsVisible);
    presenter->detailsClicked();
    EXPECT_THAT(view.dialogs, ElementsAre("Choose a database first"));
}

TEST_F(FormPresenterTest, OkRunsTheFieldsAsTheyStandAndTellsTheResult)
{
    // A blank that begins the field is part of the folder's name (Windows
    // drops one that ends a name): the run writes into " out", not "out".
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    const fs::path out = dir.path() / " out";
    fs::create_directory(out);
    fs::create_directory(dir.path() / "out");
    // The current folder is the temporary one, so the relative " out" names a folder beside "out";
    // "out" is made too, so that a run which dropped the blank would be seen writing there.
    ScopedCurrentDir inDir(dir.path());
    presenterUnderStatus();
    view.input = utf8(dir.path() / "in.dat");
    view.output = " out";

    presenter->okClicked();

    // Under way: OK reads Stop, the progress bar stands in the status
    // line's place, the line under it says how to stop.
    EXPECT_TRUE(presenter->isConverting());
    EXPECT_TRUE(view.running);
    EXPECT_EQ(view.okCaption, "Stop");
    EXPECT_TRUE(view.progressVisible);
    EXPECT_EQ(view.shown, "Esc or Stop ends the run after the current game");
    EXPECT_GT(view.status.top, bottom(view.bar));
    EXPECT_FALSE(view.detailsVisible);
    ASSERT_FALSE(view.progress.empty());
    // The bar waits for the run to count its games.
    EXPECT_EQ(view.progress.front().total, 0);
    ASSERT_TRUE(waitForRun());

    // After the run the relative name is echoed as typed, and the summary fits whole: nothing had
    // to be shortened.
    EXPECT_EQ(view.shown, wrote(2, " out"));
    EXPECT_EQ(view.whole, view.shown);
    EXPECT_THAT(ListDir(out), ElementsAre("ABCD_00002a1f.cht", "EFGH_00000001.cht"));
    EXPECT_THAT(ReadFileText(out / "ABCD_00002a1f.cht"), HasSubstr("Max HP"));
    EXPECT_THAT(ListDir(dir.path() / "out"), IsEmpty());
    EXPECT_FALSE(view.running);
    EXPECT_EQ(view.okCaption, "OK");
    EXPECT_FALSE(view.progressVisible);
    EXPECT_FALSE(view.detailsVisible);
    // Back at its designed place now that the bar is gone.
    EXPECT_EQ(view.status.top, FormDesign::kStatusTop);
    EXPECT_THAT(ListDir(dir.path() / "out"), IsEmpty());
}

// Three runs into one folder: the first writes both files; then the ABCD file is replaced by
// "old", so the next run finds one file that differs and one that matches.
TEST_F(FormPresenterTest, ReplaceDecidesWhereTheNewFilesGo)
{
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    presenterUnderStatus();
    ASSERT_TRUE(runOk(dir.path() / "in.dat", out));
    ASSERT_EQ(view.shown, wrote(2, out));
    // Only the first game's file now differs from what a run writes; EFGH's still matches, which
    // is the "1 unchanged" below.
    WriteFileBytes(out / "ABCD_00002a1f.cht", {'o', 'l', 'd'});

    // Off: the existing .cht stays, the new file goes to .cht.bak, and the
    // line says how to update; the other game's file is unchanged.
    ASSERT_TRUE(runOk(dir.path() / "in.dat", out));
    EXPECT_THAT(view.shown, StartsWith("2 games in '" + utf8(out)
                                       + "': 1 as .cht.bak, because the .cht file exists"));
    EXPECT_THAT(view.shown, HasSubstr(", 1 unchanged"));
    EXPECT_THAT(view.shown, HasSubstr(FormDesign::kUpdateHint));
    EXPECT_EQ(ReadFileText(out / "ABCD_00002a1f.cht"), "old");
    EXPECT_THAT(ReadFileText(out / "ABCD_00002a1f.cht.bak"), HasSubstr("Max HP"));

    // Ticked: the new file takes the .cht name, the old one the .bak.
    view.replace = true;
    // The .cht still holds "old" from before, so it differs once more; this time the run puts the
    // new text there and moves "old" into the .bak, over the copy the previous run left.
    ASSERT_TRUE(runOk(dir.path() / "in.dat", out));
    EXPECT_THAT(view.shown, StartsWith("2 games in '" + utf8(out) + "': 1 updated"));
    EXPECT_THAT(view.shown, Not(HasSubstr(FormDesign::kUpdateHint)));
    EXPECT_THAT(ReadFileText(out / "ABCD_00002a1f.cht"), HasSubstr("Max HP"));
    EXPECT_EQ(ReadFileText(out / "ABCD_00002a1f.cht.bak"), "old");
}

// Only the last part of the output path is made: a missing parent is taken as a mistake, and the
// run fails before creating anything.
TEST_F(FormPresenterTest, MissingOutputFolderIsMadeWhenItsParentExists)
{
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    presenterUnderStatus();
    const fs::path made = dir.path() / "new";
    ASSERT_TRUE(runOk(dir.path() / "in.dat", made));
    EXPECT_THAT(view.shown, StartsWith("Created folder '" + utf8(made) + "'; wrote 2 games"));
    EXPECT_THAT(ListDir(made), ElementsAre("ABCD_00002a1f.cht", "EFGH_00000001.cht"));

    // Its parent missing too: a mistyped path, not made.
    const fs::path deeper = dir.path() / "absent" / "new";
    ASSERT_TRUE(runOk(dir.path() / "in.dat", deeper));
    EXPECT_THAT(view.shown, StartsWith("Conversion failed: "));
    EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

// OK doubles as Stop while a run goes on. Once the first game is counted, the callback points the
// output at second and presses OK; the press stops the run and must not start one into second. The
// callback stays set, so each later step presses OK again.
TEST_F(FormPresenterTest, OkDuringARunStopsItAndStartsNothing)
{
    // Enough games that the run cannot finish between the first counted game and the stop; fewer
    // files than games shows it stopped.
    constexpr std::uint32_t kGames = 20000;
    WriteFileBytes(dir.path() / "in.dat", ManyGameDatabase(kGames));
    fs::create_directory(dir.path() / "first");
    fs::create_directory(dir.path() / "second");
    presenterUnderStatus();
    view.onProgress = [this](const FakeView::Progress &p) {
        if (p.done > 0) {
            view.output = utf8(dir.path() / "second");
            presenter->okClicked();
        }
    };

    ASSERT_TRUE(runOk(dir.path() / "in.dat", dir.path() / "first"));

    EXPECT_THAT(view.shown, StartsWith("Stopped after "));
    EXPECT_LT(ListDir(dir.path() / "first").size(), kGames) << "the run was not stopped";
    EXPECT_THAT(ListDir(dir.path() / "second"), IsEmpty());
    EXPECT_EQ(view.okCaption, "OK");
}

// The first recorded step is 0 of 0, shown by okClicked before the run has counted; every later
// one has the full total and a count that never goes back. Steps are recorded only while the bar
// is visible, so the final state with the bar hidden adds none.
TEST_F(FormPresenterTest, ProgressCountsTheGamesWhileTheRunGoesOn)
{
    constexpr int kGames = 500;
    WriteFileBytes(dir.path() / "in.dat", ManyGameDatabase(kGames));
    presenterUnderStatus();
    ASSERT_TRUE(runOk(dir.path() / "in.dat", dir.path()));

    ASSERT_GE(view.progress.size(), 2u);
    EXPECT_EQ(view.progress.front().done, 0);
    EXPECT_EQ(view.progress.front().total, 0);
    int before = 0;
    for (std::size_t i = 1; i < view.progress.size(); ++i) {
        const FakeView::Progress &p = view.progress[i];
        EXPECT_EQ(p.total, kGames) << i;
        EXPECT_GE(p.done, before) << i;
        before = p.done;
    }
    for (const FakeView::Progress &p : view.progress) {
        EXPECT_TRUE(p.barVisible);
        EXPECT_EQ(p.okCaption, "Stop");
    }
    // The bar ends full.
    EXPECT_EQ(view.progress.back().done, kGames);
    EXPECT_EQ(view.progress.back().text, "500 of 500 games");
    EXPECT_EQ(view.shown, wrote(kGames, dir.path()));
}

// progressText words a count: nothing for 0 of 0, the singular for a total of one, and the whole
// 64-bit range without overflow.
TEST_F(FormPresenterTest, ProgressIsToldInWordsOnTheBarOrUnderIt)
{
    const struct {
        std::uint64_t done;
        std::uint64_t total;
        std::string text;
    } words[] = {
        {0, 0, ""},
        {0, 1, "0 of 1 game"},
        {3, 20, "3 of 20 games"},
        {UINT64_MAX, UINT64_MAX, "18446744073709551615 of 18446744073709551615 games"},
    };
    for (const auto &c : words)
        EXPECT_EQ(FormPresenter::progressText(c.done, c.total), c.text) << c.text;

    // A bar without text of its own leaves the count to the status line.
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    // One run with a bar that shows words and one with a bar that does not; each gets a new
    // presenter and its own output folder, and the history is cleared so only that run's texts are
    // searched.
    for (const bool onBar : {true, false}) {
        SCOPED_TRACE(onBar ? "on the bar" : "under it");
        view.barShowsText = onBar;
        view.shownHistory.clear();
        presenterUnderStatus();
        const fs::path out = dir.path() / (onBar ? "on" : "under");
        ASSERT_TRUE(runOk(dir.path() / "in.dat", out));
        const std::string hint = FormDesign::kStopHint;
        // The count joined to the stop hint, as the status line carries it when the bar cannot:
        // the last count of a two-game run.
        const std::string counted = "2 of 2 games. " + hint;
        EXPECT_THAT(view.shownHistory, ::testing::Contains(hint));
        const bool countedShown = std::find(view.shownHistory.begin(), view.shownHistory.end(),
                                            counted) != view.shownHistory.end();
        EXPECT_EQ(countedShown, !onBar);
        EXPECT_THAT(view.shownHistory.back(), HasSubstr("wrote 2 games into '" + utf8(out) + "'"));
    }
}

// clampedToInt bounds a 64-bit count to what an int-based bar holds: INT_MAX + 1 and UINT64_MAX
// both come out as INT_MAX, while counts that fit are kept.
TEST_F(FormPresenterTest, ABarHoldsAtMostTheLargestInt)
{
    const struct {
        std::uint64_t games;
        int shown;
    } cases[] = {
        {0, 0},
        {1234, 1234},
        {INT_MAX, INT_MAX},
        {std::uint64_t(INT_MAX) + 1, INT_MAX},
        {UINT64_MAX, INT_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormPresenter::clampedToInt(c.games), c.shown) << c.games;
}

// Stop is pressed from the first step that counts a game, and again at each later one. The folder
// starts empty and each game writes one file, so the number of files is the number of games the
// summary says were written.
TEST_F(FormPresenterTest, StopEndsTheRunBeforeItsNextGameAndFilesStayWhole)
{
    constexpr std::uint32_t kGames = 20000;
    WriteFileBytes(dir.path() / "in.dat", ManyGameDatabase(kGames));
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    presenterUnderStatus();
    view.onProgress = [this](const FakeView::Progress &p) {
        if (p.done > 0)
            presenter->stopClicked();
    };

    ASSERT_TRUE(runOk(dir.path() / "in.dat", out));

    const auto written = filesIn(out);
    EXPECT_FALSE(written.empty());
    EXPECT_LT(written.size(), kGames) << "the run was not stopped";
    EXPECT_EQ(view.shown, "Stopped after " + std::to_string(written.size())
                              + " games written into '" + utf8(out) + "' (0 warnings)");
    EXPECT_EQ(view.okCaption, "OK");
    // Each file left behind must match the full run's file of the same name.
    expectWholeFiles(out, dir.path() / "in.dat", dir.path() / "reference");
}

// Neither Stop nor closing without a run shows anything, and neither leaves a stop request behind
// that cuts the next run short.
TEST_F(FormPresenterTest, StopWithoutARunChangesNothing)
{
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    presenterUnderStatus();
    presenter->stopClicked();
    presenter->closing();
    EXPECT_EQ(view.shown, "");

    // Nor does it stop the next run.
    ASSERT_TRUE(runOk(dir.path() / "in.dat", dir.path()));
    EXPECT_EQ(view.shown, wrote(2, dir.path()));
}

// closing is called from a progress callback, inside a task the test is pumping, and the folder is
// listed as soon as it returns. Had the run still been writing, files would appear later; the
// final listing must equal the one taken at close. The guard makes it close only once, on the
// first counted game.
TEST_F(FormPresenterTest, ClosingStopsTheRunAndWaitsForIt)
{
    constexpr std::uint32_t kGames = 20000;
    WriteFileBytes(dir.path() / "in.dat", ManyGameDatabase(kGames));
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    presenterUnderStatus();
    std::vector<std::string> filesAtClose;
    view.onProgress = [&](const FakeView::Progress &p) {
        if (p.done == 0 || !filesAtClose.empty())
            return;
        presenter->closing();
        filesAtClose = ListDir(out);
    };

    ASSERT_TRUE(runOk(dir.path() / "in.dat", out));

    // The run had ended when closing returned: nothing was written after.
    EXPECT_FALSE(filesAtClose.empty());
    EXPECT_LT(filesAtClose.size(), kGames);
    EXPECT_EQ(ListDir(out), filesAtClose);
    EXPECT_THAT(view.shown, StartsWith("Stopped after "));
    expectWholeFiles(out, dir.path() / "in.dat", dir.path() / "reference");
}

#ifndef _WIN32
// For each way of stopping, a fresh folder holds one enciphered game and a program named tarncrypt
// that writes its pid and hangs; the presenter is started there so the run finds that program.
TEST_F(FormPresenterTest, StoppingWhileDecipheringEndsTheProgram)
{
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing" : "stop");
        ScopedTempDir folder;
        WriteFileBytes(folder.path() / "in.dat",
                       DatabaseBuilder().Game("ABCD", 1, "g").EncipheredFlag(1).Build());
        // A deciphering program that hangs, where the window looks for it.
        tarn2lumora::testing::WriteHangingProgram(folder.path() / "tarncrypt",
                                                  folder.path() / "pid");
        const fs::path out = folder.path() / "out";
        fs::create_directory(out);
        // The view outlives the loop, so its recorded steps are cleared for each case.
        view.progress.clear();
        makePresenter(Placement::UnderStatusText, utf8(folder.path()));
        view.input = utf8(folder.path() / "in.dat");
        view.output = utf8(out);

        presenter->okClicked();
        // WaitUntil may give up; the assertion after it ends the case if the program never
        // started.
        tarn2lumora::testing::WaitUntil([&] { return fs::exists(folder.path() / "pid"); });
        ASSERT_TRUE(fs::exists(folder.path() / "pid"));
        const pid_t program = std::stoi(ReadFileText(folder.path() / "pid"));
        EXPECT_FALSE(tarn2lumora::testing::Ended(program));
        // closing blocks until the run has ended, so the program must already be gone when it
        // returns; Stop only asks, and the pump then waits for the run to end.
        if (byClosing) {
            presenter->closing();
            // Closing waited for the run, which ended the program.
            EXPECT_TRUE(tarn2lumora::testing::Ended(program));
        } else {
            presenter->stopClicked();
        }
        ASSERT_TRUE(waitForRun());

        EXPECT_TRUE(tarn2lumora::testing::Ended(program));
        // The run never counted its games: the bar stayed waiting.
        for (const FakeView::Progress &p : view.progress)
            EXPECT_EQ(p.total, 0);
        EXPECT_EQ(view.shown, "Stopped after 0 games written into '" + utf8(out) + "' (0 warnings)");
        EXPECT_THAT(ListDir(out), IsEmpty());
    }
}
#endif

// Each case fails inside the run and reports through the status line. The enciphered copy makes
// the run look for the deciphering program, which the startup folder lacks, so that error names
// tarncrypt.
TEST_F(FormPresenterTest, RunErrorsShowInTheStatusLine)
{
    std::vector<std::uint8_t> enciphered = twoGameDatabase();
    std::string error;
    ASSERT_TRUE(tarncrypt::Encipher(enciphered, &error)) << error;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    WriteFileBytes(dir.path() / "enciphered.dat", enciphered);
    const struct {
        const char *name;
        fs::path input;
        fs::path output;
        std::string part;
    } cases[] = {
        {"missing input", dir.path() / "absent.dat", dir.path(), "absent.dat' does not exist"},
        {"input is a folder", dir.path(), dir.path(), "is a folder, not a database"},
        {"deciphering program missing", dir.path() / "enciphered.dat", dir.path(), "tarncrypt"},
        {"missing output folder and parent", dir.path() / "in.dat",
         dir.path() / "absent" / "deeper", "deeper' does not exist"},
    };
    // Started in a folder without the deciphering program.
    makePresenter(Placement::UnderStatusText, utf8(dir.path()));
    // All cases run on one presenter; after each failure OK reads OK again.
    for (const auto &c : cases) {
        ASSERT_TRUE(runOk(c.input, c.output)) << c.name;
        EXPECT_THAT(view.shown, StartsWith("Conversion failed: ")) << c.name;
        EXPECT_THAT(view.shown, HasSubstr(c.part)) << c.name;
        EXPECT_EQ(view.okCaption, "OK") << c.name;
    }
}

TEST_F(FormPresenterTest, EncipheredDatabaseIsDecipheredByTheProgramInStartupDir)
{
    // The program is found in the folder the window was started in, not
    // beside this test.
    const fs::path programs = dir.path() / "programs";
    fs::create_directory(programs);
    // TARNCRYPT_PATH names the built deciphering program; a copy goes into programs, the folder
    // the presenter is started in.
    const fs::path program = fs::path(TARNCRYPT_PATH);
    fs::copy_file(program, programs / program.filename());
    std::vector<std::uint8_t> database = twoGameDatabase();
    std::string error;
    ASSERT_TRUE(tarncrypt::Encipher(database, &error)) << error;
    WriteFileBytes(dir.path() / "in.dat", database);
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    makePresenter(Placement::UnderStatusText, utf8(programs));

    ASSERT_TRUE(runOk(dir.path() / "in.dat", out));

    EXPECT_EQ(view.shown, wrote(2, out));
    EXPECT_THAT(ListDir(out), ElementsAre("ABCD_00002a1f.cht", "EFGH_00000001.cht"));
}

// kGames exceeds the Details cap by exactly 30. The run is repeated for both placements, each with
// its own output folder and presenter, with the dialog records cleared between them.
TEST_F(FormPresenterTest, WarningsAreOfferedInTheDetailsDialogAndAllKeptForSaving)
{
    constexpr std::uint32_t kGames = FormPresenter::kDetailsShown + 30;
    WriteFileBytes(dir.path() / "in.dat", warningDatabase(kGames));
    for (const Placement placement : {Placement::UnderStatusText, Placement::BesideOk}) {
        const fs::path out = dir.path() / (placement == Placement::BesideOk ? "beside" : "under");
        fs::create_directory(out);
        makePresenter(placement);
        view.dialogs.clear();
        view.savedDialogs.clear();
        ASSERT_TRUE(runOk(dir.path() / "in.dat", out));
        const std::string summary = wrote(kGames, out, kGames);
        EXPECT_EQ(view.shown, summary);
        EXPECT_TRUE(view.detailsVisible);

        presenter->detailsClicked();

        ASSERT_EQ(view.dialogs.size(), 1u);
        const std::string &text = view.dialogs.front();
        // The summary, a blank line, the first warnings, each naming its
        // game by code, identifier and name, and how many more there are.
        EXPECT_THAT(text, StartsWith(summary + "\n\ngame 'WARN' (id 00000000, 'game'): item 2 of 2 "));
        EXPECT_THAT(text, HasSubstr("unknown type 0x20"));
        // Ids are eight hex digits: 000003e7 (999) must be listed and 000003e8 (1000) not, so the
        // dialog holds the games with ids 0 to 999.
        EXPECT_THAT(text, HasSubstr("\ngame 'WARN' (id 000003e7, 'game'): "));
        EXPECT_THAT(text, Not(HasSubstr("(id 000003e8")));
        EXPECT_THAT(text, EndsWith("\n... and 30 more warnings (Save... writes them all)\n"));
        // "Save..." writes every one.
        ASSERT_EQ(view.savedDialogs.size(), 1u);
        const std::string &whole = view.savedDialogs.front();
        EXPECT_THAT(whole, StartsWith(summary + "\n\ngame 'WARN' (id 00000000, 'game'): "));
        EXPECT_THAT(whole, HasSubstr("\ngame 'WARN' (id 00000405, 'game'): item 2 of 2 "));
        // One newline after the summary, one for the blank line and one after each warning: kGames
        // + 2 in all, so every warning is in the saved text.
        EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), kGames + 2);
        const fs::path saved = dir.path() / "warnings.txt";
        // saveDetails answers an empty string when the file was written, and otherwise a message
        // naming the file, as the missing folders below show.
        EXPECT_EQ(FormPresenter::saveDetails(utf8(saved), whole), "");
        EXPECT_EQ(ReadFileText(saved), whole);
    }
    EXPECT_EQ(FormPresenter::saveDetails(utf8(dir.path() / "no" / "such" / "x.txt"), "x"),
              "cannot write '" + utf8(dir.path() / "no" / "such" / "x.txt") + "'");
}

// Open folder is hidden and does nothing until a run writes; it then opens the folder that run
// wrote into, made by the run here, and a run that fails hides it again.
TEST_F(FormPresenterTest, OpenFolderOpensTheFolderALastRunWroteInto)
{
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    presenterUnderStatus();
    EXPECT_FALSE(view.last.openFolderVisible);
    presenter->openFolderClicked();
    EXPECT_THAT(view.opened, IsEmpty());

    ASSERT_TRUE(runOk(dir.path() / "in.dat", dir.path() / "out"));
    EXPECT_TRUE(view.last.openFolderVisible);
    EXPECT_EQ(view.last.openFolder, FormDesign::kOpenFolderButtonRect);
    presenter->openFolderClicked();
    EXPECT_THAT(view.opened, ElementsAre(utf8(dir.path() / "out")));

    // A run that wrote nothing offers nothing to open.
    ASSERT_TRUE(runOk(dir.path() / "absent.dat", dir.path() / "out"));
    EXPECT_FALSE(view.last.openFolderVisible);
}

TEST_F(FormPresenterTest, PackPacksAFolderOfCheatFilesIntoADatabase)
{
    // One run writes cheat files into cheats, the folder the pack dialogs then start from.
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    presenterUnderStatus();
    ASSERT_TRUE(runOk(dir.path() / "in.dat", dir.path() / "cheats"));
    const std::string folder = utf8(dir.path() / "cheats");
    const std::string database = utf8(dir.path() / "cheats.dat");

    // Cancelling either dialog packs nothing.
    view.packFolder = "";
    // The first press stops at the folder dialog, so the database dialog is asked only on the
    // second press: packStarts has two entries, packSuggested one, proposing cheats.dat beside the
    // folder.
    presenter->packClicked();
    view.packFolder = folder;
    view.packDatabase = "";
    presenter->packClicked();
    EXPECT_FALSE(presenter->isConverting());
    EXPECT_FALSE(fs::exists(database));
    EXPECT_THAT(view.packStarts, ElementsAre(folder, folder));
    EXPECT_THAT(view.packSuggested, ElementsAre(database));

    // With both answers given, packing starts; OK and Pack are disabled while it goes on and
    // enabled again once it ends.
    view.packDatabase = database;
    presenter->packClicked();
    EXPECT_TRUE(view.last.running);
    EXPECT_FALSE(view.last.okEnabled);
    EXPECT_FALSE(view.last.packEnabled);
    ASSERT_TRUE(view.pumpUntil([this] { return !presenter->isConverting(); }));
    EXPECT_EQ(view.whole, "Packed 2 games from '" + folder + "' into '" + database + "' (0 warnings)");
    EXPECT_TRUE(view.last.okEnabled);
    EXPECT_TRUE(view.last.packEnabled);
    // The folder was checked first; without a warning it was packed at
    // once, unasked.
    const std::string checking = "Checking '" + folder + "' before packing it into '" + database + "'";
    const std::string packing = "Packing '" + folder + "' into '" + database + "'";
    // The packing text is searched from the checking text onward, so it must come after it, not
    // merely be there.
    const auto checked = std::find(view.shownHistory.begin(), view.shownHistory.end(), checking);
    EXPECT_NE(checked, view.shownHistory.end());
    EXPECT_NE(std::find(checked, view.shownHistory.end(), packing), view.shownHistory.end());
    EXPECT_THAT(view.questions, IsEmpty());

    // Packed back, the database converts to the same cheat files.
    ASSERT_TRUE(runOk(dir.path() / "cheats.dat", dir.path() / "again"));
    for (const char *name : {"ABCD_00002a1f.cht", "EFGH_00000001.cht"})
        EXPECT_EQ(ReadFileText(dir.path() / "again" / name), ReadFileText(dir.path() / "cheats" / name)) << name;

    // Packing again over it: the save dialog asked, the file is replaced.
    presenter->packClicked();
    ASSERT_TRUE(view.pumpUntil([this] { return !presenter->isConverting(); }));
    EXPECT_THAT(view.whole, StartsWith("Packed 2 games"));
}

TEST_F(FormPresenterTest, APackingErrorNamesTheFileLineAndColumnInDetails)
{
    const fs::path cheats = dir.path() / "cheats";
    fs::create_directory(cheats);
    WriteFileBytes(cheats / "BAD.cht", {'[', 'x', '\n', 'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'n', 'e', '\n'});
    presenterUnderStatus();
    view.packFolder = utf8(cheats);
    view.packDatabase = utf8(dir.path() / "out.dat");
    presenter->packClicked();
    ASSERT_TRUE(view.pumpUntil([this] { return !presenter->isConverting(); }));
    EXPECT_THAT(view.whole, StartsWith("Packing failed: " + utf8(cheats / "BAD.cht") + ":1:"));
    EXPECT_THAT(view.whole, EndsWith("; nothing was written"));
    EXPECT_FALSE(fs::exists(dir.path() / "out.dat"));
    presenter->detailsClicked();
    ASSERT_FALSE(view.dialogs.empty());
    EXPECT_THAT(view.dialogs.back(), StartsWith(view.whole));
    // The check found the fault: no packing was started, nothing asked.
    EXPECT_THAT(view.questions, IsEmpty());
    for (const std::string &shown : view.shownHistory)
        EXPECT_THAT(shown, Not(StartsWith("Packing '"))) << shown;
    EXPECT_TRUE(view.last.okEnabled);
    EXPECT_TRUE(view.last.packEnabled);
}

// Warnings found by the check are shown in a question, the first ones and
// how many more; only Yes packs. No leaves the database as it was (here
// not there, or an older one) and the warnings in Details.
TEST_F(FormPresenterTest, PackingWithWarningsAsksFirstAndOnlyYesPacks)
{
    // A conversion provides a folder of valid cheat files, to which the odd files are added below.
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    presenterUnderStatus();
    ASSERT_TRUE(runOk(dir.path() / "in.dat", dir.path() / "cheats"));
    const fs::path cheats = dir.path() / "cheats";
    const std::string game = ReadFileText(cheats / "ABCD_00002a1f.cht");
    // Eleven files saved as text are left out, and a copy of a game is
    // packed twice: twelve warnings.
    for (int i = 0; i < 11; ++i)
        WriteFileBytes(cheats / ("EDIT" + std::to_string(i) + ".cht.txt"),
                       std::vector<std::uint8_t>(game.begin(), game.end()));
    WriteFileBytes(cheats / "ABCD_copy.cht", std::vector<std::uint8_t>(game.begin(), game.end()));
    const std::string folder = utf8(cheats);

    // Each case writes to its own database, named after the case; two start with a file holding
    // "old", which a No must leave untouched.
    const struct {
        const char *name;
        bool yes;
        bool databaseThere;
    } cases[] = {
        {"yes", true, false},
        {"no", false, false},
        {"no over a database", false, true},
        {"yes over a database", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = dir.path() / (std::string(c.name) + ".dat");
        if (c.databaseThere)
            WriteFileBytes(output, {'o', 'l', 'd'});
        const std::string database = utf8(output);
        view.questions.clear();
        view.packFolder = folder;
        view.packDatabase = database;
        view.packAnyway = c.yes;
        presenter->packClicked();
        ASSERT_TRUE(view.pumpUntil([this] { return !presenter->isConverting(); }));

        // Exactly one question per press, whatever the answer.
        ASSERT_EQ(view.questions.size(), 1u);
        const PackQuestion &question = view.questions.front();
        EXPECT_EQ(question.question, "Checking '" + folder + "' found 12 warnings. Pack its 3 games into '"
                                         + database + "' anyway?");
        // Details holds the summary, a blank line and every warning; the
        // question the first of them.
        presenter->detailsClicked();
        ASSERT_FALSE(view.dialogs.empty());
        // Two leading lines, twelve warnings and the piece linesOf keeps after the text's last
        // newline: 15 in all. Piece 13, the last warning, is the one about the copy.
        const std::vector<std::string> detailed = linesOf(view.dialogs.back());
        ASSERT_EQ(detailed.size(), 2u + 12u + 1u);
        EXPECT_EQ(detailed.front(), view.whole);
        EXPECT_THAT(detailed[13], HasSubstr("ABCD_copy.cht' holds the game of"));
        // The question holds the first kQuestionWarningsShown warnings, equal to Details' lines
        // from the third on, then one line for the rest: of twelve warnings, two are left over.
        // The first one is about EDIT0.cht.txt.
        const std::vector<std::string> lines = linesOf(question.warnings);
        ASSERT_EQ(lines.size(), FormPresenter::kQuestionWarningsShown + 1);
        for (std::size_t i = 0; i < FormPresenter::kQuestionWarningsShown; ++i)
            EXPECT_EQ(lines[i], detailed[2 + i]);
        EXPECT_THAT(lines.front(), StartsWith("'" + utf8(cheats / "EDIT0.cht.txt") + "'"));
        EXPECT_EQ(lines.back(), "... and 2 more warnings");
        EXPECT_TRUE(view.detailsVisible);
        EXPECT_TRUE(view.last.okEnabled);
        EXPECT_TRUE(view.last.packEnabled);
        EXPECT_FALSE(view.last.running);
        // Yes packs all three games and keeps the warning count in the summary; No writes nothing,
        // and packing never began.
        if (c.yes) {
            EXPECT_EQ(view.whole, "Packed 3 games from '" + folder + "' into '" + database
                                      + "' (12 warnings)");
            EXPECT_GT(fs::file_size(output), 256u);
        } else {
            EXPECT_EQ(view.whole, "Not packed: checking '" + folder
                                      + "' found 12 warnings; nothing was written");
            if (c.databaseThere)
                EXPECT_EQ(ReadFileText(output), "old");
            else
                EXPECT_FALSE(fs::exists(output));
            for (const std::string &shown : view.shownHistory)
                EXPECT_THAT(shown, Not(StartsWith("Packing '"))) << shown;
        }
        // Cleared so the next case's search for a packing text sees only its own.
        view.shownHistory.clear();
    }
}

#ifndef _WIN32
// A name in another encoding than UTF-8 (Latin-1 here) is shown with a
// replacement character and run as the system's bytes.
TEST_F(FormPresenterTest, ADatabaseNameThatIsNotUtf8IsShownReplacedAndRunAsItIs)
{
    // The name is written with std::ofstream from the raw bytes, so on POSIX the file system gets
    // them as they are.
    const std::string base = utf8(dir.path());
    const std::string database = base + "/caf\xe9.dat";
    {
        std::ofstream file(database, std::ios::binary);
        const std::vector<std::uint8_t> bytes = twoGameDatabase();
        file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    presenterUnderStatus();
    // Given the database, the fields show the name with the odd byte replaced, and the output
    // folder derived from it drops the extension.
    presenter->databaseGiven(database);
    EXPECT_EQ(view.input, base + "/caf\xef\xbf\xbd.dat");
    EXPECT_EQ(view.output, base + "/caf\xef\xbf\xbd");

    presenter->okClicked();
    ASSERT_TRUE(view.pumpUntil([this] { return !presenter->isConverting(); }));
    // The summary repeats the replaced text, yet the listing below finds the files under the
    // original bytes: the run uses the name as it was given, not the field's text.
    EXPECT_EQ(view.whole, "Created folder '" + base + "/caf\xef\xbf\xbd'; wrote 2 games into '" + base
                              + "/caf\xef\xbf\xbd' (0 warnings)");
    EXPECT_EQ(ListDir(base + "/caf\xe9").size(), 2u);
}
#endif

// A run stores the database and output folder it used; the Replace tick is not part of what is
// stored.
TEST_F(FormPresenterTest, TheLastDatabaseAndItsFolderComeBackAsAPair)
{
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    presenterUnderStatus();
    view.input = utf8(dir.path() / "in.dat");
    view.output = utf8(dir.path() / "mine");
    view.replace = true;
    presenter->okClicked();
    ASSERT_TRUE(view.pumpUntil([this] { return !presenter->isConverting(); }));
    EXPECT_EQ(view.memory, (FormMemory{utf8(dir.path() / "in.dat"), utf8(dir.path() / "mine")}));

    // The next start: the pair comes back, Replace stays unticked.
    view.input.clear();
    view.output = defaultOutputFolder();
    view.replace = false;
    presenterUnderStatus();
    EXPECT_EQ(view.input, utf8(dir.path() / "in.dat"));
    EXPECT_EQ(view.output, utf8(dir.path() / "mine"));
    EXPECT_FALSE(view.fields().replace);

    // A new database never goes into the old one's folder.
    view.input = utf8(dir.path() / "other.dat");
    presenter->fieldChanged();
    EXPECT_EQ(view.output, utf8(dir.path() / "other"));

    // A refusal remembers nothing.
    view.memory = {};
    view.input.clear();
    presenter->okClicked();
    EXPECT_EQ(view.memory, FormMemory{});
}

// At the designed size each control keeps its designed rectangle. Widened by a whole designed
// width, the fields and the Replace box grow by that much in place, the status line and bar span
// the client less a margin each side, and Games... moves right with the input field's edge.
TEST_F(FormPresenterTest, TheFieldsTakeTheWindowsWidthBeyondTheDesignedOne)
{
    presenterUnderStatus();
    EXPECT_EQ(view.last.inputField, FormDesign::kRzButtonEdit1Rect);
    EXPECT_EQ(view.last.outputField, FormDesign::kRzButtonEdit2Rect);
    EXPECT_EQ(view.last.replaceCheck, FormDesign::kReplaceCheckRect);
    EXPECT_EQ(view.last.games, FormDesign::kGamesButtonRect);

    const int extra = FormDesign::kFormOuterSize.width;
    view.client = {FormDesign::kFormOuterSize.width + extra, FormDesign::kFormOuterSize.height};
    presenter->layout();
    for (const auto &[shown, designed] :
         {std::pair{view.last.inputField, FormDesign::kRzButtonEdit1Rect},
          std::pair{view.last.outputField, FormDesign::kRzButtonEdit2Rect},
          std::pair{view.last.replaceCheck, FormDesign::kReplaceCheckRect}}) {
        EXPECT_EQ(shown.left, designed.left);
        EXPECT_EQ(shown.top, designed.top);
        EXPECT_EQ(shown.width, designed.width + extra);
        EXPECT_EQ(shown.height, designed.height);
    }
    EXPECT_EQ(view.last.status.width, view.client.width - 2 * FormDesign::kStatusMargin);
    EXPECT_EQ(view.last.progressBar.width, view.client.width - 2 * FormDesign::kStatusMargin);
    // Games... keeps its distance from the input field's right edge.
    EXPECT_EQ(view.last.games.left - right(view.last.inputField),
              FormDesign::kGamesButtonRect.left - right(FormDesign::kRzButtonEdit1Rect));
    EXPECT_EQ(view.last.games.top, FormDesign::kGamesButtonRect.top);
    EXPECT_EQ(view.last.games.width, FormDesign::kGamesButtonRect.width);

    // Smaller than designed: nothing shrinks below its design.
    view.client = {200, 200};
    presenter->layout();
    EXPECT_EQ(view.last.inputField, FormDesign::kRzButtonEdit1Rect);
    EXPECT_EQ(view.last.games, FormDesign::kGamesButtonRect);
}

// A folder path longer than any status line holds.
fs::path longFolder(const fs::path &base)
{
    // Each level is 45 characters plus a separator, so eight levels add 368 characters, over 2200
    // pixels in the fake's font.
    fs::path folder = base;
    for (int level = 0; level < 8; ++level)
        folder /= "a folder of cheats for the games of console " + std::to_string(level);
    return folder;
}

// For each placement, a long summary and a long error are shown with the path cut in its middle.
// The shown path is taken from between the known start and end; the part before the ellipsis must
// begin the full path and the part after it end the output as given.
TEST_F(FormPresenterTest, LongPathIsShortenedInItsMiddleAndShownWholeElsewhere)
{
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    for (const Placement placement : {Placement::UnderStatusText, Placement::BesideOk}) {
        const bool underStatus = placement == Placement::UnderStatusText;
        const fs::path folder = longFolder(dir.path() / (underStatus ? "under" : "beside"));
        fs::create_directories(folder);
        const std::string full = utf8(folder);
        const struct {
            const char *name;
            fs::path output;
            std::string start;
            std::string end;
        } results[] = {
            {"summary", folder, "Wrote 2 games into '", "' (0 warnings)"},
            {"error", folder / "absent" / "deeper", "Conversion failed: output folder '",
             "' does not exist"},
        };
        for (const auto &c : results) {
            SCOPED_TRACE(std::string(c.name) + (underStatus ? " under the status" : " beside OK"));
            makePresenter(placement);
            view.dialogs.clear();
            ASSERT_TRUE(runOk(dir.path() / "in.dat", c.output));

            const std::string &shown = view.shown;
            ASSERT_THAT(shown, StartsWith(c.start));
            ASSERT_THAT(shown, EndsWith(c.end));
            const std::string path =
                shown.substr(c.start.size(), shown.size() - c.start.size() - c.end.size());
            const std::size_t mark = path.find("\u2026");
            ASSERT_NE(mark, std::string::npos) << path;
            EXPECT_THAT(full, StartsWith(path.substr(0, mark)));
            // The ellipsis is three bytes in UTF-8, so the kept tail starts three bytes after it.
            EXPECT_THAT(utf8(c.output), EndsWith(path.substr(mark + 3)));
            // The line is whole within its place.
            EXPECT_LE(view.statusTextHeight(shown, view.status.width), view.status.height);
            EXPECT_THAT(view.whole, StartsWith(c.start + utf8(c.output)));
            // The whole text is one click away under the line; beside OK
            // the window shows it by its own means.
            EXPECT_EQ(view.detailsVisible, underStatus);
            if (underStatus) {
                presenter->detailsClicked();
                ASSERT_EQ(view.dialogs.size(), 1u);
                EXPECT_THAT(view.dialogs.front(), StartsWith(view.whole));
            }
        }
    }
}

// A run into a long folder at the designed size shows a shortened line and the link. Widened to
// 2000 by 400 the whole text fits and the link goes; back at the designed size the line is
// shortened exactly as before and the link returns.
TEST_F(FormPresenterTest, StatusIsFittedAnewWhenTheWindowIsResized)
{
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    const fs::path folder = longFolder(dir.path());
    fs::create_directories(folder);
    presenterUnderStatus();
    ASSERT_TRUE(runOk(dir.path() / "in.dat", folder));
    const std::string designed = view.shown;
    ASSERT_NE(designed, view.whole);

    view.client = {2000, 400};
    presenter->layout();
    EXPECT_EQ(view.shown, view.whole);
    EXPECT_FALSE(view.detailsVisible);

    view.client = FormDesign::kFormOuterSize;
    presenter->layout();
    EXPECT_EQ(view.shown, designed);
    EXPECT_TRUE(view.detailsVisible);
}

// One warning gives a result with details, so the link stays visible at every size, down to 10 by
// 10. Each size is laid out anew in both placements.
TEST_F(FormPresenterTest, StatusBarAndDetailsShareThePlaceUnderOk)
{
    WriteFileBytes(dir.path() / "in.dat", warningDatabase(1));
    const FormRect ok = FormDesign::kButton1Rect;
    const FormSize sizes[] = {FormDesign::kFormOuterSize, {600, 400}, {120, 100}, {10, 10}};
    for (const Placement placement : {Placement::UnderStatusText, Placement::BesideOk}) {
        makePresenter(placement);
        ASSERT_TRUE(runOk(dir.path() / "in.dat", dir.path()));
        ASSERT_TRUE(view.detailsVisible);
        for (const FormSize size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height)
                         + (placement == Placement::BesideOk ? " beside OK" : " under status"));
            view.client = size;
            presenter->layout();

            // The place under OK: spanning the window less a margin each
            // side, down to the window's bottom less the same margin, and
            // never less than three lines.
            const FormRect &s = view.status;
            const int margin = s.left;
            EXPECT_GT(margin, 0);
            EXPECT_GT(s.top, bottom(ok));
            // A window narrower than two margins gives a status width of 0, not a negative one.
            EXPECT_EQ(s.width, std::max(0, size.width - 2 * margin));
            // At 10 by 10 the window's own height would leave nothing, so the place still gets
            // three lines, 39 pixels.
            const int placeHeight = std::max(size.height - margin - s.top, 3 * kLineHeight);
            // The progress bar stands at its top, as wide, as high as the
            // toolkit makes it.
            EXPECT_EQ(view.bar, (FormRect{s.left, s.top, s.width, 18}));
            if (placement == Placement::BesideOk) {
                EXPECT_GE(s.height, placeHeight);
                EXPECT_LE(s.height, std::max(placeHeight, FormDesign::kStatusHeight));
                // Right of OK, in its row and of its size.
                EXPECT_EQ(view.details.top, ok.top);
                EXPECT_EQ(view.details.height, ok.height);
                EXPECT_EQ(view.details.width, ok.width);
                EXPECT_GT(view.details.left, right(ok));
            } else {
                // The text's height, the link right under it, the two
                // within the place.
                EXPECT_EQ(view.details.top, bottom(s));
                EXPECT_EQ(view.details.left, s.left);
                EXPECT_EQ(view.details.width, s.width);
                EXPECT_EQ(view.details.height, 15);
                EXPECT_LE(s.height, view.statusTextHeight(view.shown, s.width));
                EXPECT_LE(bottom(view.details) - s.top, std::max(placeHeight, FormDesign::kStatusHeight));
            }
            EXPECT_TRUE(view.detailsVisible);
        }
    }
}

// A refusal has no details, so without a link the status runs down to the window's bottom, less
// the same margin it keeps on the left.
TEST_F(FormPresenterTest, StatusTakesItsWholePlaceWithoutALink)
{
    presenterUnderStatus();
    view.client = {600, 400};
    presenter->okClicked();  // refused: a short line, no link
    ASSERT_FALSE(view.detailsVisible);
    EXPECT_EQ(bottom(view.status), 400 - view.status.left);
}

// labelRects gives both labels the width and height their texts need, never less than designed,
// and moves both left together by the largest amount either text is wider than designed, stopping
// at the window's left edge.
TEST_F(FormPresenterTest, LabelsGrowToTheirTextAndMoveLeftTogether)
{
    const FormRect designed1 = FormDesign::kLabel1Rect;
    const FormRect designed2 = FormDesign::kLabel2Rect;
    const struct {
        const char *name;
        FormSize text1;
        FormSize text2;
    } cases[] = {
        {"texts as designed", {designed1.width, designed1.height}, {designed2.width, designed2.height}},
        {"narrower texts", {20, 10}, {30, 10}},
        {"first text wider", {designed1.width + 10, 13}, {designed2.width, 13}},
        {"second text wider by more", {designed1.width + 4, 13}, {designed2.width + 12, 13}},
        {"taller texts", {designed1.width, 20}, {designed2.width, 22}},
        {"texts wider than the window's edge allows", {400, 13}, {300, 13}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FormPresenter::LabelRects rects = FormPresenter::labelRects(c.text1, c.text2);
        const struct {
            FormRect rect;
            FormSize text;
            FormRect designed;
        } labels[] = {{rects.label1, c.text1, designed1}, {rects.label2, c.text2, designed2}};
        // excess is how far the wider text overflows its design: with the first 4 and the second
        // 12 wider, both labels move 12 to the left, and narrower texts give 0.
        const int excess = std::max({0, c.text1.width - designed1.width,
                                     c.text2.width - designed2.width});
        EXPECT_EQ(rects.label1.left, rects.label2.left);
        EXPECT_EQ(rects.label1.left, std::max(0, designed1.left - excess));
        EXPECT_EQ(rects.label1.top, designed1.top);
        EXPECT_EQ(rects.label2.top, designed2.top);
        for (const auto &[rect, text, designed] : labels) {
            // The whole text, and never less than designed.
            EXPECT_EQ(rect.width, std::max(text.width, designed.width));
            EXPECT_EQ(rect.height, std::max(text.height, designed.height));
            // Clear of the fields, by no less than designed, while there
            // is room.
            if (designed.left - excess >= 0) {
                EXPECT_LE(right(rect), std::max(right(designed1), right(designed2)));
            }
        }
    }
    // Texts that fit keep the form's rectangles.
    const FormPresenter::LabelRects asDesigned = FormPresenter::labelRects({20, 10}, {30, 10});
    EXPECT_EQ(asDesigned.label1, designed1);
    EXPECT_EQ(asDesigned.label2, designed2);
}

// A dropped file goes to the input and gives an output folder beside it, a dropped folder goes to
// the output alone, and dropping nothing changes nothing; none of these runs or shows anything.
// The one-byte database is never read.
TEST_F(FormPresenterTest, DroppedPathsGoToTheirFields)
{
    WriteFileBytes(dir.path() / "in.dat", {1});
    fs::create_directory(dir.path() / "out");
    const std::string in = utf8(dir.path() / "in.dat");
    const std::string out = utf8(dir.path() / "out");
    const struct {
        const char *name;
        std::vector<std::string> dropped;
        std::string input;
        std::string output;
    } cases[] = {
        {"a file", {in}, in, utf8(dir.path() / "in")},
        {"a folder", {out}, "before", out},
        {"a folder and a file", {out, in}, in, out},
        {"nothing", {}, "before", "before"},
    };
    presenterUnderStatus();
    // Both fields start as "before" in each case, so a field left alone shows up as that text.
    for (const auto &c : cases) {
        view.input = view.output = "before";
        presenter->pathsDropped(c.dropped);
        EXPECT_EQ(view.input, c.input) << c.name;
        EXPECT_EQ(view.output, c.output) << c.name;
        EXPECT_EQ(view.shown, "") << c.name;
    }
}

TEST_F(FormPresenterTest, TheOutputFolderFollowsTheDatabaseUntilTheUserChoosesOne)
{
    // Each step is the user's: a database given on the command line or
    // dropped, a field typed into (a dialog's choice lands the same way).
    enum class Step { Given, TypedInput, TypedOutput, Dropped };
    // Each case begins with an empty input and the default folder, on a new presenter. An output
    // typed by the user holds until another database arrives, which brings its own folder beside
    // it; quotes around a typed path stay in the field but not in the folder made from it.
    const struct {
        const char *name;
        std::vector<std::pair<Step, std::string>> steps;
        std::string input;
        std::string output;
    } cases[] = {
        {"given", {{Step::Given, "/x/cheats.dat"}}, "/x/cheats.dat", "/x/cheats"},
        {"typed", {{Step::TypedInput, "/x/a.dat"}}, "/x/a.dat", "/x/a"},
        {"typed in quotes", {{Step::TypedInput, "\"/x/a b.dat\""}}, "\"/x/a b.dat\"", "/x/a b"},
        {"dropped", {{Step::Dropped, "/x/d.dat"}}, "/x/d.dat", "/x/d"},
        {"output typed after the database",
         {{Step::TypedInput, "/x/a.dat"}, {Step::TypedOutput, "/mine"}}, "/x/a.dat", "/mine"},
        {"a new database after the output was typed",
         {{Step::TypedOutput, "/mine"}, {Step::Given, "/x/b.dat"}}, "/x/b.dat", "/x/b"},
        {"another database follows",
         {{Step::Given, "/x/a.dat"}, {Step::TypedInput, "/y/b.dat"}}, "/y/b.dat", "/y/b"},
        {"no file named keeps the output", {{Step::Given, "/x/"}}, "/x/", defaultOutputFolder()},
    };
    for (const auto &c : cases) {
        view.input.clear();
        view.output = defaultOutputFolder();
        presenterUnderStatus();
        for (const auto &[step, path] : c.steps) {
            switch (step) {
            case Step::Given:
                presenter->databaseGiven(path);
                break;
            case Step::Dropped:
                presenter->pathsDropped({path});
                break;
            case Step::TypedInput:
                view.input = path;
                presenter->fieldChanged();
                break;
            case Step::TypedOutput:
                view.output = path;
                presenter->fieldChanged();
                break;
            }
        }
        EXPECT_EQ(view.input, c.input) << c.name;
        EXPECT_EQ(view.output, c.output) << c.name;
    }
}

// The default folder and a filesystem root are refused as outputs when they only came with the
// window's start, and taken when typed or chosen. A typed value counts as the user's even when it
// differs only by a trailing slash.
TEST_F(FormPresenterTest, OkWritesIntoTheHomeFolderOrARootOnlyWhenChosen)
{
    const std::string home = defaultOutputFolder();
    const std::string root = utf8(fs::path(dir.path()).root_path());
    // The database is missing: a run that is not refused fails before it
    // writes anything into the user's own folders.
    const std::string absent = utf8(dir.path() / "absent.dat");
    enum class How { Default, Typed, Chosen };
    const struct {
        const char *name;
        std::string output;
        How how;
        bool refused;
    } cases[] = {
        {"the default folder", home, How::Default, true},
        {"a root the window started with", root, How::Default, true},
        {"the default folder typed", home + "/", How::Typed, false},
        {"the default folder chosen", home, How::Chosen, false},
        {"a root chosen", root, How::Chosen, false},
        {"another folder", utf8(dir.path()), How::Default, false},
    };
    for (const auto &c : cases) {
        // Memory is cleared so the new presenter does not bring back an earlier case's fields; the
        // output is set before it is made, as the window would start with it.
        view.memory = {};
        view.input.clear();
        view.output = c.how == How::Default ? c.output : defaultOutputFolder();
        presenterUnderStatus();
        // A path that names no file gives no folder beside it: the output
        // stays.
        view.input = utf8(dir.path()) + "/";
        presenter->fieldChanged();
        if (c.how == How::Typed) {
            view.output = c.output;
            presenter->fieldChanged();
        } else if (c.how == How::Chosen) {
            presenter->outputFolderChosen(c.output);
            EXPECT_EQ(view.output, c.output) << c.name;
        }
        // For refusals the pump returns at once, since no run started; the other cases wait for
        // their failed run to end.
        view.input = absent;
        presenter->okClicked();
        ASSERT_TRUE(view.pumpUntil([this] { return !presenter->isConverting(); })) << c.name;
        if (c.refused) {
            EXPECT_EQ(view.shown, "Choose an output folder for the database first: '" + c.output
                                      + "' takes its files only when chosen")
                << c.name;
        } else {
            EXPECT_THAT(view.whole, StartsWith("Conversion failed")) << c.name;
        }
    }
}

TEST_F(FormPresenterTest, QuotedPathsAreTakenWithoutTheirQuotes)
{
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    presenterUnderStatus();
    view.input = "\"" + utf8(dir.path() / "in.dat") + "\"";
    view.output = "\"" + utf8(dir.path() / "out") + "\"";
    // Quotes around whole fields are taken off before the run, so the files land in out.
    presenter->okClicked();
    ASSERT_TRUE(view.pumpUntil([this] { return !presenter->isConverting(); }));
    EXPECT_THAT(ListDir(dir.path() / "out"), ElementsAre("ABCD_00002a1f.cht", "EFGH_00000001.cht"));

    // A stray quote at the end, as cmd's completion leaves one, is named.
    const struct {
        const char *name;
        std::string input;
        std::string output;
        std::string status;
    } cases[] = {
        {"input", utf8(dir.path() / "in.dat") + "\"", utf8(dir.path() / "o"),
         "Input file '" + utf8(dir.path() / "in.dat") + "\"' ends in a '\"' that no '\"' opens: remove it"},
        {"output", utf8(dir.path() / "in.dat"), "\"" + utf8(dir.path() / "o") + "/\"\"",
         "Out path '" + utf8(dir.path() / "o") + "/\"' ends in a '\"' that no '\"' opens: remove it"},
    };
    // In the output case the opening quote is matched by the one after the slash, so the message
    // shows the path with that pair removed and the one stray quote left; neither run starts, and
    // no folder o is made.
    for (const auto &c : cases) {
        view.input = c.input;
        view.output = c.output;
        presenter->okClicked();
        EXPECT_FALSE(presenter->isConverting()) << c.name;
        EXPECT_EQ(view.whole, c.status) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "o"));
}

// At 260 pixels wide the summary wraps. Putting back the space each break dropped, and nothing
// after a break at a separator, must rebuild the shown text; the space added after the last line
// is why it is compared with shown plus one space.
TEST_F(FormPresenterTest, StatusLineBreaksAtSpacesAndSeparatorsOnly)
{
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    const fs::path out = dir.path() / "a folder with a long name" / "and another one" / "out";
    fs::create_directories(out);
    presenterUnderStatus();
    // Narrow enough that the summary takes several lines.
    view.client = {260, 400};
    ASSERT_TRUE(runOk(dir.path() / "in.dat", out));
    ASSERT_GT(view.lines.size(), 1u);
    std::string joined;
    for (const std::string &line : view.lines) {
        EXPECT_LE(view.statusTextWidth(line), view.status.width) << line;
        // A line ends at a space (dropped) or after a separator, and never
        // inside the short phrase.
        EXPECT_THAT(line, Not(EndsWith("(0"))) << line;
        joined += line;
        if (!line.empty() && line.back() != '/' && line.back() != fs::path::preferred_separator)
            joined += ' ';
    }
    EXPECT_EQ(joined, view.shown + " ");
}

// The three cases run in turn on one presenter. A field change clears a refusal or a failure but
// keeps a result; the link is hidden in every case, and Details then shows empty text, or the
// result followed by a newline.
TEST_F(FormPresenterTest, ANewChoiceClearsAnErrorButNotAResult)
{
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    presenterUnderStatus();
    const struct {
        const char *name;
        fs::path input;
        bool cleared;
    } cases[] = {
        {"refusal", "", true},
        {"failure", dir.path() / "absent.dat", true},
        {"result", dir.path() / "in.dat", false},
    };
    for (const auto &c : cases) {
        if (c.input.empty()) {
            view.input.clear();
            presenter->okClicked();
        } else {
            ASSERT_TRUE(runOk(c.input, dir.path())) << c.name;
        }
        const std::string before = view.shown;
        ASSERT_NE(before, "") << c.name;

        presenter->fieldChanged();

        EXPECT_EQ(view.shown, c.cleared ? "" : before) << c.name;
        EXPECT_FALSE(view.detailsVisible) << c.name;
        presenter->detailsClicked();
        EXPECT_EQ(view.dialogs.back(), c.cleared ? "" : before + "\n") << c.name;
    }
}

// Counts the programs the system's launcher starts for the presenter.
class CountingLauncher : public tarn2lumora::ProcessLauncher
{
public:
    tarn2lumora::ProcessOutcome Launch(const std::string &program,
                                       const std::vector<std::string> &args,
                                       const std::string &workingDir,
                                       const std::atomic<bool> *stop) override
    {
        ++starts;
        return system->Launch(program, args, workingDir, stop);
    }

    std::atomic<int> starts{0};

private:
    std::unique_ptr<tarn2lumora::ProcessLauncher> system = tarn2lumora::MakeSystemLauncher();
};

// Games... may show the list at once, without reading, when the database was already read; the
// wait then ends immediately. openGames fails if the wait times out or more than one list was
// shown.
class GamesListTest : public FormPresenterTest
{
protected:
    // Presses Games... and waits until the list is shown or the reading
    // has failed.
    bool openGames()
    {
        const int before = view.gamesDialogs;
        presenter->gamesClicked();
        return view.pumpUntil([&] { return !presenter->isConverting(); })
            && view.gamesDialogs <= before + 1;
    }
};

// The first press reads the database in a run, with the window in its running state and no list
// yet; the list appears from a pumped task. The callback filters to two games, unchooses Zelda
// Shield, clears the filter and unchooses the row that is then second, leaving one of three
// chosen.
TEST_F(GamesListTest, TheDatabaseIsReadOffTheWindowsThreadAndOkConvertsTheChosenGamesOnly)
{
    WriteFileBytes(dir.path() / "in.dat", ThreeGameDatabase());
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    presenterUnderStatus();
    view.input = utf8(dir.path() / "in.dat");
    view.output = utf8(out);
    view.onGames = [](GameChooser &chooser) {
        EXPECT_EQ(chooser.countText(), "3 of 3 games chosen");
        chooser.setFilter("zelda s");
        ASSERT_EQ(chooser.shownCount(), 2u);
        EXPECT_EQ(chooser.shownRow(1).name, "Zelda Shield");
        chooser.setChosen(1, false);
        chooser.setFilter("");
        chooser.setChosen(1, false);  // Mario
    };

    presenter->gamesClicked();

    // Under way, as a run: OK stops it, the status line says what it does.
    EXPECT_TRUE(presenter->isConverting());
    EXPECT_EQ(view.okCaption, "Stop");
    EXPECT_FALSE(view.last.gamesEnabled);
    EXPECT_FALSE(view.last.packEnabled);
    EXPECT_EQ(view.shown, "Reading the games of '" + utf8(dir.path() / "in.dat") + "'");
    EXPECT_EQ(view.gamesDialogs, 0);
    ASSERT_TRUE(view.pumpUntil([&] { return view.gamesDialogs == 1; }));
    EXPECT_FALSE(presenter->isConverting());
    EXPECT_EQ(view.okCaption, "OK");
    EXPECT_TRUE(view.last.gamesEnabled);
    EXPECT_EQ(view.shown, "1 of 3 games chosen");

    // Only the one chosen game is converted, and the summary counts it against the three.
    ASSERT_TRUE(runOk(dir.path() / "in.dat", out));

    EXPECT_EQ(view.shown, "Wrote 1 of 3 games into '" + utf8(out) + "' (0 warnings)");
    EXPECT_THAT(ListDir(out), ElementsAre("ZELD_00000011.cht"));

    // The list opens again at once, with the choice as it was left.
    view.onGames = [](GameChooser &chooser) {
        EXPECT_EQ(chooser.chosenCount(), 1u);
        EXPECT_EQ(chooser.filter(), "");
        chooser.chooseAllShown();
    };
    // No reading this time: the list is shown within gamesClicked, and no run is under way
    // afterwards.
    presenter->gamesClicked();
    EXPECT_EQ(view.gamesDialogs, 2);
    EXPECT_FALSE(presenter->isConverting());
    EXPECT_EQ(view.shown, "3 of 3 games chosen");
    // Every game chosen: the run of the whole database, worded as such.
    ASSERT_TRUE(runOk(dir.path() / "in.dat", out));
    // The ZELD file from before matches and counts as unchanged; the other two are new.
    EXPECT_EQ(view.shown, "3 games in '" + utf8(out) + "': 2 as .cht, 1 unchanged (0 warnings)");
}

// After the first database is read and left with none chosen, each way of naming another database
// resets the choice: the next list has every game chosen and is read anew.
TEST_F(GamesListTest, AnotherDatabaseStartsWithAllItsGamesChosen)
{
    WriteFileBytes(dir.path() / "a.dat", ThreeGameDatabase());
    WriteFileBytes(dir.path() / "b.dat", twoGameDatabase());
    presenterUnderStatus();
    presenter->databaseGiven(utf8(dir.path() / "a.dat"));
    view.onGames = [](GameChooser &chooser) { chooser.chooseNoneShown(); };
    ASSERT_TRUE(openGames());
    EXPECT_EQ(view.shown, "0 of 3 games chosen");

    for (const auto &change : std::vector<std::function<void()>>{
             [&] { presenter->databaseGiven(utf8(dir.path() / "b.dat")); },
             [&] { presenter->pathsDropped({utf8(dir.path() / "a.dat")}); },
             [&] {
                 view.input = utf8(dir.path() / "b.dat");
                 presenter->fieldChanged();
             }}) {
        change();
        std::uint64_t chosen = 0;
        view.onGames = [&](GameChooser &chooser) {
            chosen = chooser.chosenCount();
            EXPECT_EQ(chosen, chooser.total());
            chooser.chooseNoneShown();
        };
        const int before = view.gamesDialogs;
        ASSERT_TRUE(openGames());
        EXPECT_EQ(view.gamesDialogs, before + 1);
        EXPECT_GT(chosen, 0u);
        // It was read again: the status line said so.
        EXPECT_THAT(view.shownHistory, ::testing::Contains(StartsWith("Reading the games of '")));
        view.shownHistory.clear();
    }
}

// The filter "*" shows every game, so choosing none of those shown leaves nothing chosen. OK is
// then refused at once: no run, and the output folder is not made.
TEST_F(GamesListTest, NoGameChosenIsRefusedAndNothingIsWritten)
{
    WriteFileBytes(dir.path() / "in.dat", ThreeGameDatabase());
    const fs::path out = dir.path() / "new";
    presenterUnderStatus();
    view.input = utf8(dir.path() / "in.dat");
    view.output = utf8(out);
    view.onGames = [](GameChooser &chooser) {
        chooser.setFilter("*");
        chooser.chooseNoneShown();
    };
    ASSERT_TRUE(openGames());

    presenter->okClicked();

    EXPECT_FALSE(presenter->isConverting());
    EXPECT_EQ(view.shown, FormDesign::kNoGameChosenMessage);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_THAT(ListDir(dir.path()), ElementsAre("in.dat"));
}

// A refusal, a stray quote, a missing file and 300 bytes that are not a database: each ends
// without a list, and the next field change clears its message.
TEST_F(GamesListTest, ADatabaseThatCannotBeReadIsAnErrorInTheStatusLine)
{
    WriteFileBytes(dir.path() / "text.dat", std::vector<std::uint8_t>(300, 'x'));
    const struct {
        const char *name;
        std::string input;
        std::string status;
    } cases[] = {
        {"no database", "", "Choose a database first"},
        {"stray quote", utf8(dir.path() / "text.dat") + "\"", "Input file '"},
        {"missing", utf8(dir.path() / "absent.dat"), "Cannot list the games: "},
        {"not a database", utf8(dir.path() / "text.dat"), "Cannot list the games: "},
    };
    presenterUnderStatus();
    for (const auto &c : cases) {
        view.input = c.input;
        ASSERT_TRUE(openGames()) << c.name;
        EXPECT_THAT(view.shown, StartsWith(c.status)) << c.name;
        EXPECT_EQ(view.gamesDialogs, 0) << c.name;
        EXPECT_EQ(view.okCaption, "OK") << c.name;
        // A refusal and an error go with the next change of a field.
        presenter->fieldChanged();
        EXPECT_EQ(view.shown, "") << c.name;
    }
}

// The launcher is replaced with a counting one before the presenter is made. Reading the list
// deciphers once; the run after it starts no further program, and the preview of the second game
// is byte for byte the file the run writes for it.
TEST_F(GamesListTest, AnEncipheredDatabaseIsDecipheredOnceForTheListAndTheRun)
{
    const fs::path programs = dir.path() / "programs";
    fs::create_directory(programs);
    const fs::path program = fs::path(TARNCRYPT_PATH);
    fs::copy_file(program, programs / program.filename());
    std::vector<std::uint8_t> database = ThreeGameDatabase();
    std::string error;
    ASSERT_TRUE(tarncrypt::Encipher(database, &error)) << error;
    WriteFileBytes(dir.path() / "in.dat", database);
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    auto counting = std::make_unique<CountingLauncher>();
    CountingLauncher &starts = *counting;
    launcher = std::move(counting);
    makePresenter(Placement::UnderStatusText, utf8(programs));
    view.input = utf8(dir.path() / "in.dat");
    view.output = utf8(out);
    std::string preview;
    view.onGames = [&](GameChooser &chooser) {
        preview = chooser.preview(1);
        // Unchoosing the first game leaves two of three chosen.
        chooser.setChosen(0, false);
    };

    ASSERT_TRUE(openGames());
    EXPECT_EQ(starts.starts, 1);
    EXPECT_THAT(preview, HasSubstr("Name=Mario\r\n"));
    ASSERT_TRUE(runOk(dir.path() / "in.dat", out));

    EXPECT_EQ(starts.starts, 1);
    EXPECT_EQ(view.shown, "Wrote 2 of 3 games into '" + utf8(out) + "' (0 warnings)");
    EXPECT_THAT(ListDir(out), ElementsAre("MARI_00000022.cht", "ZELD_00000044.cht"));
    EXPECT_EQ(ReadFileText(out / "MARI_00000022.cht"), preview);
}

#ifndef _WIN32
// During the reading OK acts as Stop: the hanging program is ended, no list appears, and the
// status names the database whose reading stopped.
TEST_F(GamesListTest, StoppingWhileDecipheringForTheListEndsTheProgram)
{
    WriteFileBytes(dir.path() / "in.dat",
                   DatabaseBuilder().Game("ABCD", 1, "g").EncipheredFlag(1).Build());
    tarn2lumora::testing::WriteHangingProgram(dir.path() / "tarncrypt", dir.path() / "pid");
    makePresenter(Placement::UnderStatusText, utf8(dir.path()));
    view.input = utf8(dir.path() / "in.dat");

    presenter->gamesClicked();
    tarn2lumora::testing::WaitUntil([&] { return fs::exists(dir.path() / "pid"); });
    ASSERT_TRUE(fs::exists(dir.path() / "pid"));
    const pid_t program = std::stoi(ReadFileText(dir.path() / "pid"));
    presenter->okClicked();  // Stop
    ASSERT_TRUE(waitForRun());

    EXPECT_TRUE(tarn2lumora::testing::Ended(program));
    EXPECT_EQ(view.shown, "Stopped reading the games of '" + utf8(dir.path() / "in.dat") + "'");
    EXPECT_EQ(view.gamesDialogs, 0);
    EXPECT_EQ(view.okCaption, "OK");
}
#endif

}  // namespace
