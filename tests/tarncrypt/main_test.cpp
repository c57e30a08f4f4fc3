// End to end: the tarncrypt program built by the project, on real files,
// started as a user's shell starts it and ended by real signals.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"
#include "tools/tarncrypt/cipher.h"
#include "whole_file/temp_names_posix.h"

#if defined(__SANITIZE_ADDRESS__)
#define TARNCRYPT_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNCRYPT_TEST_UNDER_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::ListDir;
using tarn2lumora::testing::LoadU32Le;
using tarn2lumora::testing::ReadFileText;
using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;

// A run takes milliseconds; this leaves room for a sanitizer build on a busy
// machine, and turns a hang into a failure instead of a stuck test.
constexpr auto kPatience = std::chrono::seconds(30);

// An address-space limit that a sound run stays far below, so that a program
// reading without end fails fast instead of filling the machine. None under
// the address sanitizer, which reserves terabytes of address space at start.
#ifdef TARNCRYPT_TEST_UNDER_ASAN
constexpr long kSafetyMemoryLimit = -1;
#else
constexpr long kSafetyMemoryLimit = 1L << 30;
#endif

// Where the program's standard output goes.
enum class StandardOutput { kCaptured, kFullDevice, kClosedPipe };

struct RunOptions {
  long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, as a full disk does
  long memory_limit = -1;     // RLIMIT_AS in bytes
  StandardOutput out = StandardOutput::kCaptured;
};

// How a run of the program ended.
struct ToolRun {
  int exit_code = -1;  // -1 unless it exited by itself
  int signal = 0;      // the signal that ended it, or 0
  bool hung = false;   // still running after kPatience, then killed
  std::string out;
  std::string err;
};

// One run of the real tarncrypt, started as a user's shell starts a command:
// every signal at its default action and none blocked, whatever the test
// runner inherited. (RunProgram ignores SIGXFSZ under a size limit and waits
// without bound, and these tests need neither.)
class Tarncrypt {
 public:
  Tarncrypt(const std::vector<std::string>& args, const fs::path& cwd,
            const RunOptions& options = {}) {
    const std::string out_path = options.out == StandardOutput::kFullDevice
                                     ? "/dev/full"
                                     : capture_.Join("stdout");
    const std::string err_path = capture_.Join("stderr");
    out_captured_ = options.out == StandardOutput::kCaptured;
    std::vector<std::string> words = {TARNCRYPT_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int pipe_ends[2] = {-1, -1};
    if (options.out == StandardOutput::kClosedPipe && pipe(pipe_ends) != 0) {
      throw std::runtime_error("pipe failed");
    }

    pid_ = fork();
    if (pid_ == 0) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        signal(signal_number, SIG_DFL);  // fails harmlessly for KILL, STOP
      }
      int out = -1;
      if (options.out == StandardOutput::kClosedPipe) {
        close(pipe_ends[0]);  // the last reader: writes find none
        out = pipe_ends[1];
      } else {
        out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      }
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(125);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      const struct {
        int resource;
        long value;
      } limits[] = {{RLIMIT_FSIZE, options.file_size_limit},
                    {RLIMIT_AS, options.memory_limit}};
      for (const auto& limit : limits) {
        if (limit.value < 0) continue;
        const rlimit both = {static_cast<rlim_t>(limit.value),
                             static_cast<rlim_t>(limit.value)};
        if (setrlimit(limit.resource, &both) != 0) _exit(126);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (pipe_ends[0] >= 0) {
      close(pipe_ends[0]);
      close(pipe_ends[1]);
    }
    if (pid_ < 0) throw std::runtime_error("fork failed");
  }

  ~Tarncrypt() {
    if (ended_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Tarncrypt(const Tarncrypt&) = delete;
  Tarncrypt& operator=(const Tarncrypt&) = delete;

  pid_t pid() const { return pid_; }

  // How it ended, if it has; does not wait.
  std::optional<ToolRun> Poll() {
    int status = 0;
    if (ended_ || waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    ended_ = true;
    ToolRun run;
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    if (out_captured_) run.out = ReadFileText(capture_.Join("stdout"));
    run.err = ReadFileText(capture_.Join("stderr"));
    return run;
  }

  // Waits for the end; kills the program if it runs past kPatience.
  ToolRun Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::optional<ToolRun> run = Poll()) return *run;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid_, SIGKILL);
    ToolRun run = Poll().value_or(ToolRun{});
    while (!ended_) run = Poll().value_or(run);
    run.hung = true;
    return run;
  }

 private:
  ScopedTempDir capture_;
  bool out_captured_ = false;
  pid_t pid_ = -1;
  bool ended_ = false;
};

ToolRun RunTarncrypt(const std::vector<std::string>& args, const fs::path& cwd,
                     const RunOptions& options = {}) {
  return Tarncrypt(args, cwd, options).Wait();
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadFileText(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> SmallPlainDatabase() {
  return DatabaseBuilder().Game("ABCD", 1, "Game").Cheat("c", {1}).Build();
}

class TarncryptTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
};

TEST_F(TarncryptTest, EncipherThenDecipherGivesBackEachDatabase) {
  std::vector<std::uint8_t> odd_length =
      DatabaseBuilder().Game("ODDL", 3, "Odd").Cheat("c", {1}).Build();
  odd_length.push_back(0x42);  // trailing bytes outside any record
  const struct {
    const char* name;
    std::vector<std::uint8_t> plain;
  } cases[] = {
      {"no games", DatabaseBuilder().Build()},
      {"one game",
       DatabaseBuilder()
           .Game("ABCD", 0x2a1f, "Sample Game")
           .Folder("Items", 1)
           .Cheat("Max=HP", {0x02001234, 0x000003e7})
           .Build()},
      {"several games",
       DatabaseBuilder()
           .Game("AAAA", 1, "First")
           .Cheat("a", {1, 2, 3})
           .Game("BBBB", 2, "Second")
           .Folder("F", 0, "note")
           .Cheat("b", {})
           .Game("CCCC", 3, std::string(255, 'n'))
           .Build()},
      {"length not a multiple of four", odd_length},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Names with spaces reach the program as single arguments.
    const fs::path plain = dir_.path() / "plain db.dat";
    const fs::path enciphered = dir_.path() / "enciphered db.dat";
    const fs::path deciphered = dir_.path() / "deciphered db.dat";
    WriteFileBytes(plain, c.plain);

    ToolRun run =
        RunTarncrypt({"-e", plain.string(), enciphered.string()}, dir_.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::uint8_t> enciphered_bytes = ReadBytes(enciphered);
    ASSERT_EQ(enciphered_bytes.size(), c.plain.size());
    EXPECT_NE(LoadU32Le(enciphered_bytes, tarncrypt::kFlagOffset), 0u);
    EXPECT_NE(enciphered_bytes, c.plain);

    run = RunTarncrypt({"-d", enciphered.string(), deciphered.string()},
                       dir_.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(deciphered), c.plain);
  }
}

TEST_F(TarncryptTest, OutputMayReplaceTheInput) {
  const std::vector<std::uint8_t> plain =
      DatabaseBuilder().Game("SAME", 9, "Same file").Cheat("c", {7}).Build();
  WriteFileBytes(dir_.path() / "db.dat", plain);

  ToolRun run = RunTarncrypt({"-e", "db.dat", "db.dat"}, dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(ReadBytes(dir_.path() / "db.dat"), plain);
  run = RunTarncrypt({"-d", "db.dat", "db.dat"}, dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(dir_.path() / "db.dat"), plain);
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"db.dat"});
}

// A link at OUTPUT may point anywhere (another user may have planted it);
// the result replaces the link and nothing is written where it points.
TEST_F(TarncryptTest, LinkAtTheOutputIsReplacedNotWrittenThrough) {
  WriteFileBytes(dir_.path() / "plain.dat", SmallPlainDatabase());
  ASSERT_EQ(RunTarncrypt({"-e", "plain.dat", "expected.out"}, dir_.path())
                .exit_code,
            0);
  const std::string expected = ReadFileText(dir_.path() / "expected.out");
  WriteFileBytes(dir_.path() / "target", {'k', 'e', 'e', 'p'});
  ASSERT_EQ(mkfifo(dir_.Join("pipe").c_str(), 0600), 0);

  const struct {
    const char* name;
    const char* link_target;
  } cases[] = {
      {"link to a file", "target"},
      {"dangling link", "absent"},
      {"link to a named pipe", "pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = dir_.path() / "link.out";
    fs::remove(output);
    fs::create_symlink(c.link_target, output);
    const ToolRun run = RunTarncrypt({"-e", "plain.dat", "link.out"},
                                     dir_.path());
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
    EXPECT_EQ(ReadFileText(output), expected);
    EXPECT_EQ(ReadFileText(dir_.path() / "target"), "keep");
    EXPECT_FALSE(fs::exists(dir_.path() / "absent"));
  }
}

TEST_F(TarncryptTest, NamesThatLookLikeOptionsReachTheirFiles) {
  const std::vector<std::uint8_t> plain = SmallPlainDatabase();
  WriteFileBytes(dir_.path() / "-", plain);

  ToolRun run = RunTarncrypt({"-e", "--", "./-", "-e.dat"}, dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(ReadBytes(dir_.path() / "-e.dat"), plain);
  run = RunTarncrypt({"-d", "--", "-e.dat", "-d.dat"}, dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(dir_.path() / "-d.dat"), plain);
  EXPECT_EQ(ListDir(dir_.path()),
            (std::vector<std::string>{"-", "-d.dat", "-e.dat"}));
}

TEST_F(TarncryptTest, BadUsageIsOneLineAndExitStatusTwoAndWritesNothing) {
  WriteFileBytes(dir_.path() / "in.dat", SmallPlainDatabase());
  const std::string help = ". Run 'tarncrypt --help' for more.";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"no arguments", {}, "expected -d or -e, an input and an output" + help},
      {"mode only",
       {"-d"},
       "expected an input and an output, got 0 file names" + help},
      {"no output",
       {"-e", "in.dat"},
       "expected an input and an output, got 1 file name" + help},
      {"one argument too many",
       {"-d", "in.dat", "out.dat", "extra"},
       "expected an input and an output, got 3 file names" + help},
      {"unknown mode",
       {"-x", "in.dat", "out.dat"},
       "unknown option '-x'" + help},
      {"mode without dash", {"e", "in.dat", "out.dat"}, "expected -d or -e" + help},
      {"long option",
       {"--encipher", "in.dat", "out.dat"},
       "unknown option '--encipher'" + help},
      {"unknown option after the names",
       {"-d", "in.dat", "out.dat", "--verbose"},
       "unknown option '--verbose'" + help},
      {"both modes",
       {"-d", "-e", "in.dat", "out.dat"},
       "give one of -d and -e, not both" + help},
      {"help with more arguments",
       {"--help", "in.dat"},
       "'--help' takes no other arguments" + help},
      {"version with more arguments",
       {"-V", "-d"},
       "'--version' takes no other arguments" + help},
      {"dash as the input",
       {"-d", "-", "out.dat"},
       "'-' is not a file name; use ./- for a file named -"},
      {"dash as the output",
       {"-e", "in.dat", "-"},
       "'-' is not a file name; use ./- for a file named -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTarncrypt(c.args, dir_.path());
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "tarncrypt: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"in.dat"});
  }
}

TEST_F(TarncryptTest, HelpAndVersionGoToStandardOutput) {
  for (const char* option : {"-h", "--help"}) {
    SCOPED_TRACE(option);
    const ToolRun run = RunTarncrypt({option}, dir_.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("usage: tarncrypt -d INPUT OUTPUT"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("not security"), std::string::npos) << run.out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_EQ(run.err, "");
  }

  const ToolRun long_form = RunTarncrypt({"--version"}, dir_.path());
  EXPECT_EQ(long_form.exit_code, 0);
  EXPECT_EQ(long_form.out.rfind("tarncrypt ", 0), 0u) << long_form.out;
  EXPECT_EQ(long_form.out.find('\n'), long_form.out.size() - 1)
      << long_form.out;
  EXPECT_EQ(long_form.err, "");
  const ToolRun short_form = RunTarncrypt({"-V"}, dir_.path());
  EXPECT_EQ(short_form.exit_code, 0);
  EXPECT_EQ(short_form.out, long_form.out);
}

TEST_F(TarncryptTest, HelpThatCannotBeWrittenIsAFailure) {
  const struct {
    const char* name;
    StandardOutput out;
    const char* cause;
  } cases[] = {
      {"full device", StandardOutput::kFullDevice, "No space left on device"},
      {"pipe without a reader", StandardOutput::kClosedPipe, "Broken pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTarncrypt({"--help"}, dir_.path(), {.out = c.out});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, std::string("tarncrypt: cannot write to standard "
                                   "output: ") + c.cause + "\n");
  }
}

TEST_F(TarncryptTest, FailureNamesTheFileAndLeavesTheOutputAsItWas) {
  const std::vector<std::uint8_t> plain = SmallPlainDatabase();
  WriteFileBytes(dir_.path() / "plain.dat", plain);
  ASSERT_EQ(RunTarncrypt({"-e", "plain.dat", "enciphered.dat"}, dir_.path())
                .exit_code,
            0);
  WriteFileBytes(dir_.path() / "short.dat", std::vector<std::uint8_t>(0x10F));
  WriteFileBytes(dir_.path() / "earlier.out", {'o', 'l', 'd'});
  fs::create_directory(dir_.path() / "folder");
  const std::vector<std::string> before = ListDir(dir_.path());

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> message_parts;
    int exit_code;  // 3: the input is not in the form the command takes
  } cases[] = {
      {"missing input",
       {"-d", "missing.dat", "new.out"},
       {"cannot read 'missing.dat'", "No such file or directory"}, 1},
      {"deciphering a plain database",
       {"-d", "plain.dat", "earlier.out"},
       {"cannot decipher 'plain.dat'", "not enciphered"}, 3},
      {"enciphering twice",
       {"-e", "enciphered.dat", "earlier.out"},
       {"cannot encipher 'enciphered.dat'", "already enciphered"}, 3},
      {"input too short",
       {"-e", "short.dat", "new.out"},
       {"cannot encipher 'short.dat'", "too short"}, 3},
      {"output folder missing",
       {"-e", "plain.dat", "nowhere/new.out"},
       {"cannot write 'nowhere/new.out'", "No such file or directory"}, 1},
      {"output is a folder",
       {"-e", "plain.dat", "folder"},
       {"cannot write 'folder'"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTarncrypt(c.args, dir_.path());
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.err.rfind("tarncrypt: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    for (const std::string& part : c.message_parts) {
      EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    }
    EXPECT_EQ(ListDir(dir_.path()), before);
    EXPECT_TRUE(ListDir(dir_.path() / "folder").empty());
    EXPECT_EQ(ReadFileText(dir_.path() / "earlier.out"), "old");
  }
}

// OUTPUT names a file: a folder, a device or a named pipe there is never
// replaced by one (a link is: the link, not its target), and a name that
// is a folder's is refused as such, before anything is read.
TEST_F(TarncryptTest, OutputThatIsNoFileIsRefusedAndLeftAsItIs) {
  WriteFileBytes(dir_.path() / "plain.dat", SmallPlainDatabase());
  fs::create_directory(dir_.path() / "folder");
  ASSERT_EQ(mkfifo(dir_.Join("pipe").c_str(), 0600), 0);
  // A device of our own, where the system lets one be made: the null
  // device's numbers.
  const bool device = mknod(dir_.Join("device").c_str(), S_IFCHR | 0666,
                            makedev(1, 3)) == 0;
  const std::vector<std::string> before = ListDir(dir_.path());

  const struct {
    const char* name;
    std::string output;
    std::string message;
  } cases[] = {
      {"the current folder", ".", "'.' names no file"},
      {"the folder above", "..", "'..' names no file"},
      {"a folder's name", "folder/", "'folder/' names no file"},
      {"nothing", "", "'' names no file"},
      {"a folder", "folder", "cannot write 'folder': it is a folder"},
      {"a named pipe", "pipe",
       "cannot write 'pipe': it is not a regular file (a device, a named pipe "
       "or a socket), and is not replaced by one"},
      {"a device", "device",
       "cannot write 'device': it is not a regular file (a device, a named "
       "pipe or a socket), and is not replaced by one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.output == "device" && !device) continue;
    for (const char* input : {"plain.dat", "missing.dat"}) {
      const ToolRun run = RunTarncrypt({"-e", input, c.output}, dir_.path());
      EXPECT_FALSE(run.hung);
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err, "tarncrypt: " + c.message + "\n");
      EXPECT_EQ(ListDir(dir_.path()), before);
    }
  }
  EXPECT_TRUE(fs::is_fifo(dir_.path() / "pipe"));
  if (device) {
    EXPECT_TRUE(fs::is_character_file(dir_.path() / "device"));
  }
}

// Opening a named pipe waits for a writer and a device like /dev/zero never
// ends; each must be refused at once, before it is opened.
TEST_F(TarncryptTest, InputThatIsNotARegularFileIsRefusedWithoutWaiting) {
  fs::create_directory(dir_.path() / "folder");
  ASSERT_EQ(mkfifo(dir_.Join("pipe").c_str(), 0600), 0);
  fs::create_symlink("pipe", dir_.path() / "link to pipe");
  WriteFileBytes(dir_.path() / "earlier.out", {'o', 'l', 'd'});
  const std::vector<std::string> before = ListDir(dir_.path());

  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"endless device", "/dev/zero"},
      {"folder", "folder"},
      {"named pipe without a writer", "pipe"},
      {"link to a named pipe", "link to pipe"},
  };
  for (const char* mode : {"-d", "-e"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(mode) + " " + c.name);
      const ToolRun run =
          RunTarncrypt({mode, c.input, "earlier.out"}, dir_.path(),
                       {.memory_limit = kSafetyMemoryLimit});
      EXPECT_FALSE(run.hung);
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err,
                "tarncrypt: '" + c.input + "' is not a regular file\n");
      EXPECT_EQ(ListDir(dir_.path()), before);
      EXPECT_EQ(ReadFileText(dir_.path() / "earlier.out"), "old");
    }
  }
}

// The input is read whole into memory; one larger than the process may hold
// is an ordinary failure, never an abort. Sparse, so it costs no disk.
TEST_F(TarncryptTest, InputTooLargeToHoldIsRefused) {
#ifdef TARNCRYPT_TEST_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer needs more address space than the "
                  "limit this test sets, and its operator new aborts instead "
                  "of throwing";
#endif
  constexpr long kMemoryLimit = 256L << 20;
  WriteFileBytes(dir_.path() / "big.dat", {});
  fs::resize_file(dir_.path() / "big.dat", 1ULL << 30);

  const ToolRun run = RunTarncrypt({"-d", "big.dat", "out.dat"}, dir_.path(),
                                   {.memory_limit = kMemoryLimit});
  EXPECT_EQ(run.signal, 0) << strsignal(run.signal);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "tarncrypt: cannot hold 'big.dat' in memory (1073741824 bytes)\n");
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"big.dat"});
}

TEST_F(TarncryptTest, WriteCutShortLeavesNoPartOfTheOutput) {
  std::vector<std::uint8_t> plain =
      DatabaseBuilder().Game("BIGG", 1, "Big").Cheat("c", {1}).Build();
  plain.resize(64 * 1024, 0x33);  // far past the limit below
  WriteFileBytes(dir_.path() / "plain.dat", plain);
  WriteFileBytes(dir_.path() / "earlier.out", {'o', 'l', 'd'});

  // SIGXFSZ stays at its default action, as in a user's shell: the program
  // must turn the limit into a failed write itself.
  for (const char* output : {"earlier.out", "new.out"}) {
    SCOPED_TRACE(output);
    const ToolRun run = RunTarncrypt({"-e", "plain.dat", output}, dir_.path(),
                                     {.file_size_limit = 4096});
    EXPECT_EQ(run.signal, 0) << strsignal(run.signal);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, std::string("tarncrypt: cannot write '") + output +
                           "': File too large\n");
    EXPECT_EQ(ListDir(dir_.path()),
              (std::vector<std::string>{"earlier.out", "plain.dat"}));
    EXPECT_EQ(ReadFileText(dir_.path() / "earlier.out"), "old");
  }
}

// fanotify holds the program's open of its temporary file, which by then
// exists beside OUTPUT, while the test sends the signal: the signal comes
// at the same moment on every run. Needs the permission events of fanotify
// and the right to use them (root); skipped where either is missing.
TEST_F(TarncryptTest, InterruptionRemovesTheTemporaryFileAndLeavesTheOutput) {
  WriteFileBytes(dir_.path() / "plain.dat", SmallPlainDatabase());
  const fs::path out_dir = dir_.path() / "out";
  fs::create_directory(out_dir);
  WriteFileBytes(out_dir / "earlier.out", {'o', 'l', 'd'});

  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const int fan = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fan < 0) GTEST_SKIP() << "fanotify: " << std::strerror(errno);
    if (fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD,
                      AT_FDCWD, out_dir.c_str()) != 0) {
      const int error = errno;
      close(fan);
      GTEST_SKIP() << "fanotify permission events: " << std::strerror(error);
    }

    Tarncrypt tarncrypt({"-e", "plain.dat", "out/earlier.out"}, dir_.path());
    // Answers every open in the folder; at the first, the temporary file's,
    // sends the signal before letting the open go on.
    std::string held_name;
    std::optional<ToolRun> run;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!(run = tarncrypt.Poll()) &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd waiting = {fan, POLLIN, 0};
      if (poll(&waiting, 1, 10) <= 0) continue;
      alignas(fanotify_event_metadata) char buffer[4096];
      const ssize_t length = read(fan, buffer, sizeof buffer);
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t left = length; FAN_EVENT_OK(event, left);
           event = FAN_EVENT_NEXT(event, left)) {
        if (event->fd < 0) continue;
        if (held_name.empty()) {
          const fs::path opened = fs::read_symlink(
              "/proc/self/fd/" + std::to_string(event->fd));
          held_name = opened.filename().string();
          EXPECT_TRUE(fs::exists(opened)) << opened;
          EXPECT_EQ(kill(tarncrypt.pid(), signal_number), 0);
        }
        const fanotify_response allow = {event->fd, FAN_ALLOW};
        EXPECT_EQ(write(fan, &allow, sizeof allow),
                  static_cast<ssize_t>(sizeof allow));
        close(event->fd);
      }
    }
    close(fan);  // before the checks below open files in the folder
    ASSERT_TRUE(run.has_value()) << "tarncrypt did not end";

    EXPECT_EQ(held_name.rfind("earlier.out.", 0), 0u) << held_name;
    EXPECT_EQ(run->signal, signal_number) << run->err;
    EXPECT_EQ(run->err, "");
    EXPECT_EQ(ListDir(out_dir), std::vector<std::string>{"earlier.out"});
    EXPECT_EQ(ReadFileText(out_dir / "earlier.out"), "old");
  }
}

// A run killed outright (SIGKILL, a crash) leaves its temporary file; the
// next run writing the same output removes it, and nothing else: not the
// file of a run still writing (here, or holding its lock as a run on
// another machine sharing the folder would), not another output's, not a
// user's file whose name merely looks like one.
TEST_F(TarncryptTest, NextRunRemovesTheTemporaryFilesOfKilledRunsOnly) {
  WriteFileBytes(dir_.path() / "plain.dat", SmallPlainDatabase());
  const fs::path out_dir = dir_.path() / "out";
  fs::create_directory(out_dir);
  // The id of a process that has ended, as a killed run's is.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  // Names of this machine, as its runs make them.
  char host[16];
  std::snprintf(host, sizeof host, "%08x-", static_cast<unsigned>(whole_file::HostTag()));
  const std::string dead = "out.dat.tarncrypt-" + std::string(host) + std::to_string(gone) + "-";
  const std::string alive =
      "out.dat.tarncrypt-" + std::string(host) + std::to_string(getpid()) + "-";
  const fs::path locked = out_dir / (dead + "0000cafe");

  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {dead + "0123abcd", true},
      {dead + "deadbeef", true},
      {alive + "0123abcd", false},             // a run that still runs
      {locked.filename().string(), false},     // a run elsewhere, locked
      {"other.dat.tarncrypt-" + std::string(host) + std::to_string(gone) + "-0123abcd", false},
      {"out.dat.tarncrypt-0123abcd", false},   // no writer named
      // A run of another machine sharing the folder, whose ids mean nothing here.
      {"out.dat.tarncrypt-" + std::string(host == std::string_view("00000000-") ? "00000001-" : "00000000-") +
           std::to_string(gone) + "-0123abcd", false},
      {"out.dat.tarncrypt-notes", false},
      {dead + "0123ABCD", false},
      {dead + "0123abcd.txt", false},
      {dead + "123abcd", false},
      {"out.dat.tarncrypt--" + std::string(host) + std::to_string(gone) + "-0123abcd", false},
      {"my " + dead + "0123abcd", false},
  };
  for (const auto& c : cases) {
    WriteFileBytes(out_dir / c.name, {'m', 'i', 'n', 'e'});
  }
  // Names of ours that are no plain file of this user: never touched.
  fs::create_symlink(dir_.path() / "plain.dat", out_dir / (dead + "00000001"));
  fs::create_directory(out_dir / (dead + "00000002"));
  const int lock_holder = open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock_holder, 0);
  ASSERT_EQ(flock(lock_holder, LOCK_EX), 0);

  const ToolRun run = RunTarncrypt({"-e", "plain.dat", "out/out.dat"}, dir_.path());
  close(lock_holder);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.removed) {
      EXPECT_FALSE(fs::exists(out_dir / c.name));
    } else {
      EXPECT_EQ(ReadFileText(out_dir / c.name), "mine");
    }
  }
  EXPECT_TRUE(fs::is_symlink(out_dir / (dead + "00000001")));
  EXPECT_TRUE(fs::is_directory(out_dir / (dead + "00000002")));
  std::vector<std::string> expected = {"out.dat", dead + "00000001",
                                       dead + "00000002"};
  for (const auto& c : cases) {
    if (!c.removed) expected.push_back(c.name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(out_dir), expected)
      << "the output beside them, and no file of this run's own";
}

}  // namespace
