// Conversions that meet real faults of the disk and the input: an output
// folder that goes away, an input that is shorter than its measured size,
// inputs and output names that are not regular files. Each must end the run
// with an error that names the file (or go on where nothing is lost), leave
// no partly written file and leave every existing .cht as it was. The faults
// are made by the operating system, not by file permissions: the tests run
// as root. Faults that end the program itself are in tests/cli.
#include <fcntl.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/run/pipeline.h"
#include "engine/store/folder_store.h"
#include "tarn2lumora/conversion.h"
#include "tarn2lumora/process.h"
#include "tests/support/database_builder.h"
#include "tests/support/output_folder_fixture.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::DatabaseBuilder;
using testing::ListDir;
using testing::ReadFileText;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// A hang in the run ends the child with SIGALRM instead of the test suite.
constexpr unsigned kChildSeconds = 10;

// What a run in a child process reported, or how the child ended.
struct ChildRun {
  bool exited = false;
  int signal = 0;
  bool ok = false;
  int games_written = 0;
  std::string error;
};

// Runs `run` in a forked child after `prepare`, so that limits and signal
// dispositions set there stay in the child, and collects its result.
ChildRun RunInChild(const std::function<void()>& prepare,
                    const std::function<ConversionResult()>& run) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(kChildSeconds);
    prepare();
    const ConversionResult result = run();
    const std::string report = std::string(result.ok() ? "1" : "0") + " " +
                               std::to_string(result.games_written()) + " " +
                               result.error.message();
    const ssize_t written = write(fds[1], report.data(), report.size());
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string report;
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);

  ChildRun child;
  child.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  child.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (child.exited && report.size() >= 2) {
    child.ok = report[0] == '1';
    const std::size_t space = report.find(' ', 2);
    child.games_written = std::stoi(report.substr(2, space - 2));
    if (space != std::string::npos) child.error = report.substr(space + 1);
  }
  return child;
}

class FaultsTest : public testing::OutputFolderFixture {
 protected:
  ConversionResult Run(const std::string& input_path) {
    ConversionRequest request;
    request.input_path = input_path;
    request.output_folder = out_dir();
    request.startup_dir = temp_.path().string();
    const auto launcher = MakeSystemLauncher();
    return RunConversion(request, *launcher);
  }
  ConversionResult Run() { return Run(input()); }


  // A small first game and a second one whose file is some 24 KB.
  static DatabaseBuilder SmallThenLarge() {
    DatabaseBuilder db;
    db.Game("AAAA", 1, "small").Cheat("a", {1});
    db.Game("BBBB", 2, "large").Cheat("b", std::vector<std::uint32_t>(2000, 0xFFFFFFFF));
    return db;
  }
};

// Stores into a real folder and, after the first file, makes the folder go
// away in the way the row says.
class VanishingFolderStore : public CheatFileStore {
 public:
  VanishingFolderStore(std::unique_ptr<FolderStore> folder, std::function<void()> vanish)
      : folder_(std::move(folder)), vanish_(std::move(vanish)) {}

  Status StoreNew(const std::string& name, std::string_view bytes,
                  bool* taken) override {
    Status status = folder_->StoreNew(name, bytes, taken);
    if (++stores_ == 1) vanish_();
    return status;
  }
  Status StoreReplacing(const std::string& name, std::string_view bytes) override {
    Status status = folder_->StoreReplacing(name, bytes);
    if (++stores_ == 1) vanish_();
    return status;
  }
  Status StoreMovingAside(const std::string& name, const std::string& backup,
                          std::string_view bytes, bool* moved) override {
    Status status = folder_->StoreMovingAside(name, backup, bytes, moved);
    if (++stores_ == 1) vanish_();
    return status;
  }
  std::string PathOf(const std::string& name) const override {
    return folder_->PathOf(name);
  }

 private:
  std::unique_ptr<FolderStore> folder_;
  std::function<void()> vanish_;
  int stores_ = 0;
};

// The run writes into the folder it opened, wherever that folder goes: a
// folder removed or replaced ends the run at the next game, and nothing is
// written into what now stands at its old path; a folder moved takes the
// rest of the files with it.
TEST_F(FaultsTest, OutputFolderThatGoesAwayMidRunIsNeverWrittenBesides) {
  const std::string moved = temp_.Join("moved");
  struct Case {
    const char* name;
    std::function<void()> vanish;
    bool ends_run;
  } cases[] = {
      {"removed", [&] { fs::remove_all(out_dir()); }, true},
      {"replaced by a file",
       [&] {
         fs::remove_all(out_dir());
         WriteFileBytes(out_dir(), {'x'});
       },
       true},
      {"replaced by another folder",
       [&] {
         fs::rename(out_dir(), moved);
         fs::create_directory(out_dir());
       },
       false},
      {"moved", [&] { fs::rename(out_dir(), moved); }, false},
  };
  const auto db = DatabaseBuilder()
                      .Game("AAAA", 1, "a").Game("BBBB", 2, "b").Game("CCCC", 3, "c")
                      .Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_dir());
    fs::remove_all(moved);
    fs::create_directory(out_dir());
    WriteFileBytes(out("CCCC_00000003.cht"), {'k', 'e', 'p', 't'});

    std::unique_ptr<FolderStore> folder;
    ASSERT_TRUE(FolderStore::Open(out_dir(), &folder).ok());
    VanishingFolderStore store(std::move(folder), c.vanish);
    // One writer, so that the game after the first is stored after the
    // folder went away.
    PipelineOptions one_writer;
    one_writer.writers = 1;
    const ConversionResult result = ConvertDatabase(db, store, nullptr, one_writer);
    if (c.ends_run) {
      EXPECT_FALSE(result.ok());
      EXPECT_THAT(result.error.message(), HasSubstr(out("BBBB_00000002.cht") + "'"));
      EXPECT_EQ(result.games_written(), 1u);
    } else {
      EXPECT_TRUE(result.ok()) << result.error.message();
      EXPECT_THAT(ListDir(moved),
                  ElementsAre("AAAA_00000001.cht", "BBBB_00000002.cht",
                              "CCCC_00000003.cht", "CCCC_00000003.cht.bak"));
      EXPECT_EQ(ReadFileText(moved + "/CCCC_00000003.cht"), "kept");
    }
    if (fs::is_directory(out_dir())) {
      EXPECT_THAT(ListDir(out_dir()), IsEmpty()) << "written into another folder";
    }
  }
}

// A file of sysfs reports a size of one page but holds only its short text:
// read whole, it yields fewer bytes than were measured.
std::string FindFileShorterThanItsSize() {
  for (const char* path : {"/sys/class/net/lo/address", "/sys/kernel/profiling",
                           "/sys/kernel/mm/transparent_hugepage/enabled",
                           "/sys/power/state"}) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    const std::uintmax_t size = fs::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if (!ec && in.is_open() && text.size() < size) return path;
  }
  return {};
}

TEST_F(FaultsTest, InputShorterThanItsMeasuredSizeEndsTheRunBeforeAnythingIsWritten) {
  const std::string path = FindFileShorterThanItsSize();
  if (path.empty()) GTEST_SKIP() << "no file here reports more bytes than it holds";
  const ConversionResult result = Run(path);
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error.message(), HasSubstr("cannot read '" + path + "'"));
  EXPECT_THAT(result.error.message(), HasSubstr("shrank from " +
                                                std::to_string(fs::file_size(path))));
  EXPECT_THAT(ListDir(out_dir()), IsEmpty());
}

// fanotify holds the engine's read of the input until the test has cut the
// file, so the file truly shrinks between being measured and being read, at
// the same moment on every run. Needs the permission events of fanotify and
// the right to use them (root); skipped where either is missing.
TEST_F(FaultsTest, InputThatShrinksBetweenMeasuringAndReadingEndsTheRun) {
  DatabaseBuilder db;
  for (std::uint32_t i = 0; i < 200; ++i) db.Game("GAME", i, "game").Cheat("c", {i, i});
  WriteDatabase(db);
  const auto measured = fs::file_size(input());
  constexpr std::uintmax_t kCutTo = 0x400;

  const int fan = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
  if (fan < 0) GTEST_SKIP() << "fanotify: " << std::strerror(errno);
  if (fanotify_mark(fan, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, input().c_str()) != 0) {
    const int error = errno;
    close(fan);
    GTEST_SKIP() << "fanotify permission events: " << std::strerror(error);
  }

  std::atomic<bool> done = false;
  ConversionResult result;
  std::thread run([&] {
    result = Run();
    done = true;
  });
  // Allows every read of the input; before the first, cuts the file.
  bool cut = false;
  while (!done) {
    pollfd waiting = {fan, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    alignas(fanotify_event_metadata) char buffer[4096];
    const ssize_t length = read(fan, buffer, sizeof buffer);
    auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
    for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
      if (event->mask & FAN_ACCESS_PERM) {
        if (!cut) cut = truncate(input().c_str(), kCutTo) == 0;
        const fanotify_response allow = {event->fd, FAN_ALLOW};
        EXPECT_EQ(write(fan, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
      }
      if (event->fd >= 0) close(event->fd);
    }
  }
  run.join();
  close(fan);

  ASSERT_TRUE(cut) << "the read was never held";
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error.message(),
              HasSubstr("it shrank from " + std::to_string(measured) + " to " +
                        std::to_string(kCutTo) + " bytes"));
  EXPECT_THAT(result.error.message(), HasSubstr(input()));
  EXPECT_THAT(ListDir(out_dir()), IsEmpty());
}

// Opening some of these blocks (a named pipe without a writer) or never
// ends reading (a device); the run must refuse them before it opens them.
TEST_F(FaultsTest, InputThatIsNotARegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = temp_.Join("pipe.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, temp_.Join("link to pipe.dat"));
  const std::string socket_path = temp_.Join("socket.dat");
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    const char* name;
    std::string input;
  } cases[] = {
      {"named pipe without a writer", fifo},
      {"link to a named pipe", temp_.Join("link to pipe.dat")},
      {"endless device", "/dev/zero"},
      {"socket", socket_path},
  };
  for (const Case& c : cases) {
    const ChildRun child = RunInChild([] {}, [&] { return Run(c.input); });
    ASSERT_TRUE(child.exited) << c.name << ": signal " << child.signal;
    EXPECT_FALSE(child.ok) << c.name;
    EXPECT_THAT(child.error, HasSubstr(c.input + "': not a regular file")) << c.name;
    EXPECT_THAT(ListDir(out_dir()), IsEmpty()) << c.name;
  }
  close(sock);
}

// A named pipe where the .bak file goes would hold a run that opened it
// until some reader came; the run replaces it instead, and leaves the .cht
// alone.
TEST_F(FaultsTest, NamedPipeInPlaceOfTheBakFileIsReplacedWithoutWaiting) {
  WriteDatabase(SmallThenLarge());
  ASSERT_TRUE(Run().ok());
  const std::string kept = ReadFileText(out("AAAA_00000001.cht"));
  ASSERT_EQ(mkfifo(out("AAAA_00000001.cht.bak").c_str(), 0600), 0);

  const ChildRun child = RunInChild([] {}, [this] { return Run(); });
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_TRUE(child.ok) << child.error;
  // The pipe is no file that holds the game's file: it is replaced. The
  // other game's .cht holds its file, and no .bak is there: left as it is.
  EXPECT_EQ(child.games_written, 1);
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("AAAA_00000001.cht", "AAAA_00000001.cht.bak",
                                              "BBBB_00000002.cht"));
  EXPECT_TRUE(fs::is_regular_file(out("AAAA_00000001.cht.bak")));
  EXPECT_EQ(ReadFileText(out("AAAA_00000001.cht")), kept);
}

}  // namespace
}  // namespace tarn2lumora
