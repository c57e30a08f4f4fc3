#include "ui/formpresenter.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "ui/formlogic.h"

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
        });
}

FormPresenter::~FormPresenter()
{
    runs.reset();
}

void FormPresenter::okClicked()
{
    if (running)
        return;
    const std::string input = view.inputFileText();
    const std::string output = view.outputFolderText();
    const std::string refusal = emptyFieldMessage(input, output);
    if (!refusal.empty()) {
        details.clear();
        setStatus(refusal, {}, false);
        return;
    }

    running = true;
    tarn2lumora::ConversionRequest request = conversionRequest(input, output, startupDir);
    runInput = input;
    runOutput = request.output_folder;
    // Disabled, OK would hand the focus on (to the input field, which would
    // select its text, or nowhere); the window keeps it, and Esc works there.
    okHadFocus = view.okHasFocus();
    if (okHadFocus)
        view.focusWindow();
    view.setOkEnabled(false);
    view.setStatusVisible(false);
    view.setDetailsVisible(false);
    view.setProgressVisible(true);
    view.setProgress(0, 0);
    view.setRunning(true);
    runs->start(std::move(request));
}

void FormPresenter::stopClicked()
{
    if (running)
        runs->stop();
}

void FormPresenter::closing()
{
    if (runs->running()) {
        runs->stop();
        runs->wait();
    }
}

void FormPresenter::detailsClicked()
{
    view.showDetailsDialog(details.empty() ? statusText : details);
}

void FormPresenter::pathsDropped(const std::vector<std::string> &paths)
{
    const DroppedPaths sorted = sortDroppedPaths(paths);
    if (!sorted.inputFile.empty())
        view.setInputFileText(sorted.inputFile);
    if (!sorted.outputFolder.empty())
        view.setOutputFolderText(sorted.outputFolder);
}

bool FormPresenter::isConverting() const
{
    return running;
}

void FormPresenter::progressed(std::uint64_t done, std::uint64_t total)
{
    if (running)
        view.setProgress(clampedToInt(done), clampedToInt(total));
}

void FormPresenter::finished(const tarn2lumora::ConversionResult &result)
{
    // The run's thread ends right after handing the result over.
    runs->wait();
    running = false;
    view.setRunning(false);
    view.setProgressVisible(false);
    view.setStatusVisible(true);
    view.setOkEnabled(true);
    if (okHadFocus)
        view.focusOk();

    const std::string summary = conversionSummary(result, runOutput);
    details = detailsText(result, summary);
    setStatus(summary, {runInput, runOutput, startupDir}, result.warning_count != 0);
}

void FormPresenter::setStatus(const std::string &text, const std::vector<std::string> &paths,
                              bool hasWarnings)
{
    statusText = text;
    statusPaths = paths;
    statusHasWarnings = hasWarnings;
    layout();
}

// The status line, the details link under it and the progress bar share
// the place under OK. The line gets the longest form of its text that fits
// there.
void FormPresenter::layout()
{
    const FormSize client = view.clientSize();
    const FormRect area{kStatusMargin, kStatusTop, std::max(0, client.width - 2 * kStatusMargin),
                        std::max(kStatusHeight, client.height - kStatusTop - kStatusMargin)};
    view.placeProgressBar({area.left, area.top, area.width, view.progressBarHeight()});

    const bool linkUnderText = placement == DetailsPlacement::UnderStatusText;
    const int linkHeight = linkUnderText ? view.detailsLinkHeight() : 0;
    const auto fitInto = [&](int height) {
        return fitStatusText(statusText, statusPaths, [&](const std::string &text) {
            return view.statusTextHeight(text, area.width) <= height;
        });
    };
    bool linked = statusHasWarnings;
    std::string shown = fitInto(area.height - (linked ? linkHeight : 0));
    if (linkUnderText && !linked && shown != statusText) {
        linked = true;
        shown = fitInto(area.height - linkHeight);
    }
    view.setStatusText(shown, statusText);
    if (linkUnderText) {
        const int textHeight =
            std::min(view.statusTextHeight(shown, area.width), area.height - linkHeight);
        view.placeStatus({area.left, area.top, area.width, linked ? textHeight : area.height});
        view.placeDetails({area.left, area.top + textHeight, area.width, linkHeight});
    } else {
        view.placeStatus(area);
        view.placeDetails(kDetailsButtonRect);
    }
    view.setDetailsVisible(linked && !running);
}

FormPresenter::LabelRects FormPresenter::labelRects(FormSize label1Text, FormSize label2Text)
{
    const int shift = std::max({0, label1Text.width - kLabel1Rect.width,
                                label2Text.width - kLabel2Rect.width});
    const auto place = [shift](const FormRect &designed, FormSize text) {
        return FormRect{std::max(0, designed.left - shift), designed.top,
                        std::max(designed.width, text.width),
                        std::max(designed.height, text.height)};
    };
    return {place(kLabel1Rect, label1Text), place(kLabel2Rect, label2Text)};
}

int FormPresenter::clampedToInt(std::uint64_t n)
{
    return static_cast<int>(std::min<std::uint64_t>(n, std::numeric_limits<int>::max()));
}
