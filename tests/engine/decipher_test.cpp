// The deciphering step with the tarncrypt program built by the project.
#include "engine/decipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using testing::DatabaseBuilder;
using testing::ReadFileText;
using testing::ScopedCurrentDir;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Copies each char of the text into a byte, so file contents compare directly against plain_.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadFileText(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

class DecipherTest : public ::testing::Test {
 protected:
  // plain_ is built once per test: two games, the first holding a folder and a two-word cheat.
  // Every test compares the deciphered bytes with this.
  DecipherTest()
      : plain_(DatabaseBuilder()
                   .Game("ABCD", 0x2a1f, "Sample Game")
                   .Folder("Items", 1)
                   .Cheat("Max=HP", {0x02001234, 0x000003e7})
                   .Game("EFGH", 7, "Other")
                   .Cheat("Jump", {1})
                   .Build()) {}

  // Writes the enciphered form of plain_ to `path`, made by tarncrypt -e.
  void WriteEnciphered(const fs::path& path) {
    // The plain bytes go to a sibling file for tarncrypt -e to read, and that file is removed
    // after the run.
    const fs::path plain_path = path.string() + ".plain";
    WriteFileBytes(plain_path, plain_);
    ProcessLauncher launcher;
    const ProcessOutcome outcome = launcher.Launch(
        TARNCRYPT_PATH, {"-e", plain_path.string(), path.string()}, "");
    // An ASSERT here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_TRUE(outcome.succeeded()) << outcome.Describe();
    fs::remove(plain_path);
    // If enciphering left the bytes unchanged, a decipher step that merely copied its input would
    // still pass the later checks.
    ASSERT_NE(ReadBytes(path), plain_);
  }

  // A shell script standing in for a deciphering program that misbehaves.
  std::string WriteScript(const std::string& name, const std::string& body) {
    const fs::path path = dir_.path() / name;
    // For the body "exit 1" the file holds "#!/bin/sh\nexit 1\n".
    const std::string text = "#!/bin/sh\n" + body + "\n";
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    // owner_all gives the owner read, write and execute, so the script can be launched directly.
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  ScopedTempDir dir_;
  std::vector<std::uint8_t> plain_;
  // Every test hands this same launcher to Decipher.
  ProcessLauncher launcher_;
};

TEST_F(DecipherTest, RealProgramDeciphersAndItsCopyStays) {
  // Spaces in every path: the program receives each as one argument.
  const fs::path games = dir_.path() / "my games";
  const fs::path out = dir_.path() / "cheat files";
  fs::create_directory(games);
  fs::create_directory(out);
  const fs::path input = games / "cheat data.dat";
  ASSERT_NO_FATAL_FAILURE(WriteEnciphered(input));

  std::vector<std::uint8_t> deciphered;
  // The output folder ends in a slash and lies elsewhere, yet the checks below expect the result
  // at input + ".out" and this folder empty.
  const Status status = Decipher(TARNCRYPT_PATH, input.string(),
                                 out.string() + "/", launcher_, &deciphered);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(deciphered, plain_);
  EXPECT_EQ(ReadBytes(input.string() + ".out"), plain_);
  EXPECT_TRUE(fs::is_empty(out))
      << "the program's output goes beside the input";
}

TEST_F(DecipherTest, EarlierCopyIsReplacedByTheFreshOne) {
  const fs::path input = dir_.path() / "cheats.dat";
  ASSERT_NO_FATAL_FAILURE(WriteEnciphered(input));
  const std::vector<std::uint8_t> stale =
      DatabaseBuilder().Game("OLD!", 1, "Stale").Build();
  // A stale .out already sits where the result goes; Decipher must return the fresh bytes, not
  // these.
  WriteFileBytes(input.string() + ".out", stale);

  std::vector<std::uint8_t> deciphered;
  const Status status = Decipher(TARNCRYPT_PATH, input.string(),
                                 dir_.path().string(), launcher_, &deciphered);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(deciphered, plain_);
}

TEST_F(DecipherTest, RelativeInputPathIsHandedOverAbsolute) {
  // The program runs in another folder than the caller; a relative path
  // handed over as it is would name a file that is not there.
  const fs::path caller = dir_.path() / "caller";
  const fs::path work = dir_.path() / "work";
  fs::create_directories(caller / "sub dir");
  fs::create_directory(work);
  ASSERT_NO_FATAL_FAILURE(WriteEnciphered(caller / "sub dir" / "in.dat"));

  // The current folder is changed only for this scope, so "sub dir/in.dat" resolves against
  // caller.
  ScopedCurrentDir current(caller);
  std::vector<std::uint8_t> deciphered;
  const Status status = Decipher(TARNCRYPT_PATH, "sub dir/in.dat",
                                 work.string(), launcher_, &deciphered);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(deciphered, plain_);
  // The result lies beside the input as it resolves from caller, and the work folder stays empty.
  EXPECT_EQ(ReadBytes(caller / "sub dir" / "in.dat.out"), plain_);
  EXPECT_TRUE(fs::is_empty(work));
}

TEST_F(DecipherTest, FailureEndsTheStepAndNoEarlierCopyIsRead) {
  const struct {
    const char* name;
    std::string program;  // empty: a script made from `script`
    std::string script;
    std::string working_dir;  // empty: the temporary folder
    std::vector<std::string> message_parts;
  } cases[] = {
      {"missing program", dir_.Join("no-such-tarncrypt"), "", "",
       {"deciphering program '" + dir_.Join("no-such-tarncrypt") +
            "' cannot be started",
        "No such file or directory"}},
      {"program exits with status 1", "", "exit 1", "",
       {"exited with status 1"}},
      {"program is killed", "", "kill -KILL $$", "",
       {"was ended by signal 9"}},
      {"program writes nothing", "", "exit 0", "",
       {"left no deciphered file '" + dir_.Join("cheats.dat.out") + "'"}},
      {"working directory missing", TARNCRYPT_PATH, "",
       dir_.Join("no-such-folder"),
       {"cannot be started", "working directory"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path input = dir_.path() / "cheats.dat";
    ASSERT_NO_FATAL_FAILURE(WriteEnciphered(input));
    // A plain database from an earlier run, readable and well formed.
    WriteFileBytes(input.string() + ".out", plain_);
    const std::string program =
        c.program.empty() ? WriteScript("fake-tarncrypt", c.script) : c.program;

    // Nonempty so the check below proves Decipher clears the buffer on failure.
    std::vector<std::uint8_t> deciphered = {1, 2, 3};
    const Status status = Decipher(
        program, input.string(),
        c.working_dir.empty() ? dir_.path().string() : c.working_dir,
        launcher_, &deciphered);
    EXPECT_FALSE(status.ok());
    // Every failure message quotes the program path in single quotes, whatever the case.
    EXPECT_NE(status.message().find("'" + program + "'"), std::string::npos)
        << status.message();
    for (const std::string& part : c.message_parts) {
      EXPECT_NE(status.message().find(part), std::string::npos)
          << status.message();
    }
    EXPECT_TRUE(deciphered.empty());
    EXPECT_FALSE(fs::exists(input.string() + ".out"))
        << "the earlier copy is gone, so no later step can read it";
  }
}

// An empty file of the right name is enough; the result is the startup folder joined with the
// name.
TEST(FindDecipherProgramTest, PrefersTheStartupDirectory) {
  ScopedTempDir startup;
  WriteFileBytes(startup.path() / kDecipherProgramName, {});
  EXPECT_EQ(FindDecipherProgram(startup.path().string()),
            startup.Join(kDecipherProgramName));
}

TEST(FindDecipherProgramTest, NamesTheStartupDirectoryWhenFoundNowhere) {
  // Nothing of that name lies beside this test program.
  const fs::path beside =
      fs::path(CurrentExecutablePath()).parent_path() / kDecipherProgramName;
  // This guarantees the found-nowhere case: the startup folder is empty and nothing lies beside
  // the test program, so the expected result is the startup path even though no file is there.
  ASSERT_FALSE(fs::exists(beside)) << beside;
  ScopedTempDir startup;
  EXPECT_EQ(FindDecipherProgram(startup.path().string()),
            startup.Join(kDecipherProgramName));
}

}  // namespace
}  // namespace tarn2lumora
