// Runs a conversion on a thread of its own, so that the window that
// started it stays responsive, and tells the window how the run goes
// through two handlers. Toolkit-free: the Qt window forwards the calls to
// its own thread with queued invocations, the Win32 window with
// PostMessage.
//
//   RunController runs(*launcher, onProgress, onFinished);
//   runs.start(conversionRequest(input, output, startupDir));
//   ...
//   runs.stop();  // Esc: the run stops before its next game
//
// The controller keeps no file. A request that keeps every warning
// (warnings_kept of SIZE_MAX) gets them in its result with each game named
// by its code, identifier and name; otherwise the result keeps the first
// warnings and counts, as the engine gives them.
#ifndef TARN2LUMORA_UI_RUNCONTROLLER_H_
#define TARN2LUMORA_UI_RUNCONTROLLER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tarn2lumora/conversion.h"
#include "tarn2lumora/games.h"
#include "tarn2lumora/packing.h"
#include "tarn2lumora/process.h"

class RunController
{
public:
    // `done` of `total` games are behind the run.
    using ProgressHandler = std::function<void(std::uint64_t done, std::uint64_t total)>;
    // The run ended with `result`.
    using FinishedHandler = std::function<void(tarn2lumora::ConversionResult result)>;
    // A packing ended with `result`.
    using PackedHandler = std::function<void(tarn2lumora::PackingResult result)>;
    // A database was opened for its games list: `database`, or null and
    // why not in `status` (a stop is Status::IsStopped).
    using OpenedHandler = std::function<void(
        std::shared_ptr<const tarn2lumora::OpenedDatabase> database, tarn2lumora::Status status)>;

    // A window redrawn more often gains nothing, and each call is one more
    // message in its queue: a million games would be a million messages.
    static constexpr std::chrono::milliseconds kProgressInterval{40};

    // The handlers are called on the run's thread, one at a time, never
    // after `finished`; they must not call start(), wait() or the
    // destructor. `progress` comes when the run has counted its games
    // (done 0), then at most once per kProgressInterval, and at the last
    // game; it does not come when the run ends before counting. `finished`
    // comes once per start(), last. `launcher` must outlive the controller.
    // `packed` comes once per startPacking(), on the run's thread, as
    // `finished` does for a conversion.
    // `opened` comes once per startOpening(), on the run's thread, as
    // `finished` does for a conversion.
    RunController(tarn2lumora::ProcessLauncher &launcher, ProgressHandler progress,
                  FinishedHandler finished, PackedHandler packed = nullptr,
                  OpenedHandler opened = nullptr);
    // Stops a run that goes on and waits for its thread (see stop()).
    ~RunController();

    RunController(const RunController &) = delete;
    RunController &operator=(const RunController &) = delete;

    // Starts converting `request` on a new thread; its stop field is
    // replaced by the controller's own. Waits first for the thread of the
    // run before, which ends right after its `finished`. When no thread can
    // be started, `finished` is called on the caller's thread with that
    // error. REQUIRES: the run before, if any, has called `finished` or is
    // about to.
    void start(tarn2lumora::ConversionRequest request);
    // As start(), but converts the games of `database` that `chosen` flags
    // (tarn2lumora::OpenedDatabase::Convert), from the bytes in memory:
    // the database is not read again.
    void start(tarn2lumora::ConversionRequest request,
               std::shared_ptr<const tarn2lumora::OpenedDatabase> database,
               std::vector<bool> chosen);

    // Opens request.input_path for its games list on a new thread
    // (tarn2lumora::OpenedDatabase::Open), as start() converts: stop() ends
    // a running deciphering program and the listing.
    void startOpening(tarn2lumora::ConversionRequest request);

    // Packs `request` on a new thread, as start() converts: packing cannot
    // be stopped (it writes its database whole or not at all, and takes
    // no longer than reading the files).
    void startPacking(tarn2lumora::PackingRequest request);

    // Asks the run to stop, from any thread, and returns at once: a
    // running deciphering program is ended, and the run stops before its
    // next game. The files written stay whole; `finished` then comes with
    // result.stopped() true. Does nothing when no run goes on.
    void stop();

    // Returns when the run's thread has ended, at once when there is none.
    void wait();

    // From start() until `finished` has returned.
    bool running() const;

private:
    void run(const tarn2lumora::ConversionRequest &request,
             const tarn2lumora::OpenedDatabase *database, const std::vector<bool> &chosen);
    // Runs `work` on a new thread, or calls `failed` with the reason when
    // none can be started.
    void startThread(std::function<void()> work,
                     const std::function<void(const std::string &)> &failed);

    tarn2lumora::ProcessLauncher &launcher;
    ProgressHandler progress;
    FinishedHandler finished;
    PackedHandler packed;
    OpenedHandler opened;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> busy{false};
    std::thread thread;
};

#endif  // TARN2LUMORA_UI_RUNCONTROLLER_H_
