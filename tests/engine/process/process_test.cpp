/*
 * Runs real programs through the launcher from MakeSystemLauncher, mostly /bin/sh with a -c
 * script, and checks the ProcessOutcome it returns: kind, exit status, signal, succeeded(), the
 * Describe() text and last_message. Scripts write what they observe into files under a
 * ScopedTempDir, and each test reads those files back after Launch returns. The tests cover
 * argument passing, working directories, failures to start and the capture of output. They also
 * cover process groups, stopping by flag and by EndRunningProgram, the signal state a new program
 * starts with, and CurrentExecutablePath.
 */
#include "tarn2lumora/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_helpers.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using testing::Ended;
using testing::ReadFileText;
using testing::ScopedCurrentDir;
using testing::ScopedTempDir;
using testing::WaitUntil;

using Kind = ProcessOutcome::Kind;

// Writes the script text and gives the owner read, write and execute permission only, so the file
// can be launched directly through its #! line.
void WriteScript(const fs::path& path, const std::string& body) {
  testing::WriteFileBytes(path,
                          std::vector<std::uint8_t>(body.begin(), body.end()));
  fs::permissions(path, fs::perms::owner_all);
}

// A shell that sends itself a signal with kill $$ ends by that signal, so the outcome is kSignaled
// with signal 15 or 9 and exit code 0. Only exit status 0 counts as success.
TEST(ProcessLauncherTest, ReportsHowTheProgramEnded) {
  const struct {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    Kind kind;
    int exit_code;
    int signal;
    bool succeeded;
    const char* description;
  } cases[] = {
      {"exit 0", "/bin/sh", {"-c", "exit 0"}, Kind::kExited, 0, 0, true,
       "exited with status 0"},
      {"exit 1", "/bin/sh", {"-c", "exit 1"}, Kind::kExited, 1, 0, false,
       "exited with status 1"},
      {"exit 255", "/bin/sh", {"-c", "exit 255"}, Kind::kExited, 255, 0, false,
       "exited with status 255"},
      {"terminated", "/bin/sh", {"-c", "kill -TERM $$"}, Kind::kSignaled, 0, 15,
       false, "was ended by signal 15"},
      {"killed", "/bin/sh", {"-c", "kill -KILL $$"}, Kind::kSignaled, 0, 9,
       false, "was ended by signal 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto launcher = MakeSystemLauncher();
    const ProcessOutcome outcome = launcher->Launch(c.program, c.args, "", nullptr);
    EXPECT_EQ(outcome.kind, c.kind) << outcome.Describe();
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.signal, c.signal);
    EXPECT_EQ(outcome.succeeded(), c.succeeded);
    EXPECT_EQ(outcome.Describe(), c.description);
  }
}

// Shell metacharacters, quotes, an empty string, a trailing backslash and a newline all come back
// byte for byte. That holds only if the launcher hands the argument vector to the program itself,
// with no shell to reparse it.
TEST(ProcessLauncherTest, ArgumentsArriveUnchangedWithoutAShell) {
  ScopedTempDir dir;
  const std::vector<std::string> passed = {
      "plain", "with space", "", "\"quoted\"", "'single'", "*", "$HOME",
      "a;b", "back\\slash\\", "line\nbreak", "-d"};
  // With sh -c, the word after the script becomes $0, so "sh" here keeps every passed argument in
  // "$@". printf wraps each one in brackets, so the empty argument shows as [].
  std::vector<std::string> args = {
      "-c", "printf '[%s]\\n' \"$@\" > args.txt", "sh"};
  args.insert(args.end(), passed.begin(), passed.end());

  const auto launcher = MakeSystemLauncher();
  const ProcessOutcome outcome =
      launcher->Launch("/bin/sh", args, dir.path().string(), nullptr);
  ASSERT_TRUE(outcome.succeeded()) << outcome.Describe();

  std::string expected;
  for (const std::string& arg : passed) expected += "[" + arg + "]\n";
  EXPECT_EQ(ReadFileText(dir.path() / "args.txt"), expected);
}

// The folder name holds a blank, and pwd -P prints the physical path. It is therefore compared
// with fs::canonical, which also resolves symbolic links anywhere in the temporary folder's path.
TEST(ProcessLauncherTest, RunsInTheGivenWorkingDirectory) {
  ScopedTempDir dir;
  const fs::path work = dir.path() / "work dir";
  fs::create_directory(work);
  const auto launcher = MakeSystemLauncher();
  const ProcessOutcome outcome = launcher->Launch(
      "/bin/sh", {"-c", "pwd -P > where.txt"}, work.string(), nullptr);
  ASSERT_TRUE(outcome.succeeded()) << outcome.Describe();
  EXPECT_EQ(ReadFileText(work / "where.txt"),
            fs::canonical(work).string() + "\n");
}

TEST(ProcessLauncherTest, EmptyWorkingDirectoryKeepsTheCallersDirectory) {
  ScopedTempDir dir;
  // The empty working directory below leaves the program in this process's current directory,
  // which ScopedCurrentDir sets to the temporary folder for this test.
  ScopedCurrentDir current(dir.path());
  const auto launcher = MakeSystemLauncher();
  const ProcessOutcome outcome =
      launcher->Launch("/bin/sh", {"-c", "pwd -P > where.txt"}, "", nullptr);
  ASSERT_TRUE(outcome.succeeded()) << outcome.Describe();
  EXPECT_EQ(ReadFileText(dir.path() / "where.txt"),
            fs::canonical(dir.path()).string() + "\n");
}

// bin/tool exists only under the caller's directory, not under work. The launch therefore succeeds
// only if the relative program path is resolved against the caller's directory rather than the
// working directory. The script then shows where it ran by making "ran" in work.
TEST(ProcessLauncherTest, RelativeProgramIsTakenFromTheCallersDirectory) {
  ScopedTempDir dir;
  fs::create_directory(dir.path() / "bin");
  fs::create_directory(dir.path() / "work");
  WriteScript(dir.path() / "bin" / "tool", "#!/bin/sh\n: > ran\n");
  ScopedCurrentDir current(dir.path());

  const auto launcher = MakeSystemLauncher();
  const ProcessOutcome outcome =
      launcher->Launch("bin/tool", {}, (dir.path() / "work").string(), nullptr);
  ASSERT_TRUE(outcome.succeeded()) << outcome.Describe();
  EXPECT_TRUE(fs::exists(dir.path() / "work" / "ran"));
}

TEST(ProcessLauncherTest, ProgramThatCannotBeStartedIsReported) {
  ScopedTempDir dir;
  // A file that begins with #! but lacks execute permission cannot be run; a folder as program
  // gives Permission denied too.
  testing::WriteFileBytes(dir.path() / "not-executable", {'#', '!'});
  fs::permissions(dir.path() / "not-executable",
                  fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir.path() / "folder");
  const struct {
    const char* name;
    std::string program;
    std::string working_dir;
    std::vector<std::string> error_parts;
  } cases[] = {
      {"missing program", dir.Join("no-such-program"), "",
       {"No such file or directory"}},
      {"not executable", dir.Join("not-executable"), "",
       {"Permission denied"}},
      {"a folder", dir.Join("folder"), "", {"Permission denied"}},
      {"missing working directory", "/bin/sh", dir.Join("no-such-folder"),
       {"working directory '" + dir.Join("no-such-folder") + "'",
        "No such file or directory"}},
      {"working directory is a file", "/bin/sh", dir.Join("not-executable"),
       {"working directory '" + dir.Join("not-executable") + "'",
        "Not a directory"}},
  };
  // error_parts are substrings, since the rest of each message comes from the system. Describe()
  // must be exactly the fixed prefix followed by error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto launcher = MakeSystemLauncher();
    const ProcessOutcome outcome =
        launcher->Launch(c.program, {"-c", "exit 0"}, c.working_dir, nullptr);
    EXPECT_EQ(outcome.kind, Kind::kNotStarted);
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.Describe(), "cannot be started: " + outcome.error);
    for (const std::string& part : c.error_parts) {
      EXPECT_NE(outcome.error.find(part), std::string::npos) << outcome.error;
    }
  }
}

// Sends what this process writes to `fd` into a file for as long as it
// lives.
class ScopedRedirect {
 public:
  // Keeps a duplicate of fd in saved_, points fd at the file (truncated, or created with mode
  // 0600), and closes the extra descriptor. The destructor puts the saved descriptor back in place
  // and closes the duplicate.
  ScopedRedirect(int fd, const fs::path& path)
      : fd_(fd), saved_(::dup(fd)) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, fd);
    ::close(file);
  }
  ~ScopedRedirect() {
    ::dup2(saved_, fd_);
    ::close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

// The program writes two lines to stderr, then to-stdout to stdout. last_message is that last
// line, whichever stream carried it. Both redirected files must stay empty, so the launcher has to
// capture the program's output rather than let it reach this process's own stdout or stderr.
TEST(ProcessLauncherTest, OutputIsKeptNotShownAndItsLastLineIsTheMessage) {
  ScopedTempDir dir;
  ProcessOutcome outcome;
  {
    // These redirections end with this block, before any expectation below can print to the real
    // stdout or stderr.
    ScopedRedirect out(STDOUT_FILENO, dir.path() / "out.txt");
    ScopedRedirect err(STDERR_FILENO, dir.path() / "err.txt");
    const auto launcher = MakeSystemLauncher();
    outcome = launcher->Launch(
        "/bin/sh",
        {"-c", "echo first >&2; printf 'the reason\\n' >&2; echo to-stdout; exit 3"},
        "", nullptr);
  }
  EXPECT_EQ(outcome.kind, Kind::kExited);
  EXPECT_EQ(outcome.last_message, "to-stdout") << "its standard output counts too";
  EXPECT_EQ(ReadFileText(dir.path() / "out.txt"), "")
      << "nothing of the program may land in a listing";
  EXPECT_EQ(ReadFileText(dir.path() / "err.txt"), "")
      << "the caller shows the program's words once, in its own message";
}

// The program's end ends the wait, whatever holds its output: a process it
// left behind in its group, holding the pipe, would otherwise keep the run
// waiting for as long as it lives; one that closed its output early is
// waited for all the same. What it wrote before it ended is its message,
// and what it left in its group is ended.
TEST(ProcessLauncherTest, TheProgramsEndNotItsOutputsEndsTheWait) {
  // In the second case the loop writes later without end, so the last line read is either the
  // reason or later depending on timing; a null last_message accepts either one. The third case
  // closes both streams, sleeps, and still must have its exit status 4 reported.
  const struct {
    const char* name;
    const char* script;
    const char* last_message;
    int exit_code;
  } cases[] = {
      {"leaves a process holding its output",
       "sleep 600 & echo $! > child.pid\necho 'the reason' >&2\nexit 2\n",
       "the reason", 2},
      {"leaves a process that writes on",
       "(while :; do echo later >&2; done) & echo $! > child.pid\n"
       "echo 'the reason' >&2\nexit 5\n",
       nullptr, 5},
      {"closes its output early and runs on",
       "echo 'the reason' >&2\nexec 1>&- 2>&-\nsleep 1\n"
       "sleep 600 & echo $! > child.pid\nexit 4\n",
       "the reason", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteScript(dir.path() / "helper", std::string("#!/bin/sh\n") + c.script);
    const auto launcher = MakeSystemLauncher();
    const ProcessOutcome outcome = launcher->Launch(
        (dir.path() / "helper").string(), {}, dir.path().string(), nullptr);
    EXPECT_EQ(outcome.kind, Kind::kExited) << outcome.Describe();
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    if (c.last_message != nullptr) {
      EXPECT_EQ(outcome.last_message, c.last_message);
    } else {
      EXPECT_TRUE(outcome.last_message == "the reason" ||
                  outcome.last_message == "later")
          << outcome.last_message;
    }
    // child.pid holds the pid of the background process the script left running, which must end
    // soon after Launch returns.
    const pid_t child = static_cast<pid_t>(
        std::stol(ReadFileText(dir.path() / "child.pid")));
    WaitUntil([&] { return Ended(child); });
    EXPECT_TRUE(Ended(child)) << "what the program left in its group runs on";
  }
}

// The program's words reach a message, and a terminal: its control bytes
// come escaped, as a listing shows a name; a backslash, a Windows path's
// separator, stays.
TEST(ProcessLauncherTest, ControlBytesOfItsLastLineAreEscaped) {
  const auto launcher = MakeSystemLauncher();
  // printf first prints a line "first", then a line with ESC, "]0;title", BEL, "C:\x", a tab,
  // "end" and DEL. Only the second line becomes last_message, read as \x1b, \x07, \x09 and \x7f
  // for those bytes. The literal's four backslashes reach printf as two and come out as one, and
  // that backslash is kept unescaped.
  const ProcessOutcome outcome = launcher->Launch(
      "/bin/sh",
      {"-c", "printf 'first\\n\\033]0;title\\007C:\\\\x\\tend\\177\\n'; exit 1"},
      "", nullptr);
  EXPECT_EQ(outcome.last_message, "\\x1b]0;title\\x07C:\\x\\x09end\\x7f");
}

TEST(ProcessLauncherTest, ProgramRunsInAProcessGroupOfItsOwn) {
  ScopedTempDir dir;
  const auto launcher = MakeSystemLauncher();
  // Field 5 of /proc/<pid>/stat is the process group, so the shell reports its own group, which
  // must differ from this test's group.
  const ProcessOutcome outcome = launcher->Launch(
      "/bin/sh", {"-c", "cut -d' ' -f5 /proc/$$/stat > group.txt"},
      dir.path().string(), nullptr);
  ASSERT_TRUE(outcome.succeeded()) << outcome.Describe();
  const std::string group = ReadFileText(dir.path() / "group.txt");
  EXPECT_NE(std::stol(group), static_cast<long>(::getpgrp()));
}

TEST(ProcessLauncherTest, StopEndsTheProgramAndWhatItStarted) {
  ScopedTempDir dir;
  const fs::path pid_file = dir.path() / "child.pid";
  std::atomic<bool> stop{false};
  // The shell's redirection creates child.pid before echo writes into it. The thread therefore
  // waits for a non-empty file, meaning the pid is there, before it sets the stop flag that Launch
  // watches.
  std::thread stopper([&] {
    WaitUntil([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; });
    stop = true;
  });
  const auto launcher = MakeSystemLauncher();
  const ProcessOutcome outcome = launcher->Launch(
      "/bin/sh", {"-c", "sleep 600 & echo $! > child.pid; wait"},
      dir.path().string(), &stop);
  stopper.join();
  EXPECT_EQ(outcome.kind, Kind::kStopped) << outcome.Describe();
  EXPECT_EQ(outcome.Describe(), "was stopped");
  const pid_t child = static_cast<pid_t>(std::stol(ReadFileText(pid_file)));
  WaitUntil([&] { return Ended(child); });
  EXPECT_TRUE(Ended(child)) << "the program's own child is left running";
}

TEST(ProcessLauncherTest, EndRunningProgramEndsAHangingProgram) {
  ScopedTempDir dir;
  const fs::path started = dir.path() / "started";
  // The file started is made before exec, so once it exists the sleep is running as the program
  // itself, not as a child of the shell. EndRunningProgram, called from this other thread, must
  // then end it with SIGTERM.
  std::thread ender([&] {
    WaitUntil([&] { return fs::exists(started); });
    EndRunningProgram();
  });
  const auto launcher = MakeSystemLauncher();
  const ProcessOutcome outcome = launcher->Launch(
      "/bin/sh", {"-c", ": > started; exec sleep 600"}, dir.path().string(),
      nullptr);
  ender.join();
  EXPECT_EQ(outcome.kind, Kind::kSignaled) << outcome.Describe();
  EXPECT_EQ(outcome.signal, SIGTERM);
}

TEST(ProcessLauncherTest, ProgramThatCannotBeWaitedForIsNotCalledUnstarted) {
  // With SIGCHLD ignored the system reaps the child itself.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved {};
  ::sigaction(SIGCHLD, &ignore, &saved);
  // The program starts but its wait fails, so the kind is kNotWaited rather than kNotStarted. The
  // old SIGCHLD disposition is restored before the expectations run.
  const auto launcher = MakeSystemLauncher();
  const ProcessOutcome outcome =
      launcher->Launch("/bin/sh", {"-c", "exit 0"}, "", nullptr);
  ::sigaction(SIGCHLD, &saved, nullptr);
  EXPECT_EQ(outcome.kind, Kind::kNotWaited) << outcome.Describe();
  EXPECT_FALSE(outcome.succeeded());
  EXPECT_EQ(outcome.Describe(),
            "was started but cannot be waited for: " + outcome.error);
}

// The program starts as from a shell, whatever this process ignores or
// blocks: the signals a front-end ignores or handles, and SIGCHLD (which a
// parent may have left ignored), at their default action, none blocked. An
// ignored signal of no concern to the front-ends stays ignored, as across
// any exec. The program is grep, reading its own status.
TEST(ProcessLauncherTest, ProgramStartsWithTheSignalsAShellWouldGiveIt) {
  // SIGINT, SIGPIPE and SIGCHLD must come back to their default action in the program. SIGUSR1, of
  // no concern to the front-ends, must stay ignored. SIGUSR2 is blocked here to show that the
  // program's mask comes out empty.
  const int ignored[] = {SIGINT, SIGPIPE, SIGCHLD, SIGUSR1};
  struct sigaction saved[std::size(ignored)] = {};
  for (std::size_t i = 0; i < std::size(ignored); ++i) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(ignored[i], &ignore, &saved[i]);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigset_t saved_mask;
  ::pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask);
  // The field's hex mask, from the line the program printed.
  const auto mask = [&](const std::string& field) {
    const std::string line =
        MakeSystemLauncher()
            ->Launch("/bin/grep", {"^" + field + ":", "/proc/self/status"}, "", nullptr)
            .last_message;
    // The tab after the field's name comes escaped, as every control byte.
    const std::string name = field + ":\\x09";
    // Parses the hex digits after the escaped tab. For example, "SigBlk:\x09" followed by sixteen
    // zeros gives 0. A line without the expected prefix gives all ones, which fails the
    // expectations below.
    return line.rfind(name, 0) == 0
               ? std::stoull(line.substr(name.size()), nullptr, 16)
               : ~0ULL;
  };
  // Each call starts a fresh grep, and both reads happen before the dispositions and mask are
  // restored, so both see the state set above.
  const unsigned long long ignored_in_program = mask("SigIgn");
  const unsigned long long blocked_in_program = mask("SigBlk");
  ::pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  for (std::size_t i = 0; i < std::size(ignored); ++i) {
    ::sigaction(ignored[i], &saved[i], nullptr);
  }

  // In /proc status masks, signal n is bit n-1; SIGINT, signal 2, is 0x2.
  const auto bit = [](int sig) { return 1ULL << (sig - 1); };
  for (const int sig : {SIGINT, SIGPIPE, SIGCHLD}) {
    EXPECT_EQ(ignored_in_program & bit(sig), 0u) << strsignal(sig);
  }
  EXPECT_NE(ignored_in_program & bit(SIGUSR1), 0u);
  EXPECT_EQ(blocked_in_program, 0u);
}

// The running test binary's path must be absolute, name a regular file, and end in the test
// program's own file name.
TEST(CurrentExecutablePathTest, NamesThisTestProgram) {
  const fs::path path = CurrentExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.is_absolute()) << path;
  EXPECT_TRUE(fs::is_regular_file(path)) << path;
  EXPECT_EQ(path.filename(), "engine_process_process_test");
}

}  // namespace
}  // namespace tarn2lumora
