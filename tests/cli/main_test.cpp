// End-to-end runs of the tarn2lumora program on real files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/database_builder.h"
#include "tests/support/output_folder_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::DatabaseBuilder;
using testing::ListDir;
using testing::ProgramRun;
using testing::ReadFileText;
using testing::RunProgram;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

class CliTest : public testing::OutputFolderFixture {
 protected:
  // Runs the converter with `args` in the temporary folder.
  ProgramRun Run(const std::vector<std::string>& args) {
    // The working folder is the fixture's temporary folder, so relative arguments such as
    // "cheats.dat" resolve inside it; the relative-paths test relies on this.
    return RunProgram(TARN2LUMORA_CLI_PATH, args, temp_.path());
  }
};

// With one game and no warnings, standard output is exactly one summary line, standard error stays
// empty, and the written file matches the worked example's text byte for byte.
TEST_F(CliTest, ConvertsAndPrintsOneSummaryLine) {
  WriteDatabase(testing::WorkedExample());
  const ProgramRun outcome = Run({input(), out_dir()});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "wrote 1 game into '" + out_dir() + "' (0 warnings)\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(ReadFileText(out(testing::kWorkedExampleFileName)), testing::kWorkedExampleText);
}

TEST_F(CliTest, MissingOutputFolderIsMadeAndSaidSo) {
  WriteDatabase(testing::WorkedExample());
  // The folder does not exist yet, but its parent (the temporary folder) does, so the program
  // makes it and reports that before the summary line; the space in the name is kept in both
  // messages.
  const std::string made = temp_.Join("new cheats");
  const ProgramRun outcome = Run({input(), made});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "created folder '" + made + "'\nwrote 1 game into '" + made +
                             "' (0 warnings)\n");
  EXPECT_EQ(ReadFileText(fs::path(made) / testing::kWorkedExampleFileName),
            testing::kWorkedExampleText);

  // On the second run the folder already exists, so only the summary line is expected.
  const ProgramRun again = Run({input(), made});
  EXPECT_THAT(again.out, Not(HasSubstr("created"))) << "only a folder made by the run is told of";
  fs::remove_all(made);
  // After the folder is removed, --quiet silences both lines, yet the folder is still made.
  EXPECT_EQ(Run({"--quiet", input(), made}).out, "");
  EXPECT_TRUE(fs::is_directory(made));
}

TEST_F(CliTest, RelativePathsAreTakenFromTheCurrentFolder) {
  WriteFileBytes(input(), DatabaseBuilder().Game("ABCD", 1, "g").Build());
  const ProgramRun outcome = Run({"cheats.dat", "out"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("ABCD_00000001.cht"));
}

TEST_F(CliTest, SecondRunGoesToBakNames) {
  // Both games share a code and an id, so they map to one file name; the second game goes to the
  // ".bak" name.
  WriteFileBytes(input(), DatabaseBuilder().Game("ABCD", 1, "g").Game("ABCD", 1, "h").Build());
  EXPECT_EQ(Run({input(), out_dir()}).exit_code, 0);
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("ABCD_00000001.cht", "ABCD_00000001.cht.bak"));
  EXPECT_THAT(ReadFileText(out_dir() + "/ABCD_00000001.cht"), HasSubstr("Name=g\r\n"));
  // A repeat run still leaves exactly these two names, with g in the main file and h in the ".bak"
  // file, rather than adding further backups.
  EXPECT_EQ(Run({input(), out_dir()}).exit_code, 0);
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("ABCD_00000001.cht", "ABCD_00000001.cht.bak"));
  EXPECT_THAT(ReadFileText(out_dir() + "/ABCD_00000001.cht"), HasSubstr("Name=g\r\n"));
  EXPECT_THAT(ReadFileText(out_dir() + "/ABCD_00000001.cht.bak"), HasSubstr("Name=h\r\n"));
}

TEST_F(CliTest, WarningsGoToStandardErrorAndCountInTheSummary) {
  auto db = DatabaseBuilder().Game("ABCD", 1, "g").Cheat("c", {1}).Build();
  // Dropping the last byte cuts the only cheat short; this is reported as one warning, and the run
  // still exits with 0.
  db.pop_back();
  WriteFileBytes(input(), db);
  const ProgramRun outcome = Run({input(), out_dir()});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_THAT(outcome.out, HasSubstr("wrote 1 game into '" + out_dir() + "' (1 warning)"));
  EXPECT_THAT(outcome.err,
              HasSubstr("tarn2lumora: warning: game 'ABCD' (id 00000001): item 1 of 1"));
  // The quiet run writes into the temporary folder itself; it silences both the warning and the
  // summary without changing the exit code.
  const ProgramRun quiet = Run({"--quiet", input(), temp_.path().string()});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
}

TEST_F(CliTest, RunThatEndsEarlyExitsWithOneAndSaysWhy) {
  WriteFileBytes(input(), DatabaseBuilder().Game("ABCD", 1, "g").Build());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"missing input", {temp_.Join("missing.dat"), out_dir()},
       "tarn2lumora: '" + temp_.Join("missing.dat") + "' does not exist"},
      {"output folder whose parent does not exist", {input(), temp_.Join("nowhere") + "/out"},
       "tarn2lumora: output folder '" + temp_.Join("nowhere") + "/out' does not exist"},
      {"input that is a folder", {out_dir(), out_dir()},
       "tarn2lumora: '" + out_dir() + "' is a folder, not a database"},
  };
  // Each case fails after the arguments parse, so the exit code is 1 and not the usage code 2, and
  // standard output stays empty.
  for (const Case& c : cases) {
    const ProgramRun outcome = Run(c.args);
    EXPECT_EQ(outcome.exit_code, 1) << c.name;
    EXPECT_THAT(outcome.err, HasSubstr(c.message)) << c.name;
    EXPECT_EQ(outcome.out, "") << "no success-shaped line before an error";
  }
  // None of the failures writes into the output folder, and the missing parent "nowhere" is not
  // created: only the last folder of OUTDIR is ever made.
  EXPECT_THAT(ListDir(out_dir()), IsEmpty());
  EXPECT_FALSE(fs::exists(temp_.Join("nowhere")));
}

TEST_F(CliTest, WrongUsageExitsWithTwo) {
  WriteFileBytes(input(), DatabaseBuilder().Game("ABCD", 1, "g").Build());
  // Each message in the program's own words, after its name.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "missing INPUT, the database to read"},
      {{"--list"}, "missing INPUT, the database to read"},
      {{input()}, "missing OUTDIR, the folder to write the cheat files into"},
      {{input(), out_dir(), "extra"}, "unexpected argument 'extra' after INPUT and OUTDIR"},
      {{"--list", "--json", input(), "x", "y"},
       "unexpected argument 'y': --list takes INPUT alone"},
      {{"--no-such-option", input(), out_dir()}, "unknown option '--no-such-option'"},
      {{"--list", input(), out_dir()}, "--list takes INPUT alone"},
      {{"--decipher-program"}, "'--decipher-program' needs a PATH"},
      {{input(), out_dir(), "--game"}, "'--game' needs a PATTERN"},
      {{input(), ""}, "OUTDIR is empty; give a folder, such as ."},
  };
  // A usage error exits with 2, and standard error begins with the program's name, the message and
  // a newline, then the usage text. An empty OUTDIR and an OUTDIR given with --list both count as
  // usage errors.
  for (const auto& c : cases) {
    const ProgramRun outcome = Run(c.args);
    EXPECT_EQ(outcome.exit_code, 2) << ::testing::PrintToString(c.args);
    EXPECT_THAT(outcome.err, ::testing::StartsWith("tarn2lumora: " + c.message + "\n"))
        << ::testing::PrintToString(c.args);
    EXPECT_THAT(outcome.err, HasSubstr("Usage: tarn2lumora")) << ::testing::PrintToString(c.args);
  }
  EXPECT_THAT(ListDir(out_dir()), IsEmpty());
}

// --help and --version print to standard output and exit with 0.
TEST_F(CliTest, HelpAndVersionExitWithZero) {
  const ProgramRun help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, HasSubstr("--decipher-program"));
  EXPECT_THAT(help.out, HasSubstr("Exit codes"));
  const ProgramRun version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_THAT(version.out, HasSubstr("tarn2lumora "));
}

TEST_F(CliTest, ListPrintsTheGamesAndWritesNothing) {
  // The first game is built with a folder and a cheat, the second with neither; its four-byte code
  // holds a NUL byte.
  WriteFileBytes(input(), DatabaseBuilder()
                              .Game("ABCD", 0x2A1F, "Sample Game").Folder("F", 1).Cheat("c", {})
                              .Game(std::string("EF\0H", 4), 2, "Other")
                              .Build());
  const ProgramRun outcome = Run({"--list", input()});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  // Each line holds the code, the id as eight lowercase hex digits (0x2A1F gives 00002a1f), a
  // count, and the name, separated by tabs. The count here is 2 for the first game and 0 for the
  // second. The NUL byte is printed as \x00.
  EXPECT_EQ(outcome.out, "ABCD\t00002a1f\t2\tSample Game\nEF\\x00H\t00000002\t0\tOther\n");
  // --list creates nothing: the temporary folder still holds only the database and the empty
  // "out".
  EXPECT_THAT(ListDir(temp_.path()), ElementsAre("cheats.dat", "out"));
  EXPECT_THAT(ListDir(out_dir()), IsEmpty());
}

}  // namespace
}  // namespace tarn2lumora
