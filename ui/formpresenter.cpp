/*
 * Turns the window's events into runs of a RunController (a conversion, the reading of a database
 * for its games list, or a packing that is checked first) and turns what those runs report into
 * one FormState for the window. The run's handlers only post to the window's thread, and every
 * result handler first waits for the run before it clears `running`. Each change to the status
 * goes through setStatus(), which ends in layout(); layout() fits the text and hands the whole
 * state over with showState(). Field texts may differ from the system's bytes, so shownPath() and
 * systemPath() map between the two through `systemPaths`.
 */
#include "formpresenter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>

#include "formlogic.h"

using namespace FormDesign;

// Each handler captures `this` and only posts its payload. `runs` is declared last, so it is
// destroyed first and its thread is stopped before the members the posted work reaches are gone.
FormPresenter::FormPresenter(FormView &formView, tarn2lumora::ProcessLauncher &launcher,
                             const std::string &folder, DetailsPlacement detailsPlacement)
    : view(formView), startupDir(folder), placement(detailsPlacement)
{
    // The handlers run on the run's thread; what they carry is handed to
    // the window's thread.
    runs = std::make_unique<RunController>(
        launcher,
        [this](std::uint64_t done, std::uint64_t total) {
            view.post([this, done, total] { progressed(done, total); });
        },
        [this](tarn2lumora::ConversionResult result) {
            view.post([this, result = std::move(result)] { finished(result); });
        },
        [this](tarn2lumora::PackingResult result) {
            view.post([this, result = std::move(result)] { packed(result); });
        },
        [this](std::shared_ptr<const tarn2lumora::OpenedDatabase> database,
               tarn2lumora::Status status) {
            view.post([this, database = std::move(database), status = std::move(status)] {
                opened(database, status);
            });
        });
    // The window's starting fields are taken before the recalled pair is applied, so a later
    // fieldChanged() compares against what the presenter itself last set.
    knownFields = view.fields();
    // The last database and its folder come back together; a database
    // chosen later brings its own folder as ever.
    const FormMemory memory = view.recall();
    if (!memory.database.empty() && !memory.outputFolder.empty()) {
        FormFields fields = knownFields;
        fields.inputFile = memory.database;
        fields.outputFolder = memory.outputFolder;
        // The remembered folder counts as chosen, so OK does not ask unchosenOutputMessage() about
        // it.
        outputChosen = true;
        setFields(fields);
    }
}

FormPresenter::~FormPresenter()
{
    // The controller is reset before the other members, so a run that goes on stops while the
    // state its handlers reach still exists.
    runs.reset();
}

void FormPresenter::okClicked()
{
    if (running) {
        stopClicked();
        return;
    }
    const FormFields fields = view.fields();
    // The fields show text with replacement characters; systemPath() turns them back into the
    // system's bytes, so a path that is not UTF-8 runs as it is.
    const std::string input = systemPath(pathOfField(fields.inputFile));
    const std::string output = systemPath(pathOfField(fields.outputFolder));
    // The first refusal found wins, in this order: an empty field, then a stray quote, then an
    // output folder the user has not chosen.
    std::string refusal = emptyFieldMessage(input, output);
    if (refusal.empty())
        refusal = strayQuoteMessage(input, output);
    if (refusal.empty() && !outputChosen)
        refusal = unchosenOutputMessage(output);
    if (!refusal.empty()) {
        details = {};
        setStatus(refusal, {}, false, true);
        return;
    }
    const GameChooser *games = chooserFor(input);
    if (games != nullptr && games->chosenCount() == 0) {
        details = {};
        setStatus(kNoGameChosenMessage, {}, false, true);
        return;
    }
    // Only input that passes every refusal is remembered for the next start.
    view.remember({fields.inputFile, fields.outputFolder});

    running = true;
    writtenFolder.clear();
    tarn2lumora::ConversionRequest request =
        conversionRequest(input, output, startupDir, fields.replace);
    runInput = input;
    // The run's output folder is taken from the request rather than from the field, and that is
    // the folder that finished() reports and opens.
    runOutput = request.output_folder;
    // OK stays enabled, and keeps the focus it had: it stops the run.
    state.okCaption = kStopCaption;
    state.running = true;
    state.progressVisible = true;
    // With a total of 0 the progress text is empty, so the status line shows only the stop hint
    // until the run counts its games.
    progressed(0, 0);
    // A database whose games were listed is converted from the bytes read
    // then: an enciphered one is not deciphered again.
    if (games != nullptr)
        runs->start(std::move(request), games->database(), games->chosen());
    else
        runs->start(std::move(request));
}

void FormPresenter::gamesClicked()
{
    if (running)
        return;
    const std::string input = systemPath(pathOfField(view.fields().inputFile));
    const std::string refusal = input.empty() ? emptyFieldMessage(input, std::string())
                                              : strayQuoteMessage(input, std::string());
    if (!refusal.empty()) {
        details = {};
        setStatus(refusal, {}, false, true);
        return;
    }
    // A list already read for this same path opens again with its choice kept, and nothing is read
    // again.
    if (GameChooser *games = chooserFor(input)) {
        view.showGamesDialog(*games);
        setStatus(games->countText(), {}, false, false);
        return;
    }
    chooser.reset();
    running = true;
    openingInput = input;
    writtenFolder.clear();
    details = {};
    // OK stops the reading, as it stops a run.
    state.okCaption = kStopCaption;
    state.running = true;
    // Reading a database reports no count, so no bar takes room from the status line.
    state.progressVisible = false;
    const std::string shown = withReplacementCharacters(input);
    setStatus("Reading the games of '" + shown + "'", {shown}, false, false);
    tarn2lumora::ConversionRequest request;
    request.input_path = input;
    request.startup_dir = startupDir;
    runs->startOpening(std::move(request));
}

void FormPresenter::opened(std::shared_ptr<const tarn2lumora::OpenedDatabase> database,
                           const tarn2lumora::Status &status)
{
    // The run's thread ends after handing this over, and it is joined before the presenter counts
    // as idle.
    runs->wait();
    running = false;
    state.running = false;
    state.okCaption = kButton1Caption;
    const std::string shown = withReplacementCharacters(openingInput);
    if (!status.ok()) {
        details = {};
        // A stop that the user asked for is told but not flagged as an error, so fieldChanged()
        // does not clear it.
        setStatus(status.IsStopped() ? "Stopped reading the games of '" + shown + "'"
                                     : "Cannot list the games: "
                          + withReplacementCharacters(status.message()),
                  {shown}, false, !status.IsStopped());
        return;
    }
    // The input field was changed meanwhile: the list is of no database
    // the window names.
    if (systemPath(pathOfField(view.fields().inputFile)) != openingInput) {
        setStatus(std::string(), {}, false, false);
        return;
    }
    chooser = std::make_unique<GameChooser>(std::move(database));
    chooserInput = openingInput;
    // The reading message is cleared before the modal dialog opens; after the dialog closes, the
    // line shows the chosen count.
    setStatus(std::string(), {}, false, false);
    view.showGamesDialog(*chooser);
    setStatus(chooser->countText(), {}, false, false);
}

GameChooser *FormPresenter::chooserFor(const std::string &input) const
{
    // The paths must match as exact byte strings; a list read for any other path does not count.
    return chooser != nullptr && chooserInput == input ? chooser.get() : nullptr;
}

void FormPresenter::stopClicked()
{
    if (running)
        runs->stop();
}

void FormPresenter::closing()
{
    // The controller is stopped and joined only when a run goes on, so closing while idle does not
    // block.
    if (runs->running()) {
        runs->stop();
        runs->wait();
    }
}

void FormPresenter::detailsClicked()
{
    // After a refusal `details` is empty, so the dialog shows the status line's text as both its
    // shown and its saved text.
    if (details.whole.empty())
        view.showDetailsDialog({statusText, statusText});
    else
        view.showDetailsDialog(details);
}

void FormPresenter::packClicked()
{
    if (running)
        return;
    const std::string folder = view.choosePackFolder(pathOfField(view.fields().outputFolder));
    if (folder.empty())
        return;
    const std::string database = view.choosePackDatabase(databaseBeside(folder));
    if (database.empty())
        return;
    std::error_code error;
    // The save dialog asked before a file was replaced.
    packReplaces = std::filesystem::exists(
        std::filesystem::path(std::u8string(database.begin(), database.end())), error);

    running = true;
    packFolder = folder;
    packDatabase = database;
    writtenFolder.clear();
    // A packing cannot be stopped, so OK is disabled for its whole span instead of becoming Stop.
    state.okEnabled = false;
    details = {};
    startPacking(true);
}

void FormPresenter::startPacking(bool check)
{
    packChecking = check;
    state.running = true;
    state.progressVisible = true;
    // The bar is reset here, because a packing that follows its check would otherwise start from
    // the check's figures.
    state.progressDone = state.progressTotal = 0;
    state.progressText.clear();
    setStatus(check ? packingCheckStatus(packFolder, packDatabase)
                    : "Packing '" + packFolder + "' into '" + packDatabase + "'",
              {packFolder, packDatabase}, false, false);
    tarn2lumora::PackingRequest request =
        packingRequest(packFolder, packDatabase, startupDir, packReplaces);
    request.check = check;
    runs->startPacking(std::move(request));
}

void FormPresenter::packed(const tarn2lumora::PackingResult &result)
{
    runs->wait();
    // This path covers the real packing (packChecking is false) as well as a check that failed.
    // Either way the run ends here.
    if (!packChecking || !result.ok()) {
        // A check that failed tells it as the packing would have.
        packingEnded(result, packingSummary(result, packFolder, packDatabase));
        return;
    }
    // A check with no warnings is followed by the packing without asking.
    if (result.warning_count == 0) {
        startPacking(false);
        return;
    }
    // The window waits for the answer, idle, the question in its status
    // line too.
    const std::string question = packingQuestion(result, packFolder, packDatabase);
    // While the modal question waits, the window is idle and shows no bar. `running` stays true,
    // so the other buttons stay disabled.
    state.running = false;
    state.progressVisible = false;
    setStatus(question, {packFolder, packDatabase}, false, false);
    if (view.askPackAnyway({question, packingQuestionWarnings(result, kQuestionWarningsShown)})) {
        startPacking(false);
        return;
    }
    packingEnded(result, declinedPackingSummary(result, packFolder));
}

void FormPresenter::packingEnded(const tarn2lumora::PackingResult &result,
                                 const std::string &summary)
{
    running = false;
    packChecking = false;
    state.running = false;
    state.okEnabled = true;
    state.progressVisible = false;
    // The dialog gets at most kDetailsShown warnings, while Save writes the full text.
    details = {packingDetails(result, summary, kDetailsShown), packingDetails(result, summary)};
    setStatus(summary, {packFolder, packDatabase}, result.warning_count != 0, !result.ok());
}

void FormPresenter::openFolderClicked()
{
    if (!writtenFolder.empty())
        view.openFolder(writtenFolder);
}

std::string FormPresenter::saveDetails(const std::string &path, const std::string &text)
{
    // The bytes are taken as UTF-8 on every platform. Binary mode writes line ends as given, and
    // the stream is checked after close() so that a failed flush is reported too.
    std::ofstream file(std::filesystem::path(std::u8string(path.begin(), path.end())),
                       std::ios::binary);
    file << text;
    file.close();
    if (!file)
        return "cannot write '" + path + "'";
    return std::string();
}

void FormPresenter::pathsDropped(const std::vector<std::string> &paths)
{
    const DroppedPaths sorted = sortDroppedPaths(paths);
    FormFields fields = view.fields();
    // The database goes in first, because databaseChosen() puts the folder beside it into the
    // output field and clears outputChosen. A dropped folder then overrides that and counts as
    // chosen.
    if (!sorted.inputFile.empty())
        databaseChosen(fields, sorted.inputFile);
    if (!sorted.outputFolder.empty()) {
        fields.outputFolder = sorted.outputFolder;
        outputChosen = true;
    }
    setFields(fields);
}

void FormPresenter::databaseGiven(const std::string &path)
{
    FormFields fields = view.fields();
    databaseChosen(fields, path);
    setFields(fields);
}

void FormPresenter::outputFolderChosen(const std::string &path)
{
    FormFields fields = view.fields();
    fields.outputFolder = path;
    outputChosen = true;
    setFields(fields);
}

void FormPresenter::fieldChanged()
{
    // These are echoes of setFields(), which are ignored so that the presenter's own changes are
    // not taken as the user's.
    if (settingFields)
        return;
    FormFields fields = view.fields();
    if (fields.outputFolder != knownFields.outputFolder)
        outputChosen = true;
    if (fields.inputFile != knownFields.inputFile) {
        // A typed or pasted database is handled like a dropped one: it is mapped, the folder
        // beside it is proposed, and the fields are written back.
        databaseChosen(fields, fields.inputFile);
        setFields(fields);
    }
    knownFields = fields;
    // Only an error or a refusal is cleared, and never during a run; a result or a count in the
    // status line stays.
    if (running || !statusIsError)
        return;
    details = {};
    setStatus(std::string(), {}, false, false);
}

void FormPresenter::databaseChosen(FormFields &fields, const std::string &path)
{
    fields.inputFile = shownPath(path);
    // Another database starts with all its games chosen; the list of the
    // one before, and its bytes, go.
    if (chooser != nullptr && systemPath(pathOfField(fields.inputFile)) != chooserInput)
        chooser.reset();
    // A new database takes back any earlier choice of output folder; the folder is decided again
    // from this path.
    outputChosen = false;
    const std::string beside = outputFolderBeside(systemPath(pathOfField(fields.inputFile)));
    if (!beside.empty())
        fields.outputFolder = shownPath(beside);
}

std::string FormPresenter::shownPath(const std::string &path)
{
    std::string shown = withReplacementCharacters(path);
    // Only paths that replacement changed are stored, one entry per shown text, the newest last.
    // Two byte paths that show the same way keep only the later one.
    if (shown != path) {
        std::erase_if(systemPaths, [&](const auto &known) { return known.first == shown; });
        systemPaths.emplace_back(shown, path);
    }
    return shown;
}

std::string FormPresenter::systemPath(const std::string &shown) const
{
    for (const auto &[text, path] : systemPaths) {
        if (text == shown)
            return path;
    }
    // A text that is not in the list is already its own system path.
    return shown;
}

void FormPresenter::setFields(const FormFields &fields)
{
    knownFields = fields;
    // The window tells of its fields' changes as they are made: they are
    // the presenter's own.
    settingFields = true;
    // The view may report field changes synchronously from inside this call; the flag set around
    // it marks those changes as the presenter's own.
    view.setFields(fields);
    settingFields = false;
}

bool FormPresenter::isConverting() const
{
    return running;
}

void FormPresenter::progressed(std::uint64_t done, std::uint64_t total)
{
    // Progress that was posted before the result arrived, but runs after it, is dropped.
    if (!running)
        return;
    const std::string text = progressText(done, total);
    state.progressDone = clampedToInt(done);
    state.progressTotal = clampedToInt(total);
    state.progressText = text;
    std::string status = kStopHint;
    if (!view.metrics().progressBarShowsText && !text.empty())
        status = text + ". " + status;
    if (status != statusText)
        setStatus(status, {}, false, false);
    else
        layout();
}

void FormPresenter::finished(const tarn2lumora::ConversionResult &result)
{
    // The run's thread ends right after handing the result over.
    runs->wait();
    running = false;
    state.running = false;
    state.progressVisible = false;
    state.okCaption = kButton1Caption;

    const std::string summary =
        withReplacementCharacters(conversionSummary(result, runOutput, kUpdateHint));
    details = {detailsText(result, summary, kDetailsShown), detailsText(result, summary)};
    // Open folder is offered only when at least one game was written.
    writtenFolder = result.games_written() != 0 ? runOutput : std::string();
    setStatus(summary,
              {withReplacementCharacters(runInput), withReplacementCharacters(runOutput),
               withReplacementCharacters(startupDir)},
              result.warning_count != 0,
              !result.ok() && !result.stopped());
}

void FormPresenter::setStatus(const std::string &text, const std::vector<std::string> &paths,
                              bool hasWarnings, bool isError)
{
    statusText = text;
    statusPaths = paths;
    statusHasWarnings = hasWarnings;
    statusIsError = isError;
    layout();
}


// The status line, the details link under it and the progress bar share
// the place under OK; during a run the line stands under the bar. The line
// gets the longest form of its text that fits there.
void FormPresenter::layout()
{
    const FormMetrics metrics = view.metrics();
    const FormSize client = metrics.client;
    // What the window has beyond its designed width goes to the fields.
    const int grown = std::max(0, client.width - metrics.designedClient.width);
    const auto wider = [grown](FormRect rect) {
        rect.width += grown;
        return rect;
    };
    state.inputField = wider(kRzButtonEdit1Rect);
    state.outputField = wider(kRzButtonEdit2Rect);
    state.replaceCheck = wider(kReplaceCheckRect);
    state.games = kGamesButtonRect;
    state.games.left += grown;
    const FormRect place{kStatusMargin, kStatusTop, std::max(0, client.width - 2 * kStatusMargin),
                         std::max(kStatusHeight, client.height - kStatusTop - kStatusMargin)};
    const int barHeight = metrics.progressBarHeight;
    state.progressBar = {place.left, place.top, place.width, barHeight};
    FormRect area = place;
    if (state.progressVisible) {
        // A visible bar takes the top of the place, followed by half a margin, and the text gets
        // the rest.
        area.top += barHeight + kStatusMargin / 2;
        area.height = std::max(0, area.height - barHeight - kStatusMargin / 2);
    }

    const bool linkUnderText = placement == DetailsPlacement::UnderStatusText;
    const int linkHeight = linkUnderText ? metrics.detailsLinkHeight : 0;
    const auto linesOf = [&](const std::string &text) {
        return wrapStatusText(text, area.width,
                              [this](const std::string &line) { return view.statusTextWidth(line); });
    };
    const auto heightOf = [&](const std::string &text) {
        return static_cast<int>(linesOf(text).size()) * metrics.statusLineHeight;
    };
    const auto fitInto = [&](int height) {
        return fitStatusText(statusText, statusPaths,
                             [&](const std::string &text) { return heightOf(text) <= height; });
    };
    bool linked = statusHasWarnings;
    std::string shown = fitInto(area.height - (linked ? linkHeight : 0));
    // A text that had to be shortened brings the link, and it is then fitted again with the link's
    // height taken off, so the dialog can show it whole.
    if (linkUnderText && !linked && shown != statusText) {
        linked = true;
        shown = fitInto(area.height - linkHeight);
    }
    if (linkUnderText) {
        const int textHeight = std::min(heightOf(shown), area.height - linkHeight);
        // With the link, the text gets only its own height and the link stands right under it.
        // Without the link, the text keeps the whole area.
        state.status = {area.left, area.top, area.width, linked ? textHeight : area.height};
        state.details = {area.left, area.top + textHeight, area.width, linkHeight};
    } else {
        state.status = area;
        state.details = kDetailsButtonRect;
    }
    state.statusLines = shown.empty() ? std::vector<std::string>() : linesOf(shown);
    state.statusShown = std::move(shown);
    state.statusWhole = statusText;
    // The link and Open folder are hidden during a run, even when the last result had them.
    state.detailsVisible = linked && !running;
    state.openFolderVisible = !writtenFolder.empty() && !running;
    state.packEnabled = !running;
    state.gamesEnabled = !running;
    view.showState(state);
}

FormPresenter::LabelRects FormPresenter::labelRects(FormSize label1Text, FormSize label2Text)
{
    // The shift is the larger excess of either text over its designed width, and never less than
    // 0. For example, label 1 at 80 against 60 designed, with label 2 fitting, moves both labels
    // 20 pixels left.
    const int shift = std::max({0, label1Text.width - kLabel1Rect.width,
                                label2Text.width - kLabel2Rect.width});
    const auto place = [shift](const FormRect &designed, FormSize text) {
        return FormRect{std::max(0, designed.left - shift), designed.top,
                        std::max(designed.width, text.width),
                        std::max(designed.height, text.height)};
    };
    return {place(kLabel1Rect, label1Text), place(kLabel2Rect, label2Text)};
}

std::string FormPresenter::progressText(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return std::string();
    // For example, (1, 1) gives "1 of 1 game" and (3, 20) gives "3 of 20 games".
    return std::to_string(done) + " of " + std::to_string(total) + (total == 1 ? " game" : " games");
}

int FormPresenter::clampedToInt(std::uint64_t n)
{
    // For example, 3,000,000,000 becomes 2,147,483,647, and smaller counts pass through unchanged.
    return static_cast<int>(std::min<std::uint64_t>(n, std::numeric_limits<int>::max()));
}
