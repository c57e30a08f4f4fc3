/*
 * Runs one job at a time, a conversion, a database opening or a packing, on a std::thread. The job
 * reports back through the handlers on that thread. startThread() first joins the previous thread,
 * then clears the shared stop flag and sets busy. busy stays set until the job and its final
 * handler have returned. Conversion and opening requests point at stopRequested, so stop() reaches
 * the engine. Conversions go through RunForwarder, which thins the progress calls, collects every
 * warning and adds each game's name to its warnings.
 */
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
    // Holds the controller's `progress` by reference; the forwarder lives only inside run(), so
    // the member outlives it.
    explicit RunForwarder(const RunController::ProgressHandler &progress)
        : handler(progress)
    {
    }

    void Progress(std::uint64_t done, std::uint64_t total) override
    {
        const Clock::time_point now = Clock::now();
        // Every call with done 0 or done == total passes. Any other call passes only when 40 ms
        // have elapsed since the last one forwarded: one 10 ms later is dropped.
        if (done != 0 && done != total && now - last < RunController::kProgressInterval)
            return;
        last = now;
        if (handler)
            handler(done, total);
    }

    // Every warning is kept, with no limit.
    void Warning(const std::string &warning) override { warnings.push_back(warning); }

    // "game 'ABCD' (id 00002a1f): ..." becomes
    // "game 'ABCD' (id 00002a1f, 'Sample Game'): ...".
    void FileStored(const tarn2lumora::GameSummary &game, tarn2lumora::Placement,
                    const std::string &) override
    {
        const std::string label = "game '" + game.CodeText() + "' (id " + game.IdText() + ")";
        // Only warnings that arrived since the previous stored file are checked. Those that do not
        // begin with the label are left as they are and are never named later.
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
                             PackedHandler onPacked, OpenedHandler onOpened)
    : launcher(systemLauncher), progress(std::move(onProgress)), finished(std::move(onFinished)),
      packed(std::move(onPacked)), opened(std::move(onOpened))
{
}

RunController::~RunController()
{
    stop();
    wait();
}

void RunController::startThread(std::function<void()> work,
                                const std::function<void(const std::string &)> &failed)
{
    // Blocks if the previous job has not ended, hence the precondition in the header.
    wait();
    // A stop() called while no job ran must not end the new one.
    stopRequested.store(false);
    // Set before the thread exists, so running() is already true when start returns; the thread
    // clears it after its handler returns.
    busy.store(true);
    try {
        thread = std::thread([this, work = std::move(work)] {
            work();
            busy.store(false);
        });
    } catch (const std::system_error &error) {
        failed(error.what());
        busy.store(false);
    }
}

void RunController::start(tarn2lumora::ConversionRequest request)
{
    // With a null database, run() reads the input itself through RunConversion.
    start(std::move(request), nullptr, {});
}

void RunController::start(tarn2lumora::ConversionRequest request,
                          std::shared_ptr<const tarn2lumora::OpenedDatabase> database,
                          std::vector<bool> chosen)
{
    request.stop = &stopRequested;
    startThread(
        [this, request = std::move(request), database = std::move(database),
         chosen = std::move(chosen)] { run(request, database.get(), chosen); },
        [this](const std::string &reason) {
            tarn2lumora::ConversionResult result;
            result.error =
                tarn2lumora::Status::Error("cannot start a thread for the run: " + reason);
            if (finished)
                finished(std::move(result));
        });
}

void RunController::startPacking(tarn2lumora::PackingRequest request)
{
    startThread(
        [this, request = std::move(request)] {
            // A packing request gets no stop flag, so stop() does not reach it.
            tarn2lumora::PackingResult result = tarn2lumora::RunPacking(request, launcher);
            if (packed)
                packed(std::move(result));
        },
        [this](const std::string &reason) {
            tarn2lumora::PackingResult result;
            result.error =
                tarn2lumora::Status::Error("cannot start a thread for the packing: " + reason);
            if (packed)
                packed(std::move(result));
        });
}

void RunController::startOpening(tarn2lumora::ConversionRequest request)
{
    request.stop = &stopRequested;
    startThread(
        [this, request = std::move(request)] {
            std::unique_ptr<tarn2lumora::OpenedDatabase> database;
            const tarn2lumora::Status status =
                tarn2lumora::OpenedDatabase::Open(request, launcher, &database);
            if (opened)
                opened(std::move(database), status);
        },
        [this](const std::string &reason) {
            if (opened)
                opened(nullptr, tarn2lumora::Status::Error(
                                    "cannot start a thread to read the database: " + reason));
        });
}

void RunController::stop()
{
    // Only sets the flag; the job checks it, and a job that has already ended ignores it.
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

void RunController::run(const tarn2lumora::ConversionRequest &request,
                        const tarn2lumora::OpenedDatabase *database,
                        const std::vector<bool> &chosen)
{
    RunForwarder forwarder(progress);
    // The forwarder keeps the warnings, named: the result keeps none of
    // its own.
    tarn2lumora::ConversionRequest run = request;
    // SIZE_MAX asks for every warning. The engine is told to keep none, and the forwarder's named
    // list fills result.warnings instead. Any other limit leaves the engine's own warnings in
    // place, and the forwarder's list is discarded.
    const bool keepAll = run.warnings_kept == SIZE_MAX;
    if (keepAll)
        run.warnings_kept = 0;
    tarn2lumora::ConversionResult result = database != nullptr
        ? database->Convert(run, chosen, &forwarder)
        : tarn2lumora::RunConversion(run, launcher, &forwarder);
    if (keepAll)
        result.warnings = std::move(forwarder.warnings);
    // Called last, on this thread; busy is cleared only after it returns.
    if (finished)
        finished(std::move(result));
}
