#include "ui/runcontroller.h"

#include <exception>
#include <string>
#include <system_error>
#include <utility>

namespace {

// Hands the run's progress on, no more often than the window can use it.
class ProgressForwarder : public tarn2lumora::RunObserver
{
public:
    explicit ProgressForwarder(const RunController::ProgressHandler &progress)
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

private:
    using Clock = std::chrono::steady_clock;
    const RunController::ProgressHandler &handler;
    Clock::time_point last;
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
    ProgressForwarder forwarder(progress);
    tarn2lumora::ConversionResult result = tarn2lumora::RunConversion(request, launcher, &forwarder);
    if (finished)
        finished(std::move(result));
    busy.store(false);
}
