// The converter as a user's shell runs it, meeting what ends or limits a
// run from outside: SIGKILL at any moment, Ctrl+C, SIGTERM and SIGKILL
// while the deciphering program runs, a file size limit, a full standard
// output or one whose reader has gone, and names in the database made to
// forge a listing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/output_folder_fixture.h"
#include "tests/support/process_helpers.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::DatabaseBuilder;
using testing::Ended;
using testing::ListDir;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::ReadFileText;
using testing::ReadFolder;
using testing::RunProgram;
using testing::ScopedTempDir;
using testing::StartedProgram;
using testing::WaitUntil;
using testing::WriteFileBytes;
using testing::WriteScript;

using CliFaultsTest = testing::OutputFolderFixture;

// Many games with repeated codes, so that .cht and .bak files both come,
// and files of some size, so that a kill often lands inside a write.
std::vector<std::uint8_t> BigDatabase() {
  DatabaseBuilder db;
  for (std::uint32_t i = 0; i < 2500; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "G%03u", i % 1000 / 10 + 100);
    db.Game(code, i % 4500, "game " + std::to_string(i))
        .Folder("f", 2)
        .Cheat("a", std::vector<std::uint32_t>(40 + i % 200, i))
        .Cheat("b", {i});
  }
  // Its first game again, last: it replaces a .bak of an earlier run.
  db.Game("G100", 0, "again").Cheat("c", {1});
  return db.Build();
}

// A temporary name of the store's: ".tarn2lumora-...tmp".
bool IsTemporaryName(const std::string& name) {
  return name.starts_with(".tarn2lumora-") && name.ends_with(".tmp");
}

TEST_F(CliFaultsTest, KillAtAnyMomentLeavesEachFileWholeOrAbsent) {
  WriteFileBytes(input(), BigDatabase());
  // Files of an earlier run: a kill must leave each of them or its whole
  // replacement.
  const std::string earlier = "earlier content\r\n";
  WriteFileBytes(out_dir() + "/G100_00000000.cht.bak",
                 std::vector<std::uint8_t>(earlier.begin(), earlier.end()));
  const fs::path reference = temp_.path() / "reference";
  fs::create_directory(reference);
  fs::copy(out_dir(), reference);
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun full =
      RunProgram(TARN2LUMORA_CLI_PATH, {input(), reference.string()}, temp_.path());
  ASSERT_EQ(full.exit_code, 0) << full.err;
  const auto full_time = std::chrono::steady_clock::now() - start;
  const auto expected = ReadFolder(reference);

  std::mt19937 random(20261213);
  int killed_midway = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path out = temp_.path() / ("out" + std::to_string(attempt));
    fs::create_directory(out);
    WriteFileBytes(out / "G100_00000000.cht.bak",
                   std::vector<std::uint8_t>(earlier.begin(), earlier.end()));
    StartedProgram run(TARN2LUMORA_CLI_PATH, {input(), out.string()},
                       temp_.path());
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(
        full_time * std::uniform_real_distribution<>(0.05, 0.95)(random));
    std::this_thread::sleep_for(delay);
    ::kill(run.pid(), SIGKILL);
    const ProgramRun ended = run.Wait();
    if (ended.signal == SIGKILL) ++killed_midway;

    bool temporary_left = false;
    for (const auto& [name, content] : ReadFolder(out)) {
      SCOPED_TRACE(name);
      // SIGKILL gives no time to remove a temporary name that is named at
      // that moment (the folder's probe at its opening, a file being put in
      // place): the next run into the folder removes it.
      if (IsTemporaryName(name)) {
        temporary_left = true;
        continue;
      }
      const auto want = expected.find(name);
      ASSERT_NE(want, expected.end()) << "a name the full run does not leave";
      if (content != want->second) {
        EXPECT_EQ(name, "G100_00000000.cht.bak");
        EXPECT_EQ(content, earlier) << "neither the earlier file nor the new";
      }
    }
    if (temporary_left) {
      const ProgramRun next = RunProgram(TARN2LUMORA_CLI_PATH, {input(), out.string()},
                                         temp_.path());
      ASSERT_EQ(next.exit_code, 0) << next.err;
      for (const auto& [name, content] : ReadFolder(out)) {
        EXPECT_FALSE(IsTemporaryName(name)) << name << " outlived the next run";
      }
    }
  }
  EXPECT_GT(killed_midway, 0) << "no kill landed during a run";
}

TEST_F(CliFaultsTest, FileSizeLimitEndsTheRunWithAnErrorAndNoPartialFile) {
  constexpr long kLimit = 4096;
  struct Case {
    const char* name;
    bool earlier_run;
    const char* failed_file;
    std::vector<std::string> files_after;
  } cases[] = {
      {"into an empty folder", false, "BBBB_00000002.cht", {"AAAA_00000001.cht"}},
      {"over an earlier run",
       true,
       "BBBB_00000002.cht.bak",
       {"AAAA_00000001.cht", "AAAA_00000001.cht.bak", "BBBB_00000002.cht"}},
  };
  DatabaseBuilder db;
  db.Game("AAAA", 1, "small").Cheat("a", {1});
  db.Game("BBBB", 2, "large").Cheat("b", std::vector<std::uint32_t>(2000, 0xFFFFFFFF));
  WriteFileBytes(input(), db.Build());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_dir());
    fs::create_directory(out_dir());
    std::string kept;
    if (c.earlier_run) {
      ASSERT_EQ(RunProgram(TARN2LUMORA_CLI_PATH, {input(), out_dir()}, temp_.path()).exit_code, 0);
      // Files of an earlier database: each differs from the new one.
      for (const char* name : {"/AAAA_00000001.cht", "/BBBB_00000002.cht"}) {
        const std::string earlier = ReadFileText(out_dir() + name) + "; earlier\r\n";
        WriteFileBytes(out_dir() + name, std::vector<std::uint8_t>(earlier.begin(), earlier.end()));
      }
      kept = ReadFileText(out_dir() + "/BBBB_00000002.cht");
      ASSERT_GT(kept.size(), static_cast<std::size_t>(kLimit));
    }
    ProgramOptions options;
    options.file_size_limit = kLimit;
    const ProgramRun run = StartedProgram(TARN2LUMORA_CLI_PATH,
                                          {input(), out_dir()}, temp_.path(),
                                          options)
                               .Wait();
    EXPECT_EQ(run.signal, 0) << "the limit's signal ended the program";
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("cannot write '" + out_dir() + "/" + c.failed_file + "'"));
    EXPECT_THAT(run.err, HasSubstr(std::strerror(EFBIG)));
    EXPECT_THAT(ListDir(out_dir()), ::testing::ElementsAreArray(c.files_after));
    if (c.earlier_run) {
      EXPECT_EQ(ReadFileText(out_dir() + "/BBBB_00000002.cht"), kept);
    }
  }
}

// Ctrl+C (SIGINT), SIGTERM or SIGHUP while the deciphering program hangs
// ends the converter, and the program with it; so does SIGKILL, which the
// converter never sees.
TEST_F(CliFaultsTest, InterruptOrKillEndsAHangingDecipheringProgramToo) {
  WriteFileBytes(input(), DatabaseBuilder().Game("ABCD", 1, "g").EncipheredFlag(1).Build());
  const std::string hanging = WriteScript(
      temp_.path() / "hanging", "echo $$ > \"" + temp_.Join("pid") + "\"; exec sleep 600");
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(temp_.Join("pid"));
    StartedProgram run(TARN2LUMORA_CLI_PATH,
                       {"--decipher-program", hanging, input(), out_dir()},
                       temp_.path());
    WaitUntil([&] { return fs::exists(temp_.Join("pid")) && fs::file_size(temp_.Join("pid")) > 0; });
    ASSERT_TRUE(fs::exists(temp_.Join("pid")));
    const pid_t program = static_cast<pid_t>(std::stol(ReadFileText(temp_.Join("pid"))));
    ::kill(run.pid(), sig);
    const ProgramRun ended = run.Wait();
    EXPECT_EQ(ended.signal, sig);
    WaitUntil([&] { return Ended(program); });
    EXPECT_TRUE(Ended(program)) << "the deciphering program is left running";
    EXPECT_THAT(ListDir(out_dir()), IsEmpty());
  }
}

// SIGKILL of the converter while tarncrypt writes the deciphered copy: the
// converter cannot pass anything on, yet tarncrypt ends too, by SIGTERM,
// and removes its temporary file. fanotify holds tarncrypt's open of that
// file while the converter is killed, so the kill lands mid-write on every
// run. Needs fanotify's permission events and the right to use them (root).
TEST_F(CliFaultsTest, KilledConverterTakesTarncryptAndItsTemporaryFileWithIt) {
  const fs::path db_dir = temp_.path() / "db";
  fs::create_directory(db_dir);
  WriteFileBytes(temp_.Join("plain.dat"), DatabaseBuilder().Game("ABCD", 1, "g").Build());
  ASSERT_EQ(RunProgram(TARNCRYPT_PATH, {"-e", "plain.dat", "db/in.dat"}, temp_.path()).exit_code, 0);
  const int fan = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
  if (fan < 0) GTEST_SKIP() << "fanotify: " << std::strerror(errno);
  if (::fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                      db_dir.c_str()) != 0) {
    const int error = errno;
    ::close(fan);
    GTEST_SKIP() << "fanotify permission events: " << std::strerror(error);
  }

  StartedProgram converter(TARN2LUMORA_CLI_PATH,
                           {"--decipher-program", TARNCRYPT_PATH, (db_dir / "in.dat").string(), out_dir()},
                           temp_.path());
  // Lets every open in the folder go on but the temporary file's, which is
  // held until the converter is dead.
  pid_t tarncrypt = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (tarncrypt == 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd waiting = {fan, POLLIN, 0};
    if (::poll(&waiting, 1, 10) <= 0) continue;
    alignas(fanotify_event_metadata) char buffer[4096];
    const ssize_t length = ::read(fan, buffer, sizeof buffer);
    auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
    for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
      if (event->fd < 0) continue;
      const std::string opened =
          fs::read_symlink("/proc/self/fd/" + std::to_string(event->fd)).filename().string();
      if (tarncrypt == 0 && opened.rfind("in.dat.out.tarncrypt-", 0) == 0) {
        tarncrypt = event->pid;
        ::kill(converter.pid(), SIGKILL);
        EXPECT_EQ(converter.Wait().signal, SIGKILL);
      }
      const fanotify_response allow = {event->fd, FAN_ALLOW};
      EXPECT_EQ(::write(fan, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
      ::close(event->fd);
    }
  }
  ::close(fan);  // before the checks below look into the folder
  ASSERT_NE(tarncrypt, 0) << "tarncrypt never wrote its temporary file";

  WaitUntil([&] { return Ended(tarncrypt); });
  EXPECT_TRUE(Ended(tarncrypt)) << "tarncrypt is left running";
  EXPECT_THAT(ListDir(db_dir), ElementsAre("in.dat"))
      << "tarncrypt finished its copy, or left its temporary file";
}

TEST_F(CliFaultsTest, ListingShowsEachGameOnOneLineWithControlBytesEscaped) {
  WriteFileBytes(input(),
                 DatabaseBuilder()
                     .Game("ABCD", 1, "Zelda\nEVIL\t00000002\t0\tforged")
                     .Game("EFGH", 2, "\x1b]0;title\x07\x1b[31mred\r")
                     .Game("IJKL", 3, "back\\slash \xc3\xa9t\xc3\xa9")
                     .Build());
  const ProgramRun run = RunProgram(TARN2LUMORA_CLI_PATH, {"--list", input()}, temp_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "ABCD\t00000001\t0\tZelda\\x0aEVIL\\x0900000002\\x090\\x09forged\n"
            "EFGH\t00000002\t0\t\\x1b]0;title\\x07\\x1b[31mred\\x0d\n"
            "IJKL\t00000003\t0\tback\\x5cslash \xc3\xa9t\xc3\xa9\n");
}

TEST_F(CliFaultsTest, ListingOfAnEncipheredDatabaseHoldsNothingOfTheProgram) {
  const auto plain = DatabaseBuilder().Game("ABCD", 1, "g").Build();
  WriteFileBytes(temp_.Join("plain.dat"), plain);
  ASSERT_EQ(RunProgram(TARNCRYPT_PATH, {"-e", "plain.dat", "cheats.dat"}, temp_.path()).exit_code, 0);
  const std::string noisy = WriteScript(
      temp_.path() / "noisy", "echo noise on stdout; exec '" + std::string(TARNCRYPT_PATH) + "' \"$@\"");
  const ProgramRun run = RunProgram(
      TARN2LUMORA_CLI_PATH, {"--list", "--decipher-program", noisy, input()}, temp_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "ABCD\t00000001\t0\tg\n");
  EXPECT_EQ(run.err, "") << "the program's words are kept for an error, never shown";
}

// Whatever standard output was to receive, a full device makes the run a
// failure that says so.
TEST_F(CliFaultsTest, OutputIntoAFullDeviceIsAnError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  WriteFileBytes(input(), DatabaseBuilder().Game("ABCD", 1, "g").Build());
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"listing", {"--list", input()}, "cannot write the listing to standard output"},
      {"JSON listing", {"--list", "--json", input()},
       "cannot write the listing to standard output"},
      {"summary", {input(), out_dir()}, "cannot write the summary to standard output"},
      {"help", {"--help"}, "cannot write to standard output"},
      {"version", {"--version"}, "cannot write to standard output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramOptions options;
    options.stdout_path = "/dev/full";
    const ProgramRun run =
        StartedProgram(TARN2LUMORA_CLI_PATH, c.args, temp_.path(), options).Wait();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "tarn2lumora: " + c.message + ": " + std::strerror(ENOSPC) + "\n");
  }
}

// A listing read through a pipe whose reader stops early (`| head -1`)
// ends at the first line that finds no reader, quietly and by SIGPIPE, as a
// shell expects. Every game has a warning, and the warnings tell how far
// the listing went: the pipe, full at a few thousand lines, holds the
// listing back until the test has read the first line and closed it.
TEST_F(CliFaultsTest, ListingIntoAPipeClosedAfterTheFirstLineEndsBySigpipe) {
  constexpr int kGames = 20000;
  DatabaseBuilder db;
  for (int i = 0; i < kGames; ++i) {
    db.Game("GAME", static_cast<std::uint32_t>(i), "game " + std::to_string(i))
        .RawItem(0x20000000, "odd");
  }
  WriteFileBytes(input(), db.Build());
  const std::string out_pipe = temp_.Join("stdout.pipe");
  ASSERT_EQ(::mkfifo(out_pipe.c_str(), 0600), 0);
  for (const char* format : {"text", "json"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> args = {"--list", input()};
    if (std::string(format) == "json") args.insert(args.begin(), "--json");
    ProgramOptions options;
    options.stdout_path = out_pipe;
    StartedProgram run(TARN2LUMORA_CLI_PATH, args, temp_.path(), options);
    const int out = ::open(out_pipe.c_str(), O_RDONLY | O_CLOEXEC);  // waits for the program
    ASSERT_GE(out, 0);
    std::string first;
    for (char c = 0; c != '\n';) {
      pollfd ready = {out, POLLIN, 0};
      ASSERT_EQ(::poll(&ready, 1, 30000), 1) << "no first line";
      ASSERT_EQ(::read(out, &c, 1), 1);
      first += c;
    }
    EXPECT_THAT(first, HasSubstr("00000000")) << first;
    ::close(out);
    const ProgramRun ended = run.Wait();

    EXPECT_EQ(ended.signal, SIGPIPE) << "exit code " << ended.exit_code;
    EXPECT_THAT(ended.err, Not(HasSubstr("cannot write")));
    const auto warned = std::count(ended.err.begin(), ended.err.end(), '\n');
    EXPECT_GT(warned, 0);
    EXPECT_LT(warned, kGames / 2) << "the listing went on after its reader left";
  }
}

TEST_F(CliFaultsTest, DecipheredCopyThatIsStillEncipheredIsWarnedAbout) {
  WriteFileBytes(input(), DatabaseBuilder().Game("ABCD", 1, "g").EncipheredFlag(7).Build());
  const std::string copying = WriteScript(temp_.path() / "copying", "cp \"$2\" \"$3\"");
  const ProgramRun run = RunProgram(
      TARN2LUMORA_CLI_PATH, {"--decipher-program", copying, input(), out_dir()}, temp_.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("warning: the deciphered copy '" + input() +
                                 ".out' still has its enciphered flag set"));
  EXPECT_THAT(run.out, HasSubstr("1 warning"));
}

TEST_F(CliFaultsTest, LinkAtTheBakNameIsReplacedNotWrittenThrough) {
  WriteFileBytes(input(), DatabaseBuilder().Game("ABCD", 1, "new").Build());
  WriteFileBytes(out_dir() + "/ABCD_00000001.cht", {'m', 'i', 'n', 'e'});
  const fs::path victim = temp_.path() / "victim";
  WriteFileBytes(victim, {'s', 'a', 'f', 'e'});
  fs::create_symlink(victim, out_dir() + "/ABCD_00000001.cht.bak");
  const fs::path dangling_target = temp_.path() / "created through a link";
  WriteFileBytes(input(), DatabaseBuilder().Game("ABCD", 1, "new").Game("EFGH", 2, "n").Build());
  WriteFileBytes(out_dir() + "/EFGH_00000002.cht", {'m', 'i', 'n', 'e'});
  fs::create_symlink(dangling_target, out_dir() + "/EFGH_00000002.cht.bak");

  const ProgramRun run = RunProgram(TARN2LUMORA_CLI_PATH, {input(), out_dir()}, temp_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFileText(victim), "safe");
  EXPECT_FALSE(fs::exists(dangling_target));
  EXPECT_EQ(ReadFileText(out_dir() + "/ABCD_00000001.cht"), "mine");
  EXPECT_FALSE(fs::is_symlink(out_dir() + "/ABCD_00000001.cht.bak"));
  EXPECT_THAT(ReadFileText(out_dir() + "/ABCD_00000001.cht.bak"), HasSubstr("Name=new\r\n"));
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("ABCD_00000001.cht", "ABCD_00000001.cht.bak",
                                              "EFGH_00000002.cht", "EFGH_00000002.cht.bak"));
}

}  // namespace
}  // namespace tarn2lumora
