// The deciphering step: with the tarncrypt program built by the project
// where the real program matters, and with a launcher standing in for the
// program where only its outcome does.
#include "engine/cipher/cipher_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/io/system_names.h"
#include "tarn2lumora/platform.h"
#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

// Windows makes symbolic links only with a privilege, and wine not at all.
constexpr char kNoSymbolicLinks[] = "symbolic links cannot be made here";

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::DatabaseBuilder;
using testing::ReadFileText;
using testing::ScopedCurrentDir;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Goes through the text that ReadFileText returns, one byte per char.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadFileText(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Stands in for the deciphering program: runs `act` with the arguments it
// was given and returns its outcome.
class FakeLauncher : public ProcessLauncher {
 public:
  using Act = std::function<ProcessOutcome(const std::vector<std::string>&)>;
  explicit FakeLauncher(Act act) : act_(std::move(act)) {}
  // The other parameters are ignored; only the arguments reach act_.
  ProcessOutcome Launch(const std::string&, const std::vector<std::string>& args,
                        const std::string&, const std::atomic<bool>*) override {
    return act_(args);
  }

 private:
  Act act_;
};

// An outcome for a program that ran and exited with `code`. The tests expect last_message to
// appear in Decipher's error text.
ProcessOutcome Exited(int code, std::string last_message = "") {
  ProcessOutcome outcome;
  outcome.kind = ProcessOutcome::Kind::kExited;
  outcome.exit_code = code;
  outcome.last_message = std::move(last_message);
  return outcome;
}

class DecipherTest : public ::testing::Test {
 protected:
  // plain_ is what a correct decipherment must give back byte for byte. launcher_ runs the real
  // tarncrypt, both for WriteEnciphered and for the tests that use the real program.
  DecipherTest()
      : plain_(DatabaseBuilder()
                   .Game("ABCD", 0x2a1f, "Sample Game")
                   .Folder("Items", 1)
                   .Cheat("Max=HP", {0x02001234, 0x000003e7})
                   .Game("EFGH", 7, "Other")
                   .Cheat("Jump", {1})
                   .Build()),
        launcher_(MakeSystemLauncher()) {}

  // Writes the enciphered form of plain_ to `path`, made by tarncrypt -e.
  void WriteEnciphered(const fs::path& path) {
    // The plain copy is written beside `path` with ".plain" added to its name, and it is removed
    // once enciphered.
    const fs::path plain_path = path.string() + ".plain";
    WriteFileBytes(plain_path, plain_);
    const ProcessOutcome outcome = launcher_->Launch(
        TARNCRYPT_PATH, {"-e", plain_path.string(), path.string()}, "",
        nullptr);
    ASSERT_TRUE(outcome.succeeded()) << outcome.Describe();
    fs::remove(plain_path);
    // If tarncrypt -e left the bytes unchanged, the deciphering tests could pass without any
    // deciphering; this assertion rules that out.
    ASSERT_NE(ReadBytes(path), plain_);
  }

  ScopedTempDir dir_;
  std::vector<std::uint8_t> plain_;
  std::unique_ptr<ProcessLauncher> launcher_;
};

TEST_F(DecipherTest, RealProgramDeciphersAndItsCopyStays) {
  // Spaces in every path: the program receives each as one argument.
  const fs::path games = dir_.path() / "my games";
  const fs::path out = dir_.path() / "cheat files";
  fs::create_directory(games);
  fs::create_directory(out);
  const fs::path input = games / "cheat data.dat";
  ASSERT_NO_FATAL_FAILURE(WriteEnciphered(input));

  FileBytes deciphered;
  const Status status = Decipher(TARNCRYPT_PATH, input.string(),
                                 out.string() + "/", *launcher_, nullptr,
                                 &deciphered);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_THAT(deciphered, ElementsAreArray(plain_));
  // The copy named input + ".out" remains after Decipher returns, and it holds the plain bytes.
  EXPECT_EQ(ReadBytes(input.string() + ".out"), plain_);
  EXPECT_TRUE(fs::is_empty(out))
      << "the program's output goes beside the input";
}

TEST_F(DecipherTest, EarlierCopyIsReplacedByTheFreshOne) {
  const fs::path input = dir_.path() / "cheats.dat";
  ASSERT_NO_FATAL_FAILURE(WriteEnciphered(input));
  const std::vector<std::uint8_t> stale =
      DatabaseBuilder().Game("OLD!", 1, "Stale").Build();
  // A stale copy is already at input + ".out". The result must be plain_, not this, so Decipher
  // reads only what this run wrote.
  WriteFileBytes(input.string() + ".out", stale);

  FileBytes deciphered;
  const Status status =
      Decipher(TARNCRYPT_PATH, input.string(), dir_.path().string(),
               *launcher_, nullptr, &deciphered);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_THAT(deciphered, ElementsAreArray(plain_));
}

TEST_F(DecipherTest, RealProgramReplacesALinkAtTheCopyInsteadOfWritingThroughIt) {
  if (kWindows) GTEST_SKIP() << kNoSymbolicLinks;
  const fs::path input = dir_.path() / "cheats.dat";
  ASSERT_NO_FATAL_FAILURE(WriteEnciphered(input));
  const fs::path target = dir_.path() / "someone else's file";
  WriteFileBytes(target, {'k', 'e', 'e', 'p'});
  // The copy's name is a link to a file elsewhere. Afterwards the target still reads "keep" and
  // the copy is no longer a link, so the program replaced the link rather than writing into the
  // target.
  fs::create_symlink(target, input.string() + ".out");

  FileBytes deciphered;
  const Status status =
      Decipher(TARNCRYPT_PATH, input.string(), dir_.path().string(),
               *launcher_, nullptr, &deciphered);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_THAT(deciphered, ElementsAreArray(plain_));
  EXPECT_EQ(ReadFileText(target), "keep");
  EXPECT_FALSE(fs::is_symlink(input.string() + ".out"));
}

TEST_F(DecipherTest, RelativeInputPathIsHandedOverAbsolute) {
  // The program runs in another folder than the caller; a relative path
  // handed over as it is would name a file that is not there.
  const fs::path caller = dir_.path() / "caller";
  const fs::path work = dir_.path() / "work";
  fs::create_directories(caller / "sub dir");
  fs::create_directory(work);
  ASSERT_NO_FATAL_FAILURE(WriteEnciphered(caller / "sub dir" / "in.dat"));

  // For this scope the current folder is `caller`, the only place from which "sub dir/in.dat"
  // names the input.
  ScopedCurrentDir current(caller);
  FileBytes deciphered;
  const Status status = Decipher(TARNCRYPT_PATH, "sub dir/in.dat",
                                 work.string(), *launcher_, nullptr,
                                 &deciphered);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_THAT(deciphered, ElementsAreArray(plain_));
  // The copy lies beside the input in caller/sub dir, and the work folder stays empty.
  EXPECT_EQ(ReadBytes(caller / "sub dir" / "in.dat.out"), plain_);
  EXPECT_TRUE(fs::is_empty(work));
}

// However the program fails, a copy that was there before is neither read
// nor removed.
TEST_F(DecipherTest, FailureLeavesTheEarlierCopyAndNeverReadsIt) {
  const fs::path input = dir_.path() / "cheats.dat";
  const std::string out = input.string() + ".out";
  // Only an error is set here, the text a failed start reports; kind keeps its default.
  ProcessOutcome not_started;
  not_started.error = "No such file or directory";
  ProcessOutcome killed;
  killed.kind = ProcessOutcome::Kind::kSignaled;
  killed.signal = 9;
  ProcessOutcome stopped;
  stopped.kind = ProcessOutcome::Kind::kStopped;
  const struct {
    const char* name;
    FakeLauncher::Act act;
    std::vector<std::string> message_parts;
    bool stop;  // a stop, not an error
  } cases[] = {
      {"program cannot be started",
       [&](auto&) { return not_started; },
       {"cannot be started: No such file or directory"}, false},
      {"program fails and says why",
       [](auto&) { return Exited(1, "tarncrypt: 'x' is not enciphered"); },
       {"exited with status 1: tarncrypt: 'x' is not enciphered"}, false},
      {"program is killed", [&](auto&) { return killed; },
       {"was ended by signal 9"}, false},
      {"program is stopped", [&](auto&) { return stopped; }, {"was stopped"},
       true},
      {"program succeeds but writes nothing", [](auto&) { return Exited(0); },
       {"left no new deciphered file", "'" + out + "' is from before"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> earlier =
        DatabaseBuilder().Game("OLD!", 1, "From an earlier run").Build();
    // Both files are rewritten in every case, so each case starts with an earlier copy and an
    // input in place, whatever the case before it did.
    WriteFileBytes(out, earlier);
    WriteFileBytes(input, plain_);
    FakeLauncher launcher(c.act);

    // Starts non-empty, so the check below shows that a failing Decipher empties it.
    FileBytes deciphered = {1, 2, 3};
    const Status status = Decipher("the-program", input.string(),
                                   dir_.path().string(), launcher, nullptr,
                                   &deciphered);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.IsStopped(), c.stop);
    // Every message names the program, in quotes, as it was given.
    EXPECT_THAT(status.message(), HasSubstr("'the-program'"));
    for (const std::string& part : c.message_parts) {
      EXPECT_THAT(status.message(), HasSubstr(part));
    }
    EXPECT_TRUE(deciphered.empty());
    EXPECT_EQ(ReadBytes(out), earlier) << "the earlier copy is left as it is";
  }
}

// Unlike the "writes nothing" case above, no earlier copy exists here, so the message says the
// copy is missing rather than that it is from before.
TEST_F(DecipherTest, ProgramThatLeavesNoCopyIsAnError) {
  const fs::path input = dir_.path() / "cheats.dat";
  WriteFileBytes(input, plain_);
  FakeLauncher launcher([](auto&) { return Exited(0); });
  FileBytes deciphered;
  const Status status = Decipher("p", input.string(), dir_.path().string(),
                                 launcher, nullptr, &deciphered);
  EXPECT_THAT(status.message(),
              HasSubstr("left no deciphered file '" + input.string() + ".out'"));
}

TEST_F(DecipherTest, ACopyThatIsALinkIsNotRead) {
  if (kWindows) GTEST_SKIP() << kNoSymbolicLinks;
  const fs::path input = dir_.path() / "cheats.dat";
  WriteFileBytes(input, plain_);
  const fs::path elsewhere = dir_.path() / "elsewhere.dat";
  // The program "writes" a link in place of the copy.
  FakeLauncher launcher([&](const std::vector<std::string>& args) {
    WriteFileBytes(elsewhere, plain_);
    // args.at(2) is the copy's path, the third argument handed to the program.
    fs::create_symlink(elsewhere, args.at(2));
    return Exited(0);
  });
  FileBytes deciphered;
  const Status status = Decipher("p", input.string(), dir_.path().string(),
                                 launcher, nullptr, &deciphered);
  EXPECT_FALSE(status.ok());
  // The link points at the right bytes, yet Decipher refuses it because the copy is not a regular
  // file.
  EXPECT_THAT(status.message(), HasSubstr("not a regular file"));
  EXPECT_TRUE(deciphered.empty());
}

TEST_F(DecipherTest, ProgramGetsTheModeTheInputAndTheCopyBesideIt) {
  const fs::path input = dir_.path() / "cheats.dat";
  WriteFileBytes(input, plain_);
  std::vector<std::string> given;
  FakeLauncher launcher([&](const std::vector<std::string>& args) {
    given = args;
    WriteFileBytes(args.at(2), plain_);
    return Exited(0);
  });
  FileBytes deciphered;
  ASSERT_TRUE(Decipher("p", input.string(), dir_.path().string(), launcher,
                       nullptr, &deciphered)
                  .ok());
  // The program gets "-d", the input path and the copy's path, input + ".out", in that order.
  EXPECT_EQ(given, (std::vector<std::string>{"-d", input.string(),
                                             input.string() + ".out"}));
  EXPECT_THAT(deciphered, ElementsAreArray(plain_));
}

// FindDecipherProgram is given a startup folder and, on success, writes the program's full path.
class FindDecipherProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing of that name lies beside this test program, so the look-up
    // goes on to the startup folder.
    const fs::path beside = fs::path(CurrentExecutablePath()).parent_path() /
                            DecipherProgramName();
    ASSERT_FALSE(fs::exists(beside)) << beside;
  }
  std::string program_in_startup() const {
    return startup_.Join(DecipherProgramName());
  }
  ScopedTempDir startup_;
};

TEST_F(FindDecipherProgramTest, TakesAnExecutableFileInTheStartupFolder) {
  // An empty file with the owner's read, write and run bits is enough, since only its kind and
  // permission matter here.
  WriteFileBytes(program_in_startup(), {});
  fs::permissions(program_in_startup(), fs::perms::owner_all);
  std::string program;
  ASSERT_TRUE(FindDecipherProgram(startup_.path().string(), &program).ok());
  EXPECT_EQ(program, program_in_startup());
}

TEST_F(FindDecipherProgramTest, OnlyAnExecutableRegularFileCounts) {
  if (kWindows) GTEST_SKIP() << "Windows has no permission bit for running a file, and "
                                  "symbolic links cannot be made here";
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a dangling link",
       [](const fs::path& p) { fs::create_symlink("no-such-file", p); }},
      {"a file that is not executable",
       [](const fs::path& p) {
         WriteFileBytes(p, {});
         // Readable and writable, but without the bit that lets it run.
         fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh folder, so nothing a previous case planted is found.
    ScopedTempDir startup;
    c.plant(startup.path() / DecipherProgramName());
    std::string program;
    const Status status = FindDecipherProgram(startup.path().string(), &program);
    EXPECT_FALSE(status.ok());
    EXPECT_THAT(status.message(),
                HasSubstr("cannot find the deciphering program"));
    // The message names the startup folder that was searched.
    EXPECT_THAT(status.message(), HasSubstr("'" + startup.path().string() + "'"));
  }
}

TEST_F(FindDecipherProgramTest, EmptyStartupFolderIsSkippedNotTakenAsTheRoot) {
  std::string program;
  const Status status = FindDecipherProgram("", &program);
  EXPECT_FALSE(status.ok());
  // An empty folder is skipped rather than searched, so the message quotes no empty folder and
  // program stays unset.
  EXPECT_THAT(status.message(), ::testing::Not(HasSubstr("''")));
  EXPECT_TRUE(program.empty());
}

}  // namespace
}  // namespace tarn2lumora
