#include "runcontroller.h"

#include <cstdint>
#include <exception>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Hands the run's progress on, no more often than the window can use it,
// and keeps every warning, naming each game by its name too: a game's
// warnings come before its file is stored, which tells the name.
class RunForwarder : public tarn2lumora::RunObserver
{
public:
    explicit RunForwarder(const RunController::ProgressHandler &progress)
        : handler(progress)
    {
    }

    void Progress(std::uint64_t done, std::uint64_t total) override
    {
        const Clock::time_point now = Clock::now();
        if (done != 0 && done != total && now - last < RunController::kProgressInterval)
            return;
        last = now;
        if (handler)
            handler(done, total);
    }

    void Warning(const std::string &warning) override { warnings.push_back(warning); }

    // "game 'ABCD' (id 00002a1f): ..." becomes
    // "game 'ABCD' (id 00002a1f, 'Sample Game'): ...".
    void FileStored(const tarn2lumora::GameSummary &game, tarn2lumora::Placement,
                    const std::string &) override
    {
        const std::string label = "game '" + game.CodeText() + "' (id " + game.IdText() + ")";
        for (std::size_t i = unnamed; i < warnings.size(); ++i) {
            if (warnings[i].compare(0, label.size(), label) == 0)
                warnings[i].insert(label.size() - 1, ", '" + game.name + "'");
        }
        unnamed = warnings.size();
    }

    std::vector<std::string> warnings;

private:
    using Clock = std::chrono::steady_clock;
    const RunController::ProgressHandler &handler;
    Clock::time_point last;
    // The warnings from here on may still be named.
    std::size_t unnamed = 0;
};

}  // namespace

RunController::RunController(tarn2lumora::ProcessLauncher &systemLauncher,
                             ProgressHandler onProgress, FinishedHandler onFinished,
                             PackedHandler onPacked)
    : launcher(systemLauncher), progress(std::move(onProgress)), finished(std::move(onFinished)),
      packed(std::move(onPacked))
{
}

RunController::~RunController()
{
    stop();
    wait();
}

void RunController::start(tarn2lumora::ConversionRequest request)
{
    wait();
    stopRequested.store(false);
    request.stop = &stopRequested;
    busy.store(true);
    try {
        thread = std::thread([this, request = std::move(request)] { run(request); });
    } catch (const std::system_error &error) {
        tarn2lumora::ConversionResult result;
        result.error = tarn2lumora::Status::Error(
            std::string("cannot start a thread for the run: ") + error.what());
        if (finished)
            finished(std::move(result));
        busy.store(false);
    }
}

void RunController::startPacking(tarn2lumora::PackingRequest request)
{
    wait();
    busy.store(true);
    try {
        thread = std::thread([this, request = std::move(request)] {
            tarn2lumora::PackingResult result = tarn2lumora::RunPacking(request, launcher);
            if (packed)
                packed(std::move(result));
            busy.store(false);
        });
    } catch (const std::system_error &error) {
        tarn2lumora::PackingResult result;
        result.error = tarn2lumora::Status::Error(
            std::string("cannot start a thread for the packing: ") + error.what());
        if (packed)
            packed(std::move(result));
        busy.store(false);
    }
}

void RunController::stop()
{
    stopRequested.store(true);
}

void RunController::wait()
{
    if (thread.joinable())
        thread.join();
}

bool RunController::running() const
{
    return busy.load();
}

void RunController::run(const tarn2lumora::ConversionRequest &request)
{
    RunForwarder forwarder(progress);
    // The forwarder keeps the warnings, named: the result keeps none of
    // its own.
    tarn2lumora::ConversionRequest run = request;
    const bool keepAll = run.warnings_kept == SIZE_MAX;
    if (keepAll)
        run.warnings_kept = 0;
    tarn2lumora::ConversionResult result = tarn2lumora::RunConversion(run, launcher, &forwarder);
    if (keepAll)
        result.warnings = std::move(forwarder.warnings);
    if (finished)
        finished(std::move(result));
    busy.store(false);
}
