// The run off the window's thread: real databases converted into real
// folders, stopped midway, with a real deciphering program where one is
// needed.
#include "ui/runcontroller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarn2lumora/process.h"
#include "tests/support/database_builder.h"
#include "tests/support/mounted_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/fixtures.h"
#include "ui/formlogic.h"

namespace {

namespace fs = std::filesystem;
using tarn2lumora::ConversionResult;
using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::ListDir;
using tarn2lumora::testing::ManyGameDatabase;
using tarn2lumora::testing::ReadFolder;
using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A stop that never comes (a hung handler, say) fails the test instead of
// hanging it.
constexpr auto kPatience = std::chrono::seconds(120);

constexpr std::uint32_t kManyGames = 20000;

struct ProgressCall
{
    std::uint64_t done;
    std::uint64_t total;
    std::thread::id thread;
};

// A controller whose handlers record what they hear. `onProgress`, when
// set, runs on the run's thread after each progress call is recorded.
class RecordingRun
{
public:
    explicit RecordingRun(std::function<void(RunController &, std::uint64_t)> alsoOnProgress = {})
        : launcher(tarn2lumora::MakeSystemLauncher()),
          onProgress(std::move(alsoOnProgress)),
          controller(std::make_unique<RunController>(
              *launcher,
              [this](std::uint64_t done, std::uint64_t total) {
                  {
                      std::lock_guard lock(mutex);
                      progress.push_back({done, total, std::this_thread::get_id()});
                  }
                  if (this->onProgress)
                      this->onProgress(*controller, done);
              },
              [this](ConversionResult result) {
                  finishedThread = std::this_thread::get_id();
                  ++finishedCalls;
                  finished.set_value(std::move(result));
              }))
    {
    }

    // The result, once the run has finished; an error result when it did
    // not finish in time.
    ConversionResult result()
    {
        std::future<ConversionResult> future = finished.get_future();
        if (future.wait_for(kPatience) != std::future_status::ready) {
            ADD_FAILURE() << "the run did not finish";
            controller->stop();
            return future.get();
        }
        return future.get();
    }

    std::vector<ProgressCall> progressCalls()
    {
        std::lock_guard lock(mutex);
        return progress;
    }

    std::unique_ptr<tarn2lumora::ProcessLauncher> launcher;
    std::function<void(RunController &, std::uint64_t)> onProgress;
    std::mutex mutex;
    std::vector<ProgressCall> progress;
    std::promise<ConversionResult> finished;
    std::thread::id finishedThread;
    int finishedCalls = 0;
    std::unique_ptr<RunController> controller;
};

class RunControllerTest : public ::testing::Test
{
protected:
    std::string path(const std::string &name) const { return temp.Join(name); }

    // Converts `database` into a fresh folder `name` on this thread, as the
    // reference that a stopped run is compared with.
    std::map<std::string, std::string> fullRun(const std::string &name)
    {
        fs::create_directory(path(name));
        const auto launcher = tarn2lumora::MakeSystemLauncher();
        const ConversionResult result = tarn2lumora::RunConversion(
            conversionRequest(path("in.dat"), path(name), ""), *launcher);
        EXPECT_TRUE(result.ok()) << result.error.message();
        return ReadFolder(path(name));
    }

    ScopedTempDir temp;
};

TEST_F(RunControllerTest, RunsOffTheCallersThreadAndReportsProgressThenTheResult)
{
    WriteFileBytes(path("in.dat"), ManyGameDatabase(kManyGames));
    fs::create_directory(path("out"));
    RecordingRun run;

    const auto started = std::chrono::steady_clock::now();
    run.controller->start(conversionRequest(path("in.dat"), path("out"), ""));
    EXPECT_TRUE(run.controller->running());
    const ConversionResult result = run.result();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    run.controller->wait();

    ASSERT_TRUE(result.ok()) << result.error.message();
    EXPECT_FALSE(result.stopped());
    EXPECT_EQ(result.games_written(), kManyGames);
    EXPECT_EQ(ListDir(path("out")).size(), kManyGames);
    EXPECT_FALSE(run.controller->running());
    EXPECT_EQ(run.finishedCalls, 1);
    EXPECT_NE(run.finishedThread, std::this_thread::get_id());

    const std::vector<ProgressCall> calls = run.progressCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().done, 0u);
    EXPECT_EQ(calls.back().done, kManyGames);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].total, kManyGames);
        EXPECT_EQ(calls[i].thread, run.finishedThread);
        if (i > 0) {
            EXPECT_GT(calls[i].done, calls[i - 1].done);
        }
    }
    // One call at the start, one at the end, and at most one per interval
    // between: a million games must not be a million messages.
    EXPECT_LE(calls.size(), 2 + std::size_t(elapsed / RunController::kProgressInterval));
}

TEST_F(RunControllerTest, StopEndsTheRunAfterTheCurrentGameAndTheFilesStayWhole)
{
    WriteFileBytes(path("in.dat"), ManyGameDatabase(kManyGames));
    const auto expected = fullRun("reference");
    fs::create_directory(path("out"));
    // Stopped from the first progress report after the start, as Esc would.
    RecordingRun run([](RunController &controller, std::uint64_t done) {
        if (done != 0)
            controller.stop();
    });

    run.controller->start(conversionRequest(path("in.dat"), path("out"), ""));
    const ConversionResult result = run.result();

    EXPECT_TRUE(result.stopped()) << result.error.message();
    EXPECT_GT(result.games_written(), 0u);
    EXPECT_LT(result.games_written(), kManyGames);
    const auto written = ReadFolder(path("out"));
    EXPECT_EQ(written.size(), result.games_written());
    for (const auto &[name, content] : written) {
        const auto want = expected.find(name);
        ASSERT_NE(want, expected.end()) << name << " is not a file of the full run";
        EXPECT_EQ(content, want->second) << name << " is not whole";
    }
}

// Esc on a folder without unnamed files (a network share, an SD card):
// the files being written under temporary names go with the run.
TEST_F(RunControllerTest, StopOnAShareLeavesNoTemporaryFile)
{
    std::string whyNot;
    const auto share = tarn2lumora::testing::MountedFolder::Mount(
        tarn2lumora::testing::FileSystem::kOddFolder, temp.path() / "share", {"--slow-writes"},
        &whyNot);
    if (share == nullptr)
        GTEST_SKIP() << whyNot;
    WriteFileBytes(path("in.dat"), ManyGameDatabase(400));
    RecordingRun run([](RunController &controller, std::uint64_t done) {
        if (done != 0)
            controller.stop();
    });

    run.controller->start(conversionRequest(path("in.dat"), share->path().string(), ""));
    const ConversionResult result = run.result();
    run.controller->wait();

    EXPECT_TRUE(result.stopped()) << result.error.message();
    EXPECT_GT(result.games_written(), 0u);
    const std::vector<std::string> left = ListDir(share->path());
    EXPECT_EQ(left.size(), result.games_written());
    for (const std::string &name : left)
        EXPECT_TRUE(name.ends_with(".cht")) << name;
}

TEST_F(RunControllerTest, DestroyingTheControllerStopsTheRunAndWaitsForIt)
{
    WriteFileBytes(path("in.dat"), ManyGameDatabase(kManyGames));
    fs::create_directory(path("out"));
    std::promise<void> progressed;
    RecordingRun run([&, once = false](RunController &, std::uint64_t done) mutable {
        if (done != 0 && !once) {
            once = true;
            progressed.set_value();
        }
    });

    run.controller->start(conversionRequest(path("in.dat"), path("out"), ""));
    ASSERT_EQ(progressed.get_future().wait_for(kPatience), std::future_status::ready);
    run.controller.reset();

    // The run had ended when the destructor returned: its result is there,
    // and no file appears after it.
    EXPECT_EQ(run.finishedCalls, 1);
    const ConversionResult result = run.result();
    EXPECT_TRUE(result.stopped()) << result.error.message();
    EXPECT_EQ(ListDir(path("out")).size(), result.games_written());
    EXPECT_LT(result.games_written(), kManyGames);
}

TEST_F(RunControllerTest, StopEndsAHangingDecipheringProgram)
{
#ifdef _WIN32
    GTEST_SKIP() << "the stand-in program is a shell script";
#else
    WriteFileBytes(path("in.dat"), DatabaseBuilder().Game("ABCD", 1, "g").EncipheredFlag(1).Build());
    fs::create_directory(path("out"));
    // Found in StartupDir, as the window finds it.
    fs::create_directory(path("programs"));
    tarn2lumora::testing::WriteHangingProgram(path("programs/tarncrypt"), path("pid"));
    RecordingRun run;

    run.controller->start(conversionRequest(path("in.dat"), path("out"), path("programs")));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!fs::exists(path("pid")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(path("pid"))) << "the deciphering program did not start";
    const pid_t program = std::stoi(tarn2lumora::testing::ReadFileText(path("pid")));
    run.controller->stop();
    const ConversionResult result = run.result();

    EXPECT_TRUE(result.stopped()) << result.error.message();
    EXPECT_EQ(result.games_written(), 0u);
    EXPECT_TRUE(tarn2lumora::testing::Ended(program)) << "the program is left running";
    EXPECT_THAT(ListDir(path("out")), IsEmpty());
#endif
}

TEST_F(RunControllerTest, RunTakesTheFieldsAsTheyStandAndRunsAgain)
{
    WriteFileBytes(path("in.dat"),
                   DatabaseBuilder().Game("ABCD", 0x2a1f, "Game").Cheat("c", {1}).Build());
    // A folder whose name begins with a blank (Windows drops trailing
    // ones): the field is not trimmed.
    fs::create_directory(path(" out"));
    fs::create_directory(path("out"));
    const std::string field = path(" out");

    // Each start gets a result of its own; the second finds the file
    // there holding what it would write, and leaves it.
    std::vector<ConversionResult> results;
    for (int run = 0; run < 2; ++run) {
        RecordingRun recording;
        recording.controller->start(conversionRequest(path("in.dat"), field, ""));
        results.push_back(recording.result());
    }

    ASSERT_TRUE(results[0].ok()) << results[0].error.message();
    EXPECT_EQ(results[0].written_cht, 1u);
    EXPECT_EQ(results[1].unchanged, 1u);
    EXPECT_THAT(ListDir(path(" out")), ElementsAre("ABCD_00002a1f.cht"));
    EXPECT_THAT(ListDir(path("out")), IsEmpty());
}

TEST_F(RunControllerTest, OneControllerRunsOneRunAfterAnother)
{
    WriteFileBytes(path("in.dat"), DatabaseBuilder().Game("ABCD", 1, "g").Cheat("c", {1}).Build());
    fs::create_directory(path("out"));
    auto launcher = tarn2lumora::MakeSystemLauncher();
    std::mutex mutex;
    std::vector<ConversionResult> results;
    std::promise<void> second;
    RunController controller(*launcher, {}, [&](ConversionResult result) {
        std::lock_guard lock(mutex);
        results.push_back(std::move(result));
        if (results.size() == 2)
            second.set_value();
    });

    controller.start(conversionRequest(path("in.dat"), path("out"), ""));
    // Stopped with no run going on: the next run is not stopped by it.
    controller.wait();
    controller.stop();
    controller.start(conversionRequest(path("in.dat"), path("out"), ""));
    ASSERT_EQ(second.get_future().wait_for(kPatience), std::future_status::ready);
    controller.wait();

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].written_cht, 1u);
    EXPECT_EQ(results[1].unchanged, 1u);
    EXPECT_FALSE(results[1].stopped());
}

}  // namespace
