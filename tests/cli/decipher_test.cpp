// End to end: enciphered databases through the tarn2lumora program, with the
// tarncrypt program built by the project.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/process_helpers.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::ListDir;
using tarn2lumora::testing::ProgramRun;
using tarn2lumora::testing::Quoted;
using tarn2lumora::testing::ReadFileText;
using tarn2lumora::testing::ReadFolder;
using tarn2lumora::testing::WriteScript;
using tarn2lumora::testing::RunProgram;
using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;

// Copies over any file already at `to`, then sets the copy's permissions to owner_all, which
// replaces all of them: the owner may read, write and run it, and group and others get nothing.
void CopyProgram(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all);
}

// The plain database most tests encipher and convert: cheat names holding '=' and brackets, a
// folder, and a second game whose id 0xdeadbeef has its top bit set.
std::vector<std::uint8_t> SampleDatabase() {
  return DatabaseBuilder()
      .Game("ABCD", 0x2a1f, "Sample Game")
      .Folder("Items", 1)
      .Cheat("Max=HP", {0x02001234, 0x000003e7})
      .Cheat("[Moon] jump", {0})
      .Game("EFGH", 0xdeadbeef, "Other Game")
      .Cheat("Top", {1, 2})
      .Build();
}

// Each test gets dir_, a scratch folder that lives as long as the fixture; the helpers make
// scratch folders of their own, so their plain.dat files never meet the test's files.
class CliDecipherTest : public ::testing::Test {
 protected:
  // Converts `plain` as it is into a fresh folder and returns the files.
  std::map<std::string, std::string> ConvertPlain(
      const std::vector<std::uint8_t>& plain) {
    // The expected output: the plain bytes are converted as they are, with relative paths in a
    // fresh folder, so no deciphering is involved and the result is the reference the enciphered
    // runs are compared with.
    ScopedTempDir scratch;
    WriteFileBytes(scratch.path() / "plain.dat", plain);
    fs::create_directory(scratch.path() / "out");
    const ProgramRun run = RunProgram(TARN2LUMORA_CLI_PATH,
                                      {"plain.dat", "out"}, scratch.path());
    // EXPECT rather than ASSERT, since gtest allows ASSERT only in functions returning void; a
    // failed run still returns whatever the folder holds.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return ReadFolder(scratch.path() / "out");
  }

  // Writes the enciphered form of `plain` to `path`, made by tarncrypt -e.
  void WriteEnciphered(const std::vector<std::uint8_t>& plain,
                       const fs::path& path) {
    ScopedTempDir scratch;
    WriteFileBytes(scratch.path() / "plain.dat", plain);
    // tarncrypt runs in the scratch folder, so the input is given relative to it and the output
    // path made absolute, which still names the place the caller meant.
    const ProgramRun run = RunProgram(
        TARNCRYPT_PATH, {"-e", "plain.dat", fs::absolute(path).string()},
        scratch.path());
    // A fatal failure here only leaves this helper; callers wrap it in ASSERT_NO_FATAL_FAILURE so
    // the test stops too.
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  // A copy of the converter in a folder of its own, so that no tarncrypt
  // lies beside it (the built one lies beside the built converter).
  std::string LoneConverter() {
    // create_directories accepts a folder that is already there and CopyProgram overwrites, so
    // calling this more than once in a test, as the loops below do, gives the same copy again.
    const fs::path folder = dir_.path() / "lone";
    fs::create_directories(folder);
    CopyProgram(TARN2LUMORA_CLI_PATH, folder / "tarn2lumora");
    return (folder / "tarn2lumora").string();
  }



  ScopedTempDir dir_;
};

// For each case, the enciphered file is converted with tarncrypt named outright and must give
// exactly the files the plain bytes give.
TEST_F(CliDecipherTest, EncipheredDatabaseGivesTheSameCheatFiles) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> plain;
  } cases[] = {
      {"two games", SampleDatabase()},
      {"one empty game", DatabaseBuilder().Game("EMPT", 1, "Empty").Build()},
      {"no games", DatabaseBuilder().Build()},
      {"folders of both types",
       DatabaseBuilder()
           .Game("FOLD", 2, "Folders")
           .Folder("A", 2, "note a")
           .Cheat("a1", {1})
           .Cheat("a2", {2, 3})
           .Folder("B", 1, "", 0x11)
           .Cheat("b1", {})
           .Cheat("top", {4})
           .Build()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, so a deciphered copy left by one case can never be what the next
    // case converts.
    ScopedTempDir work;
    const fs::path input = work.path() / "enciphered.dat";
    ASSERT_NO_FATAL_FAILURE(WriteEnciphered(c.plain, input));
    fs::create_directory(work.path() / "out");

    const ProgramRun run = RunProgram(
        TARN2LUMORA_CLI_PATH,
        {"--decipher-program", TARNCRYPT_PATH, input.string(),
         (work.path() / "out").string()},
        work.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The folders are compared as maps from file name to text, so a missing, extra or differing
    // file all fail here.
    EXPECT_EQ(ReadFolder(work.path() / "out"), ConvertPlain(c.plain));
    // The deciphered copy is the input's name with ".out" added, and its bytes must equal the
    // plain database exactly.
    EXPECT_EQ(ReadFileText(input.string() + ".out"),
              std::string(c.plain.begin(), c.plain.end()))
        << "the deciphered copy stays beside the input";
  }
}

// A deciphering program that leaves a process behind holding its error
// output (here the real tarncrypt, then a background sleep) does not keep
// the run waiting: the run goes on once the program has ended, and what it
// left behind is ended.
TEST_F(CliDecipherTest, ProcessLeftBehindByTheProgramDoesNotHoldTheRun) {
  const std::vector<std::uint8_t> plain = SampleDatabase();
  const fs::path input = dir_.path() / "in.dat";
  ASSERT_NO_FATAL_FAILURE(WriteEnciphered(plain, input));
  fs::create_directory(dir_.path() / "out");
  // The script starts a background sleep, records its pid in left.pid and then execs tarncrypt, so
  // the program the converter waits for is tarncrypt itself while the sleep lives on.
  const std::string helper = WriteScript(
      dir_.path() / "leaves-one-behind",
      "sleep 600 & echo $! > \"" + dir_.Join("left.pid") + "\"\n"
      "exec \"" + std::string(TARNCRYPT_PATH) + "\" \"$@\"");
  const ProgramRun run = RunProgram(
      TARN2LUMORA_CLI_PATH, {"--decipher-program", helper, "in.dat", "out"}, dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFolder(dir_.path() / "out"), ConvertPlain(plain));
  // WaitUntil only polls and returns, so the EXPECT after it is what turns a sleep that outlives
  // the wait into a failure rather than a hang.
  const pid_t left = static_cast<pid_t>(std::stol(ReadFileText(dir_.Join("left.pid"))));
  tarn2lumora::testing::WaitUntil([&] { return tarn2lumora::testing::Ended(left); });
  EXPECT_TRUE(tarn2lumora::testing::Ended(left)) << "what the program left runs on";
}

// A parent that ignores SIGCHLD passes that on; the converter must still
// learn how tarncrypt ended.
TEST_F(CliDecipherTest, EncipheredDatabaseConvertsWhenStartedWithSigchldIgnored) {
  const std::vector<std::uint8_t> plain = SampleDatabase();
  const fs::path input = dir_.path() / "in.dat";
  ASSERT_NO_FATAL_FAILURE(WriteEnciphered(plain, input));
  fs::create_directory(dir_.path() / "out");
  tarn2lumora::testing::ProgramOptions options;
  // With SIGCHLD ignored, POSIX lets the system reap ended children itself, so a wait for
  // tarncrypt's status can fail with ECHILD unless the converter sets the signal back.
  options.ignored_signals = {SIGCHLD};

  // StartedProgram is used rather than RunProgram because only it takes ProgramOptions; Wait
  // collects the status and output.
  const ProgramRun run =
      tarn2lumora::testing::StartedProgram(
          TARN2LUMORA_CLI_PATH,
          {"--decipher-program", TARNCRYPT_PATH, input.string(), "out"},
          dir_.path(), options)
          .Wait();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFolder(dir_.path() / "out"), ConvertPlain(plain));
}

TEST_F(CliDecipherTest, TarncryptInTheCurrentFolderIsUsedWithRelativePaths) {
  // Blanks in both folder names check that relative paths reach tarncrypt whole.
  const fs::path start = dir_.path() / "start here";
  fs::create_directories(start / "my games");
  fs::create_directory(start / "cheat files");
  CopyProgram(TARNCRYPT_PATH, start / "tarncrypt");
  const std::vector<std::uint8_t> plain = SampleDatabase();
  ASSERT_NO_FATAL_FAILURE(
      WriteEnciphered(plain, start / "my games" / "cheat data.dat"));

  // The lone converter has nothing beside it, so the only tarncrypt it can find is the copy in the
  // folder it starts in.
  const ProgramRun run = RunProgram(
      LoneConverter(), {"my games/cheat data.dat", "cheat files"}, start);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFolder(start / "cheat files"), ConvertPlain(plain));
  // The deciphered copy lands beside the input in "my games", not in the current folder.
  EXPECT_TRUE(fs::exists(start / "my games" / "cheat data.dat.out"));
}

// A file that is no database is named so by the converter, in one line:
// plainly of another kind, before any program runs; with the flag set to no
// form tarncrypt knows, after tarncrypt says so by its exit status.
TEST_F(CliDecipherTest, FileThatIsNoDatabaseIsNamedSoOnce) {
  // An eight-byte image signature, padded below with 0xab to 0x200 bytes.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> unknown(0x200, 0);
  for (std::size_t i = 0; i < unknown.size(); ++i) {
    // Each byte is i * 7 + 1 cut to eight bits: i = 0 gives 1, i = 1 gives 8, i = 37 gives 260,
    // stored as 4.
    unknown[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  png.resize(0x200, 0xab);
  const struct {
    const char* name;
    const char* file;
    std::vector<std::uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"an image", "pic.png", png, "'pic.png' is not a Tarn cheat database (it is a PNG image)"},
      {"text", "notes.dat", std::vector<std::uint8_t>(0x200, 'x'),
       "'notes.dat' is not a Tarn cheat database (it is a text file)"},
      {"a flag of no known form", "odd.dat", unknown,
       "'odd.dat' is either not a Tarn cheat database or enciphered in a form that the "
       "deciphering program '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir work;
    WriteFileBytes(work.path() / c.file, c.bytes);
    fs::create_directory(work.path() / "out");
    const ProgramRun run = RunProgram(TARN2LUMORA_CLI_PATH, {c.file, "out"}, work.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, ::testing::StartsWith("tarn2lumora: " + c.message));
    // Exactly one line break: the whole complaint is a single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("0x10c"))) << "no offsets";
    // In none of the cases is a deciphered copy left beside the file.
    EXPECT_EQ(fs::exists(work.path() / (std::string(c.file) + ".out")), false);
    EXPECT_TRUE(ListDir(work.path() / "out").empty());
  }
}

TEST_F(CliDecipherTest, FolderLookedInIsNamedOnce) {
  // Started from the converter's own folder, the folder beside the program and the current folder
  // are one and the same.
  const std::string lone = LoneConverter();
  const fs::path folder = fs::path(lone).parent_path();
  ASSERT_NO_FATAL_FAILURE(WriteEnciphered(SampleDatabase(), folder / "in.dat"));
  fs::create_directory(folder / "out");
  const ProgramRun run = RunProgram(lone, {"in.dat", "out"}, folder);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, HasSubstr("(looked in " + Quoted(folder.string()) + ")"))
      << "started from its own folder, the converter looks there once";
}

TEST_F(CliDecipherTest, InstalledConverterFindsTarncryptBesideItself) {
  const fs::path install = dir_.path() / "install";
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directory(install);
  fs::create_directories(elsewhere / "out");
  CopyProgram(TARN2LUMORA_CLI_PATH, install / "tarn2lumora");
  CopyProgram(TARNCRYPT_PATH, install / "tarncrypt");
  const std::vector<std::uint8_t> plain = SampleDatabase();
  ASSERT_NO_FATAL_FAILURE(WriteEnciphered(plain, elsewhere / "in.dat"));

  // tarncrypt lies only beside the installed converter, and the current folder is elsewhere, so
  // this run shows it is found there.
  ProgramRun run = RunProgram((install / "tarn2lumora").string(),
                              {"in.dat", "out"}, elsewhere);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFolder(elsewhere / "out"), ConvertPlain(plain));

  // The one beside the converter comes first: whatever lies in the current
  // folder (where a database may have been unpacked with anything beside
  // it) is never run while it is there, and hides nothing.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
  } planted[] = {
      {"a program that would run",
       [this](const fs::path& p) {
         // If run, the script leaves planted-ran beside itself and exits 1, so running it would
         // show both in the folder and in the exit status.
         WriteScript(p, "touch \"$(dirname \"$0\")/planted-ran\"; exit 1");
       }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a dangling link",
       [](const fs::path& p) { fs::create_symlink("no-such-file", p); }},
  };
  for (const auto& c : planted) {
    SCOPED_TRACE(c.name);
    // The output folder is made afresh so each planted case is compared on its own files.
    fs::remove_all(elsewhere / "out");
    fs::create_directory(elsewhere / "out");
    // remove_all clears whatever the last case planted, be it file, folder or link.
    fs::remove_all(elsewhere / "tarncrypt");
    c.plant(elsewhere / "tarncrypt");
    run = RunProgram((install / "tarn2lumora").string(), {"in.dat", "out"},
                     elsewhere);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadFolder(elsewhere / "out"), ConvertPlain(plain));
    EXPECT_FALSE(fs::exists(elsewhere / "planted-ran"));
  }
}

// The options in each case would all fail if deciphering were tried, so a clean run with the plain
// output proves the program was never started.
TEST_F(CliDecipherTest, PlainDatabaseNeverStartsTheProgram) {
  const std::vector<std::uint8_t> plain = SampleDatabase();
  const std::string failing = WriteScript(dir_.path() / "failing", "exit 1");
  const struct {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {
      {"no tarncrypt anywhere", {}},
      {"named program missing",
       {"--decipher-program", dir_.Join("no-such-tarncrypt")}},
      {"named program would fail", {"--decipher-program", failing}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir work;
    WriteFileBytes(work.path() / "plain.dat", plain);
    fs::create_directory(work.path() / "out");
    std::vector<std::string> args = c.options;
    // The options come first, then the input and the output folder.
    args.insert(args.end(), {"plain.dat", "out"});

    const ProgramRun run = RunProgram(LoneConverter(), args, work.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadFolder(work.path() / "out"), ConvertPlain(plain));
    EXPECT_FALSE(fs::exists(work.path() / "plain.dat.out"));
  }
}

TEST_F(CliDecipherTest, FailedDecipheringEndsTheRunWithoutStaleData) {
  const std::vector<std::uint8_t> plain = SampleDatabase();
  const std::string failing = WriteScript(dir_.path() / "failing", "exit 1");
  const std::string silent = WriteScript(dir_.path() / "silent", "exit 0");
  const std::string lone = LoneConverter();
  const struct {
    const char* name;
    std::vector<std::string> options;
    // Each case's reason is one part of the error line; the checks below also look for the
    // program's name or the folders searched.
    std::string program_named;  // empty: the places looked in are named
    std::string reason;
  } cases[] = {
      {"no tarncrypt anywhere", {}, "", "cannot find the deciphering program"},
      {"named program missing",
       {"--decipher-program", dir_.Join("no-such-tarncrypt")},
       dir_.Join("no-such-tarncrypt"),
       "cannot be started"},
      {"program exits with status 1",
       {"--decipher-program", failing},
       failing,
       "exited with status 1"},
      {"program writes nothing",
       {"--decipher-program", silent},
       silent,
       "left no new deciphered file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir work;
    ASSERT_NO_FATAL_FAILURE(WriteEnciphered(plain, work.path() / "in.dat"));
    // A deciphered copy from an earlier run: converting it would look like
    // success.
    WriteFileBytes(work.path() / "in.dat.out", plain);
    fs::create_directory(work.path() / "out");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"in.dat", "out"});

    const ProgramRun run = RunProgram(lone, args, work.path());
    EXPECT_EQ(run.exit_code, 1);
    if (c.program_named.empty()) {
      // The lone converter's folder is named first and the current folder second; the latter is
      // expected in canonical form, with any links in the temporary path resolved.
      const std::string places =
          Quoted(fs::path(lone).parent_path().string()) + " or " +
          Quoted(fs::canonical(work.path()).string());
      EXPECT_THAT(run.err, HasSubstr(places));
    } else {
      // A named program appears in single quotes, exactly as it was given.
      EXPECT_THAT(run.err, HasSubstr("'" + c.program_named + "'"));
    }
    EXPECT_THAT(run.err, HasSubstr(c.reason));
    // A failed deciphering writes no cheat file at all.
    EXPECT_TRUE(ListDir(work.path() / "out").empty());
    // The stale copy written before the run must be byte for byte what it was, so it was neither
    // converted nor replaced.
    EXPECT_EQ(ReadFileText(work.path() / "in.dat.out"),
              std::string(plain.begin(), plain.end()))
        << "the earlier copy is left as it was";
  }
}

}  // namespace
