/*
 * Tests the conversion of a cheat database into one .cht file per game, along with the summary
 * sentence DescribeRun makes of a run's counts, the game listing and the texts of a GameSummary.
 * The fixture writes databases built with DatabaseBuilder to input() and runs RunConversion into
 * out_dir() or another folder. Each test checks the ConversionResult, what RecordingObserver heard
 * (placements, progress, stored paths, warnings) and the files left on disk. StandInLauncher takes
 * the place of the deciphering program, so enciphered inputs are tested through the copy it writes
 * and the calls it records.
 */
#include "tarn2lumora/conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tarn2lumora/platform.h"
#include "tarn2lumora/process.h"
#include "tests/support/database_builder.h"
#include "tests/support/output_folder_fixture.h"
#include "tests/support/recording_observer.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
using testing::DatabaseBuilder;
using testing::ListDir;
using testing::Quoted;
using testing::ReadFileText;
using testing::RecordingObserver;
using testing::WriteFileBytes;

// Windows makes symbolic links only with a privilege, and wine not at all.
constexpr char kNoSymbolicLinks[] = "symbolic links cannot be made here";
// The path the input checks use for something that is neither a folder nor a regular file.
constexpr const char* kNullDevice = kWindows ? "NUL" : "/dev/null";

// Stands in for the deciphering program where the real one adds nothing:
// notes each call, and writes `copy` where the program would write its
// deciphered copy.
class StandInLauncher : public ProcessLauncher {
 public:
  // One recorded launch, with the program, arguments and working directory as RunConversion passed
  // them.
  struct Call {
    std::string program;
    std::vector<std::string> args;
    std::string working_dir;
  };

  // The stop flag is ignored. Only a call with three arguments writes copy, into the path given
  // third (the decipher call passes -d, input, output). Every call reports kExited, with the
  // outcome's other fields left at their defaults.
  ProcessOutcome Launch(const std::string& program, const std::vector<std::string>& args,
                        const std::string& working_dir, const std::atomic<bool>*) override {
    calls.push_back({program, args, working_dir});
    if (args.size() == 3) WriteFileBytes(args[2], copy);
    ProcessOutcome outcome;
    outcome.kind = ProcessOutcome::Kind::kExited;
    return outcome;
  }

  std::vector<std::uint8_t> copy;
  std::vector<Call> calls;
};

class ConversionTest : public testing::OutputFolderFixture {
 protected:
  ConversionRequest Request(const std::string& output_folder) const {
    ConversionRequest request;
    request.input_path = input();
    request.output_folder = output_folder;
    request.startup_dir = temp_.path().string();
    request.decipher_program = temp_.Join("stand-in tarncrypt");
    return request;
  }

  // Clears what the observer heard before each run, so heard_ holds only the latest run.
  // launcher_.calls is not cleared here and keeps every call of the test until a test clears it.
  ConversionResult Run(const ConversionRequest& request) {
    heard_.Clear();
    return RunConversion(request, launcher_, &heard_);
  }
  ConversionResult Run(const std::string& output_folder) { return Run(Request(output_folder)); }
  ConversionResult Run() { return Run(out_dir()); }

  // Two games with one cheat each: AAAA with id 1 and BBBB with id 2. They give the files
  // AAAA_00000001.cht and BBBB_00000002.cht.
  static DatabaseBuilder TwoGames() {
    DatabaseBuilder db;
    db.Game("AAAA", 1, "first").Cheat("a", {1}).Game("BBBB", 2, "second").Cheat("b", {2});
    return db;
  }

  StandInLauncher launcher_;
  RecordingObserver heard_;
};

// The summary a user reads, for each way the files of a run can go.
TEST(DescribeRunTest, SaysWhereTheFilesWentInSentences) {
  struct Case {
    const char* name;
    ConversionResult result;
    std::string hint;
    std::string summary;
  };
  // Fills a result from counts in this order: written .cht, written .bak, replaced .cht, repeated
  // .bak, warnings, and games in the run.
  const auto result = [](std::uint64_t cht, std::uint64_t bak, std::uint64_t replaced,
                         std::uint64_t repeated, std::uint64_t warnings, std::uint64_t total) {
    ConversionResult r;
    r.written_cht = cht;
    r.written_bak = bak;
    r.replaced_cht = replaced;
    r.repeated_bak = repeated;
    r.warning_count = warnings;
    r.games_total = total;
    return r;
  };
  // A stopped run tells only how many games were written and leaves the total out. With 3
  // unchanged added, it reads "stopped after 5 games".
  ConversionResult stopped = result(2, 0, 0, 0, 0, 10);
  stopped.error = Status::Stopped("the run was stopped");
  // Two .bak files come from games repeated in the database, and one of them replaced a .bak of
  // the same run. In this phrasing the hint is not shown.
  ConversionResult repeated_replaced = result(1, 2, 0, 2, 1, 3);
  repeated_replaced.repeated_replaced = 1;
  const auto with_unchanged = [](ConversionResult r, std::uint64_t unchanged) {
    r.unchanged = unchanged;
    return r;
  };
  const auto of_database = [](ConversionResult r, std::uint64_t games) {
    r.games_in_database = games;
    return r;
  };
  // Skipped games are the run's games minus those written or unchanged. For result(199, 0, 0, 0,
  // 102, 300) that is 300 - 199 = 101, and the skipped phrase takes the place of the warning
  // count. A set games_in_database becomes the whole, with thousands separators, as in "12 of
  // 3,000". When games were skipped, the run's own total is the whole instead, as in "11 of 12".
  const Case cases[] = {
      {"all new", result(3, 0, 0, 0, 0, 3), "", "wrote 3 games into 'o' (0 warnings)"},
      {"one", result(1, 0, 0, 0, 1, 1), "", "wrote 1 game into 'o' (1 warning)"},
      {"updated", result(0, 0, 3, 0, 0, 3), "",
       "wrote 3 games into 'o': 3 updated (the earlier files are now .cht.bak) (0 warnings)"},
      {"one updated among new", result(2, 0, 1, 0, 0, 3), "",
       "wrote 3 games into 'o': 2 as .cht, 1 updated (the earlier file is now .cht.bak) "
       "(0 warnings)"},
      {"kept, with a hint", result(0, 3, 0, 0, 0, 3), "use --replace to update",
       "wrote 3 games into 'o': 3 as .cht.bak, because the .cht files exist "
       "(use --replace to update them) (0 warnings)"},
      {"one kept, the window's hint", result(2, 1, 0, 0, 0, 3), "tick Replace to update",
       "wrote 3 games into 'o': 2 as .cht, 1 as .cht.bak, because the .cht file exists "
       "(tick Replace to update it) (0 warnings)"},
      {"kept, no way to update", result(0, 2, 0, 0, 0, 2), "",
       "wrote 2 games into 'o': 2 as .cht.bak, because the .cht files exist (0 warnings)"},
      {"repeated in the database", repeated_replaced, "use --replace to update",
       "wrote 3 games into 'o': 1 as .cht, 2 as .cht.bak, repeated in the database "
       "(1 replaced a .bak of this run) (1 warning)"},
      {"damaged games skipped", result(199, 0, 0, 0, 102, 300), "",
       "wrote 199 of 300 games into 'o' (101 skipped: damaged; see warnings)"},
      {"stopped", stopped, "", "stopped after 2 games written into 'o' (0 warnings)"},
      {"few updated, the rest unchanged", with_unchanged(result(0, 0, 12, 0, 0, 4000), 3988), "",
       "4000 games in 'o': 12 updated (the earlier files are now .cht.bak), 3988 unchanged "
       "(0 warnings)"},
      {"all unchanged", with_unchanged(result(0, 0, 0, 0, 0, 2), 2), "use --replace to update",
       "2 games in 'o': 2 unchanged (0 warnings)"},
      {"new, kept and unchanged", with_unchanged(result(1, 1, 0, 0, 0, 3), 1),
       "use --replace to update",
       "3 games in 'o': 1 as .cht, 1 as .cht.bak, because the .cht file exists "
       "(use --replace to update it), 1 unchanged (0 warnings)"},
      {"unchanged, damaged games skipped", with_unchanged(result(0, 0, 1, 0, 3, 5), 2), "",
       "3 of 5 games in 'o': 1 updated (the earlier file is now .cht.bak), 2 unchanged "
       "(2 skipped: damaged; see warnings)"},
      {"stopped, some unchanged", with_unchanged(stopped, 3), "",
       "stopped after 5 games in 'o': 2 as .cht, 3 unchanged (0 warnings)"},
      {"chosen games", of_database(result(12, 0, 0, 0, 0, 12), 3000), "",
       "wrote 12 of 3,000 games into 'o' (0 warnings)"},
      {"chosen games, thousands of them", of_database(result(1200, 0, 0, 0, 1, 1200), 65536), "",
       "wrote 1,200 of 65,536 games into 'o' (1 warning)"},
      {"chosen games, kept", of_database(result(0, 2, 0, 0, 0, 2), 3), "tick Replace to update",
       "wrote 2 of 3 games into 'o': 2 as .cht.bak, because the .cht files exist "
       "(tick Replace to update them) (0 warnings)"},
      {"chosen games, unchanged", of_database(with_unchanged(result(0, 0, 0, 0, 0, 2), 2), 3000),
       "", "2 of 3,000 games in 'o': 2 unchanged (0 warnings)"},
      {"chosen games, damaged ones skipped", of_database(result(11, 0, 0, 0, 1, 12), 3000), "",
       "wrote 11 of 12 games into 'o' (1 skipped: damaged; see warnings)"},
      {"chosen games, stopped", of_database(stopped, 3000), "",
       "stopped after 2 games written into 'o' (0 warnings)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeRun(c.result, "o", c.hint), c.summary) << c.name;
  }
}

// Each game's file name is its code, an underscore, its id as eight lowercase hex digits, and
// .cht. The file uses CR LF line ends and closes with a GameInfo section holding the name, code
// and id. Progress ends at 2 of 2.
TEST_F(ConversionTest, WritesOneFileAGameIntoTheOutputFolder) {
  WriteDatabase(TwoGames());
  const ConversionResult result = Run();
  ASSERT_TRUE(result.ok()) << result.error.message();
  EXPECT_EQ(result.games_written(), 2u);
  EXPECT_EQ(result.written_cht, 2u);
  EXPECT_FALSE(result.stopped());
  EXPECT_THAT(heard_.Placements(), ElementsAre(Pair(out("AAAA_00000001.cht"), Placement::kCht),
                                               Pair(out("BBBB_00000002.cht"), Placement::kCht)));
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("AAAA_00000001.cht", "BBBB_00000002.cht"));
  EXPECT_EQ(ReadFileText(out("AAAA_00000001.cht")),
            "[a]\r\nON=ffffffff,1,0,0,0,1,0,0,0;\r\n[GameInfo]\r\nName=first\r\n"
            "gamecode=AAAA\r\ngameid=0x00000001\r\n");
  EXPECT_EQ(heard_.progress.back(), std::make_pair(std::uint64_t{2}, std::uint64_t{2}));
}

// A separator is appended to the folder's path even when it already ends in one, so the stored
// path holds two in a row; the files still land in out_dir().
TEST_F(ConversionTest, SeparatorIsAppendedEvenAfterOne) {
  WriteDatabase(TwoGames());
  const ConversionResult result = Run(out_dir() + kPathSeparator);
  ASSERT_TRUE(result.ok());
  ASSERT_THAT(heard_.stored, Not(IsEmpty()));
  EXPECT_EQ(heard_.stored.front().path,
            out_dir() + kPathSeparator + kPathSeparator + "AAAA_00000001.cht");
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("AAAA_00000001.cht", "BBBB_00000002.cht"));
}

// Both .cht names are taken, so the second run writes every game as .cht.bak. The first file is
// left byte for byte, and the .bak holds the new game name.
TEST_F(ConversionTest, SecondRunWritesEveryGameToItsBakNameAndKeepsTheFirst) {
  WriteDatabase(TwoGames());
  ASSERT_TRUE(Run().ok());
  const std::string first = ReadFileText(out("AAAA_00000001.cht"));
  WriteDatabase(DatabaseBuilder().Game("AAAA", 1, "changed").Game("BBBB", 2, "b"));
  const ConversionResult again = Run();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.written_cht, 0u);
  EXPECT_EQ(again.written_bak, 2u);
  EXPECT_THAT(heard_.Placements(),
              ElementsAre(Pair(out("AAAA_00000001.cht.bak"), Placement::kBak),
                          Pair(out("BBBB_00000002.cht.bak"), Placement::kBak)));
  EXPECT_THAT(ListDir(out_dir()),
              ElementsAre("AAAA_00000001.cht", "AAAA_00000001.cht.bak", "BBBB_00000002.cht",
                          "BBBB_00000002.cht.bak"));
  EXPECT_EQ(ReadFileText(out("AAAA_00000001.cht")), first);
  EXPECT_THAT(ReadFileText(out("AAAA_00000001.cht.bak")), HasSubstr("Name=changed"));
}

// Any entry of the .cht name counts as taken, whether it can be read or not.
TEST_F(ConversionTest, EntriesThatCannotBeReadStillTakeTheName) {
  if (kWindows) GTEST_SKIP() << kNoSymbolicLinks;
  // A folder at one .cht name and a dangling link at the other both send their game to .cht.bak.
  // The link is never followed, so its target is not created.
  WriteDatabase(DatabaseBuilder().Game("AAAA", 1, "a").Game("BBBB", 2, "b"));
  fs::create_directory(out("AAAA_00000001.cht"));
  fs::create_symlink(temp_.Join("nowhere"), out("BBBB_00000002.cht"));
  const ConversionResult result = Run();
  ASSERT_TRUE(result.ok()) << result.error.message();
  EXPECT_TRUE(fs::is_regular_file(out("AAAA_00000001.cht.bak")));
  EXPECT_TRUE(fs::is_regular_file(out("BBBB_00000002.cht.bak")));
  EXPECT_FALSE(fs::exists(temp_.Join("nowhere")));
}

// With replace, a folder at the .cht name is no earlier file to keep: the
// run says so of the .cht, and leaves the folder and the .bak name alone.
TEST_F(ConversionTest, ReplacingWhereAFolderStandsSaysItIsAFolder) {
  WriteDatabase(DatabaseBuilder().Game("AAAA", 1, "a"));
  // With replace on, an existing .cht file would be replaced. A folder there instead fails the run
  // with a message naming the path, and no .bak is made next to it.
  fs::create_directory(out("AAAA_00000001.cht"));
  ConversionRequest request = Request(out_dir());
  request.replace = true;
  const ConversionResult result = Run(request);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error.message(),
            "cannot replace " + Quoted(out("AAAA_00000001.cht")) + ": it is a folder");
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("AAAA_00000001.cht"));
}

// A link at the .bak name is replaced by the new file; what it points at is
// never opened: a full device would fail the write, a file elsewhere would
// be overwritten.
TEST_F(ConversionTest, LinkAtTheBakNameIsReplacedNotWrittenThrough) {
  if (kWindows) GTEST_SKIP() << kNoSymbolicLinks;
  WriteFileBytes(temp_.Join("elsewhere.cht"), {'k', 'e', 'p', 't'});
  struct Case {
    const char* name;
    std::string target;
  } cases[] = {
      {"a device that is always full", "/dev/full"},
      {"a file outside the output folder", temp_.Join("elsewhere.cht")},
  };
  WriteDatabase(TwoGames());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_dir());
    fs::create_directory(out_dir());
    ASSERT_TRUE(Run().ok());
    const std::string kept = ReadFileText(out("AAAA_00000001.cht"));
    // After the first run both .cht files exist; the link takes only AAAA's .bak name.
    fs::create_symlink(c.target, out("AAAA_00000001.cht.bak"));

    // The link is no file that holds the game's file: it is replaced. The
    // other game's .cht holds its file, and no .bak is there: left as it is.
    const ConversionResult result = Run();
    ASSERT_TRUE(result.ok()) << result.error.message();
    EXPECT_EQ(result.written_bak, 1u);
    EXPECT_EQ(result.unchanged, 1u);
    EXPECT_FALSE(fs::is_symlink(out("AAAA_00000001.cht.bak")));
    // The new .bak is a regular file holding what the first run wrote. elsewhere.cht, checked
    // after both cases, still reads kept.
    EXPECT_EQ(ReadFileText(out("AAAA_00000001.cht.bak")), kept);
    EXPECT_EQ(ReadFileText(out("AAAA_00000001.cht")), kept);
    EXPECT_THAT(ListDir(out_dir()),
                ElementsAre("AAAA_00000001.cht", "AAAA_00000001.cht.bak", "BBBB_00000002.cht"));
  }
  EXPECT_EQ(ReadFileText(temp_.Join("elsewhere.cht")), "kept");
}

TEST_F(ConversionTest, InputThatCannotBeReadEndsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string input;
    std::string message;
  } cases[] = {
      {"empty path", "", "the input path is empty"},
      {"missing file", temp_.Join("missing.dat"),
       Quoted(temp_.Join("missing.dat")) + " does not exist"},
      {"a directory", out_dir(), Quoted(out_dir()) + " is a folder, not a database"},
      {"a device", kNullDevice, "cannot read " + Quoted(kNullDevice) + ": not a regular file"},
  };
  // Each bad input ends the run before the output folder is touched: the folder stays empty and no
  // stored path is reported.
  for (const Case& c : cases) {
    ConversionRequest request = Request(out_dir());
    request.input_path = c.input;
    const ConversionResult result = Run(request);
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_THAT(result.error.message(), HasSubstr(c.message)) << c.name;
    EXPECT_THAT(ListDir(out_dir()), IsEmpty()) << c.name;
    EXPECT_THAT(heard_.stored, IsEmpty()) << c.name;
  }
}

// Both sizes are too short for a database. The message says which of the two it is and names the
// input in quotes.
TEST_F(ConversionTest, FileTooShortToBeADatabaseIsNamedInTheError) {
  struct Case {
    const char* name;
    std::size_t size;
    const char* message;
  } cases[] = {
      {"empty", 0, "is empty"},
      {"one byte short of the first index entry", 0x10F, "not a cheat database"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(input(), std::vector<std::uint8_t>(c.size, 0));
    const ConversionResult result = Run();
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_THAT(result.error.message(), AllOf(HasSubstr(c.message), HasSubstr(Quoted(input()))))
        << c.name;
    EXPECT_THAT(ListDir(out_dir()), IsEmpty()) << c.name;
  }
}

// The output folder is checked before anything runs: an enciphered database
// is not even deciphered when there is nowhere to put its files.
TEST_F(ConversionTest, OutputFolderThatCannotBeUsedEndsTheRunBeforeDeciphering) {
  // The database is marked enciphered, so a run that went ahead would first call the deciphering
  // program. No recorded call and no input.out show that each bad folder was caught before that.
  WriteDatabase(TwoGames().EncipheredFlag(1));
  WriteFileBytes(temp_.Join("a file"), {'x'});
  struct Case {
    const char* name;
    std::string folder;
    std::string message;
  } cases[] = {
      {"missing", temp_.Join("no such folder"),
       "output folder " + Quoted(temp_.Join("no such folder")) + " does not exist"},
      {"a file", temp_.Join("a file"),
       "output folder " + Quoted(temp_.Join("a file")) + " is not a folder"},
      {"empty", "", "the output folder is empty"},
  };
  for (const Case& c : cases) {
    const ConversionResult result = Run(c.folder);
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_THAT(result.error.message(), HasSubstr(c.message)) << c.name;
    EXPECT_EQ(result.games_written(), 0u) << c.name;
    EXPECT_THAT(launcher_.calls, IsEmpty()) << c.name;
  }
  EXPECT_FALSE(fs::exists(temp_.Join("no such folder")));
  EXPECT_FALSE(fs::exists(input() + ".out"));
}

// Asked to, a run makes a missing output folder, but only one level of it,
// and never through a link.
TEST_F(ConversionTest, MissingOutputFolderIsMadeWhenItsParentIsThere) {
  WriteDatabase(TwoGames());
  struct Case {
    const char* name;
    std::string folder;
    bool create;
    bool made;         // the folder exists after the run, made by it
    std::string error;  // empty: the run converts
  };
  // made is true only when this run made the folder. A folder whose parent is missing is not made,
  // and neither is a folder the run was not asked to make.
  std::vector<Case> cases = {
      {"made", temp_.Join("new"), true, true, ""},
      {"there already", out_dir(), true, false, ""},
      {"not asked", temp_.Join("not asked"), false, false, "does not exist"},
      {"parent missing", temp_.Join("no parent") + "/new", true, false, "does not exist"},
      {"a file there", temp_.Join("a file"), true, false,
       "output folder " + Quoted(temp_.Join("a file")) + " is not a folder"},
  };
  WriteFileBytes(temp_.Join("a file"), {'x'});
#ifndef _WIN32
  cases.push_back({"a device there", "/dev/null", true, false,
                   "output folder '/dev/null' is not a folder"});
  fs::create_directory(temp_.Join("elsewhere"));
  // A directory link whose target does not exist. Making the output folder through it would create
  // elsewhere/target, which the last check rules out.
  fs::create_directory_symlink(temp_.Join("elsewhere") + "/target", temp_.Join("dangling"));
  cases.push_back({"a link to nowhere", temp_.Join("dangling"), true, false, "dangling"});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionRequest request = Request(c.folder);
    request.create_output_folder = c.create;
    const ConversionResult result = Run(request);
    EXPECT_EQ(result.created_output_folder, c.made);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error.message();
      EXPECT_THAT(ListDir(c.folder), ElementsAre("AAAA_00000001.cht", "BBBB_00000002.cht"));
    } else {
      EXPECT_FALSE(result.ok());
      EXPECT_THAT(result.error.message(), HasSubstr(c.error));
    }
  }
  EXPECT_FALSE(fs::exists(temp_.Join("not asked")));
  EXPECT_FALSE(fs::exists(temp_.Join("no parent")));
#ifndef _WIN32
  EXPECT_FALSE(fs::exists(temp_.Join("elsewhere") + "/target")) << "made through the link";
#endif
}

// A folder is made only for a run that writes into it: the input is read
// and known to be a database (deciphered first where it must be) before
// the folder is made, and a run that made it and wrote nothing removes it.
// A missing input is named as such, not as a missing folder.
TEST_F(ConversionTest, RunThatWritesNothingLeavesNoFolderBehind) {
  WriteFileBytes(temp_.Join("text.dat"), std::vector<std::uint8_t>(0x200, 'x'));
  // Already set, so the run stops at once. Its error text goes unchecked, since the expected
  // substring is empty.
  const std::atomic<bool> stopped = true;
  struct Case {
    const char* name;
    std::function<void(ConversionRequest&)> change;
    std::string error;
    bool deciphered;  // the deciphering program was run
  };
  const Case cases[] = {
      {"missing input", [&](ConversionRequest& r) { r.input_path = temp_.Join("missing.dat"); },
       Quoted(temp_.Join("missing.dat")) + " does not exist", false},
      {"missing input and parent",
       [&](ConversionRequest& r) {
         r.input_path = temp_.Join("none") + "/x.dat";
         r.output_folder = temp_.Join("none") + "/x_cheats";
       },
       Quoted(temp_.Join("none") + "/x.dat") + " does not exist", false},
      {"not a database", [&](ConversionRequest& r) { r.input_path = temp_.Join("text.dat"); },
       "is not a Tarn cheat database (it is a text file)", false},
      {"no game chosen", [](ConversionRequest& r) { r.game_patterns = {"ZZZZ"}; },
       "no game", false},
      {"stopped", [&](ConversionRequest& r) { r.stop = &stopped; }, "", false},
      {"deciphered copy not a database",
       [&](ConversionRequest&) {
         WriteDatabase(TwoGames().EncipheredFlag(1));
         launcher_.copy = std::vector<std::uint8_t>(0x200, 'x');
       },
       "not a cheat database", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a plain database, no earlier input.out and no recorded calls. The
    // case's change runs after these steps, so it can replace the database.
    WriteDatabase(TwoGames());
    fs::remove(input() + ".out");
    launcher_.calls.clear();
    ConversionRequest request = Request(temp_.Join("new"));
    request.create_output_folder = true;
    c.change(request);
    const ConversionResult result = Run(request);
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.error.message(), HasSubstr(c.error));
    EXPECT_FALSE(result.created_output_folder);
    EXPECT_FALSE(fs::exists(request.output_folder)) << "left behind";
    EXPECT_EQ(launcher_.calls.size(), c.deciphered ? 1u : 0u);
    if (c.deciphered) {
      EXPECT_EQ(launcher_.calls[0].working_dir, "")
          << "run in the folder before it is there";
    }
  }
}

TEST_F(ConversionTest, HostileGameCodesStayInsideTheOutputFolder) {
  WriteDatabase(DatabaseBuilder()
                    .Game("../x", 1, "up").Game(std::string("/\0\0\0", 4), 2, "root")
                    .Game("\\..\\", 3, "back"));
  const ConversionResult result = Run();
  ASSERT_TRUE(result.ok()) << result.error.message();
  EXPECT_THAT(ListDir(out_dir()),
              ElementsAre(".._x_00000001.cht", "_..__00000003.cht", "_____00000002.cht"));
  EXPECT_THAT(ListDir(temp_.path()), ElementsAre("cheats.dat", "out"));
  EXPECT_THAT(ReadFileText(out("_____00000002.cht")), HasSubstr("gamecode=/\r\n"));
}

// A code that a cheat file cannot hold as it is gets a warning naming the
// game, so that the user knows it will not pack back as it was; zeros at a
// code's end come back and say nothing.
TEST_F(ConversionTest, CodeThatItsFileCannotHoldIsWarnedOf) {
  const struct {
    const char* name;
    std::string code;
    std::string warning;  // empty: none
  } cases[] = {
      {"a zero byte first", std::string("\0BCD", 4),
       "game '\\x00BCD' (id 00000001): its code begins with a zero byte"},
      {"a zero byte inside", std::string("AB\0D", 4),
       "game 'AB\\x00D' (id 00000001): its code holds a zero byte before its end"},
      {"a line feed", "A\nCD", "game 'A\\x0aCD' (id 00000001): its code holds a line break"},
      // Only CR LF ends a line of the file: a lone CR is the code's.
      {"a carriage return", "AB\rD", ""},
      {"a carriage return last", "ABC\r", ""},
      {"zeros at the end", std::string("AB\0\0", 4), ""},
      {"letters", "ABCD", ""},
  };
  // A fresh folder for each case, so every run writes a .cht rather than a .bak.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_dir());
    fs::create_directory(out_dir());
    WriteDatabase(DatabaseBuilder().Game(c.code, 1, "name").Cheat("a", {1}));
    const ConversionResult result = Run();
    ASSERT_TRUE(result.ok()) << result.error.message();
    EXPECT_EQ(result.games_written(), 1u);
    if (c.warning.empty()) {
      EXPECT_THAT(heard_.warnings, IsEmpty());
    } else {
      // The warning names the game by its escaped code and its id, and says the code will not
      // survive packing back.
      EXPECT_THAT(heard_.warnings,
                  ElementsAre(AllOf(HasSubstr(c.warning),
                                    HasSubstr("packed back, the game will not have this code"))));
    }
  }
}

TEST_F(ConversionTest, PlainDatabaseNeverLooksForTheDecipheringProgram) {
  WriteDatabase(TwoGames());
  ConversionRequest request = Request(out_dir());
  // A plain database needs no deciphering, so a missing startup folder and a missing program do
  // not matter, and nothing is launched.
  request.startup_dir = temp_.Join("no such folder");
  request.decipher_program = temp_.Join("no such program");
  EXPECT_TRUE(Run(request).ok());
  EXPECT_THAT(launcher_.calls, IsEmpty());
  EXPECT_FALSE(fs::exists(input() + ".out"));
}

// The program gets absolute paths and runs in the output folder; its copy,
// not the input, is what is converted.
TEST_F(ConversionTest, EncipheredDatabaseIsConvertedFromTheDecipheredCopy) {
  WriteDatabase(DatabaseBuilder().Game("ENCI", 1, "as read").EncipheredFlag(1));
  launcher_.copy = TwoGames().Build();
  const ConversionResult result = Run();
  ASSERT_TRUE(result.ok()) << result.error.message();
  ASSERT_EQ(launcher_.calls.size(), 1u);
  // The program is decipher_program exactly; its arguments are -d, the input and input.out, both
  // absolute.
  EXPECT_EQ(launcher_.calls[0].program, temp_.Join("stand-in tarncrypt"));
  EXPECT_THAT(launcher_.calls[0].args, ElementsAre("-d", input(), input() + ".out"));
  // The working directory is the output folder with a separator appended, the same way stored
  // paths are built.
  EXPECT_EQ(launcher_.calls[0].working_dir, out_dir() + kPathSeparator);
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("AAAA_00000001.cht", "BBBB_00000002.cht"));
  EXPECT_THAT(result.warnings, IsEmpty());
}

// A copy whose flag is still set is converted as it is, with a warning that
// comes before the walk's own, also when only one is kept.
TEST_F(ConversionTest, CopyThatStillLooksEncipheredIsConvertedWithAWarningFirst) {
  // The copy still carries the enciphered flag and lacks its last byte. Two warnings follow: first
  // the flag on input.out, then the walk's warning about BBBB.
  WriteDatabase(TwoGames().EncipheredFlag(1));
  auto copy = TwoGames().EncipheredFlag(1).Build();
  copy.pop_back();  // the second game's cheat cut short
  launcher_.copy = copy;
  for (const std::size_t kept : {std::size_t{100}, std::size_t{1}, std::size_t{0}}) {
    SCOPED_TRACE("keeping " + std::to_string(kept));
    fs::remove(input() + ".out");  // so that the stand-in's copy is a new file
    ConversionRequest request = Request(out_dir());
    // warnings_kept caps result.warnings at the first that many warnings, while warning_count
    // still counts both. Keeping 1 leaves only the flag warning; keeping 0 leaves none.
    request.warnings_kept = kept;
    const ConversionResult result = Run(request);
    ASSERT_TRUE(result.ok()) << result.error.message();
    EXPECT_THAT(heard_.warnings,
                ElementsAre(AllOf(HasSubstr(Quoted(input() + ".out")),
                                  HasSubstr("still has its enciphered flag set")),
                            HasSubstr("'BBBB'")));
    EXPECT_EQ(result.warning_count, 2u);
    EXPECT_EQ(result.warnings,
              std::vector<std::string>(heard_.warnings.begin(),
                                       heard_.warnings.begin() +
                                           static_cast<std::ptrdiff_t>(kept < 2 ? kept : 2)));
  }
}

TEST_F(ConversionTest, StopAskedForBeforeTheRunWritesNothing) {
  WriteDatabase(TwoGames());
  // With stop set from the start, the run reports stopped, writes no game and leaves the folder
  // empty.
  const std::atomic<bool> stop = true;
  ConversionRequest request = Request(out_dir());
  request.stop = &stop;
  const ConversionResult result = Run(request);
  EXPECT_TRUE(result.stopped()) << result.error.message();
  EXPECT_EQ(result.games_written(), 0u);
  EXPECT_THAT(ListDir(out_dir()), IsEmpty());
}

TEST_F(ConversionTest, ListingTellsEveryGameAndWritesNothing) {
  WriteDatabase(TwoGames());
  // ListGames reports each game to the observer's listed, in database order, and writes nothing
  // into the folder. A missing input fails a listing just as it fails a run.
  const ListingResult listing = ListGames(Request(out_dir()), launcher_, heard_);
  ASSERT_TRUE(listing.ok()) << listing.error.message();
  EXPECT_EQ(listing.games, 2u);
  ASSERT_EQ(heard_.listed.size(), 2u);
  EXPECT_EQ(heard_.listed[0].name, "first");
  EXPECT_EQ(heard_.listed[1].FileName(), "BBBB_00000002.cht");
  EXPECT_THAT(ListDir(out_dir()), IsEmpty());

  ConversionRequest missing = Request(out_dir());
  missing.input_path = temp_.Join("missing.dat");
  EXPECT_THAT(ListGames(missing, launcher_, heard_).error.message(), HasSubstr("does not exist"));
}

TEST(GameSummaryTest, TextsShowTheCodeTheIdentifierAndTheFileName) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> code;
    std::uint32_t id;
    const char* code_text;
    const char* id_text;
    const char* file_name;
  } cases[] = {
      {"printable", {'A', 'B', 'C', 'D'}, 0x2A1F, "ABCD", "00002a1f", "ABCD_00002a1f.cht"},
      {"control and zero bytes", {'\n', 'B', 0, 0x7F}, 0xFFFFFFFF, "\\x0aB\\x00\\x7f", "ffffffff",
       "_B_\x7f_ffffffff.cht"},
      {"backslash and slash", {'\\', '/', '.', '.'}, 0, "\\x5c/..", "00000000",
       "__.._00000000.cht"},
      {"high bytes", {0x80, 0xFF, ' ', '~'}, 7, "\\x80\\xff ~", "00000007",
       "\x80\xff ~_00000007.cht"},
  };
  for (const Case& c : cases) {
    GameSummary game;
    game.code = c.code;
    game.id = c.id;
    EXPECT_EQ(game.CodeText(), c.code_text) << c.name;
    EXPECT_EQ(game.IdText(), c.id_text) << c.name;
    EXPECT_EQ(game.FileName(), c.file_name) << c.name;
  }
}

}  // namespace
}  // namespace tarn2lumora
