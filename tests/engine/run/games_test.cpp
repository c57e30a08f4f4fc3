/*
 * Tests the layer that picks games and converts them from a database opened once. GameMatcher is
 * checked against code, identifier and name, and WithThousands against number formatting.
 * OpenedDatabase is opened from a ConversionRequest and then lists games, gives each game's cheat
 * file text and converts chosen subsets. Those results are compared with what ListGames and
 * RunConversion produce from the same input. A counting launcher records whether the decipher
 * program ran. Fixture helpers write either a built database, a deliberately damaged one or an
 * enciphered copy as the input file.
 */
#include "engine/games.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/conversion.h"
#include "engine/process.h"
#include "tests/support/database_builder.h"
#include "tests/support/output_folder_fixture.h"
#include "tests/support/recording_observer.h"
#include "tools/tarncrypt/cipher.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::DatabaseBuilder;
using testing::ListDir;
using testing::ReadFileText;
using testing::RecordingObserver;
using testing::StoreU32Le;
using testing::WriteFileBytes;

// The system's launcher, counting the programs it starts.
class CountingLauncher : public ProcessLauncher {
 public:
  // Counts every call before passing it to the system launcher, so tests can compare `starts` to
  // see whether deciphering ran: 0 for plain input, and 1 for enciphered input opened once, even
  // after later conversions.
  ProcessOutcome Launch(const std::string& program,
                        const std::vector<std::string>& args,
                        const std::string& working_dir,
                        const std::atomic<bool>* stop) override {
    ++starts;
    return system_->Launch(program, args, working_dir, stop);
  }

  // Number of Launch calls since construction; tests read it directly.
  int starts = 0;

 private:
  // The real launcher from MakeSystemLauncher, owned here, which does the actual work of each
  // Launch.
  std::unique_ptr<ProcessLauncher> system_ = MakeSystemLauncher();
};

// What a folder holds, by name.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  // Keys are sorted, so two folders compare equal by map equality whatever order ListDir returns.
  std::map<std::string, std::string> files;
  for (const std::string& name : ListDir(folder)) {
    files[name] = ReadFileText(fs::path(folder) / name);
  }
  return files;
}

// Blank text matches everything, and plain text matches case-insensitively as part of one field.
// The identifier reads as eight hex digits, so 0x2a1f matches "2a1f" and "00002A1F". Text with *
// or ? is a pattern over the whole name only.
TEST(GameMatcherTest, MatchesPartsOfCodeIdentifierOrNameAndWildcardsAsGameDoes) {
  const std::array<std::uint8_t, 4> zeld = {'Z', 'E', 'L', 'D'};
  const struct {
    const char* text;
    std::uint32_t id;
    const char* name;
    bool matches;
  } cases[] = {
      {"", 0x11, "Zelda Sword", true},
      {"   ", 0x11, "Zelda Sword", true},
      {"sword", 0x11, "Zelda Sword", true},
      {"SWORD", 0x11, "Zelda Sword", true},
      {"  da sw  ", 0x11, "Zelda Sword", true},
      {"swords", 0x11, "Zelda Sword", false},
      {"eld", 0x11, "Mario", true},             // part of the code
      {"zeld", 0x11, "Mario", true},            // the code, in another case
      {"2a1f", 0x2a1f, "Mario", true},          // part of the identifier
      {"00002A1F", 0x2a1f, "Mario", true},      // the whole identifier
      {"0x2a1f", 0x2a1f, "Mario", false},       // not as written in a file
      {"zeld_00000011", 0x11, "Mario", false},  // no part of one field
      {"*sword", 0x11, "Zelda Sword", true},
      {"*SWORD*", 0x11, "Zelda Sword", true},
      {"sword*", 0x11, "Zelda Sword", false},   // a pattern takes the whole name
      {"zelda?sword", 0x11, "Zelda Sword", true},
      {"zelda?sword", 0x11, "Zelda  Sword", false},
      {"ZEL?", 0x11, "Mario", false},           // wildcards match names only
      {"*", 0x11, "", true},
      {"?*", 0x11, "", false},
      {"é", 0x11, "Pokémon", true},             // bytes beyond ASCII as they are
  };
  for (const auto& c : cases) {
    // Every case uses a fresh matcher against code ZELD; the streamed text names the failing row.
    EXPECT_EQ(GameMatcher(c.text).Matches(zeld, c.id, c.name), c.matches)
        << "'" << c.text << "' against " << c.name;
  }
  // Text of spaces alone counts as empty, like "" in the table above.
  EXPECT_TRUE(GameMatcher(" ").empty());
  EXPECT_FALSE(GameMatcher("a").empty());
}

TEST(GameMatcherTest, NarrowsAnEarlierTextOnlyWhenEveryGameItMatchesTheEarlierMatched) {
  const struct {
    const char* earlier;
    const char* later;
    bool narrows;
  } cases[] = {
      {"", "ze", true},     {"ze", "zel", true},  {"ze", "ZEL", true},
      {"el", "zel", true},  {"zel", "ze", false}, {"ze", "ma", false},
      {"ze", "*ze*", false}, {"*ze*", "*zel*", false}, {"*", "ze", false},
      {"ze", "", false},
  };
  // Per the table, plain later text narrows when it contains the earlier one ("el" then "zel"),
  // but not the reverse ("zel" then "ze"). A pattern on either side never narrows, and empty
  // earlier text is narrowed by any plain text, but not by empty text.
  for (const auto& c : cases) {
    EXPECT_EQ(GameMatcher(c.later).Narrows(GameMatcher(c.earlier)), c.narrows)
        << "'" << c.earlier << "' then '" << c.later << "'";
  }
}

TEST(WithThousandsTest, SeparatesThousandsWithCommas) {
  const struct {
    std::uint64_t n;
    const char* text;
  } cases[] = {{0, "0"},         {12, "12"},         {999, "999"},
               {1000, "1,000"},  {3000, "3,000"},    {65536, "65,536"},
               {999999, "999,999"}, {1000000, "1,000,000"},
               {18446744073709551615u, "18,446,744,073,709,551,615"}};
  // The last case is the largest uint64_t, checking that grouping keeps every digit.
  for (const auto& c : cases) EXPECT_EQ(WithThousands(c.n), c.text) << c.n;
}

class OpenedDatabaseTest : public testing::OutputFolderFixture {
 protected:
  // Every test reads input() and writes out_dir(), deciphering with the program at TARNCRYPT_PATH
  // when needed.
  ConversionRequest Request() const {
    ConversionRequest request;
    request.input_path = input();
    request.output_folder = out_dir();
    request.decipher_program = TARNCRYPT_PATH;
    return request;
  }

  // On failure this records a test failure and returns null, so callers still ASSERT_NE before
  // use.
  std::unique_ptr<OpenedDatabase> Open() {
    std::unique_ptr<OpenedDatabase> opened;
    const Status status = OpenedDatabase::Open(Request(), launcher_, &opened);
    EXPECT_TRUE(status.ok()) << status.message();
    return opened;
  }

  // Three games in the index, the second's record past the end of the data
  // (its name cannot be read), the third's last cheat cut short.
  void WriteDamagedDatabase() const {
    auto db = DatabaseBuilder()
                  .Game("ABCD", 1, "a").Cheat("x", {1})
                  .Game("EFGH", 2, "b")
                  .Game("IJKL", 3, "c").Cheat("c", {1})
                  .Build();
    // Index entries are 16 bytes from 0x100, so 0x118 is the word at offset 8 of the second entry,
    // its record offset. Setting it to db.size() points that record past the end.
    StoreU32Le(db, 0x118, static_cast<std::uint32_t>(db.size()));
    // Dropping the final byte cuts short the third game's last cheat.
    db.pop_back();
    WriteFileBytes(input(), db);
  }

  static DatabaseBuilder ThreeGames() {
    DatabaseBuilder db;
    // Two ZELD games differ only by id, so their file names differ by id; the first puts its cheat
    // in a folder.
    db.Game("ZELD", 0x11, "Zelda Sword").Folder("Items", 1).Cheat("Max HP", {0x02001234, 0x3e7})
        .Game("MARI", 0x22, "Mario").Cheat("Moon jump", {0x02000010, 0x1})
        .Game("ZELD", 0x44, "Zelda Shield").Cheat("Shield", {0x1}).Cheat("Rupees", {0x2, 0x3});
    return db;
  }

  CountingLauncher launcher_;
};

TEST_F(OpenedDatabaseTest, ListsTheGamesAsAListingDoesWithTheirNamesInTheDatabasesBytes) {
  WriteDamagedDatabase();
  const auto opened = Open();
  ASSERT_NE(opened, nullptr);
  // The unreadable second game is not listed, so index 1 is IJKL, whose `entry` of 2 is still its
  // position in the index.
  ASSERT_EQ(opened->GameCount(), 2u);
  EXPECT_EQ(opened->Summary(0).CodeText(), "ABCD");
  EXPECT_EQ(opened->Summary(1).CodeText(), "IJKL");
  EXPECT_EQ(opened->Game(1).id, 3u);
  EXPECT_EQ(opened->Game(1).entry, 2u);
  EXPECT_EQ(opened->Game(0).item_count, 1u);
  EXPECT_EQ(opened->Game(0).cheat_count, 1u);
  // The third game's cut cheat is not in its file.
  EXPECT_EQ(opened->Game(1).item_count, 1u);
  // The cut cheat is not counted, while its item is.
  EXPECT_EQ(opened->Game(1).cheat_count, 0u);
  EXPECT_EQ(opened->Name(1), "c");

  RecordingObserver heard;
  const ListingResult listing = ListGames(Request(), launcher_, heard);
  EXPECT_EQ(opened->Warnings(), listing.warnings);
  // The two warnings are for the unreadable record and the cut cheat, the same list a listing
  // gives.
  EXPECT_EQ(opened->WarningCount(), 2u);
  EXPECT_EQ(opened->InputPath(), input());
  EXPECT_EQ(opened->BytesPath(), input());
  // A plain database is read as is, so no program is started.
  EXPECT_EQ(launcher_.starts, 0);
}

TEST_F(OpenedDatabaseTest, CheatFileHoldsTheBytesARunWrites) {
  WriteFileBytes(input(), ThreeGames().Build());
  const auto opened = Open();
  ASSERT_NE(opened, nullptr);
  // The run writes every game into out_dir(), so each CheatFile can be checked against the file on
  // disk.
  ASSERT_TRUE(RunConversion(Request(), launcher_).ok());
  ASSERT_EQ(opened->GameCount(), 3u);
  for (std::size_t i = 0; i < opened->GameCount(); ++i) {
    EXPECT_EQ(opened->CheatFile(i), ReadFileText(out(opened->Summary(i).FileName()))) << i;
  }
  // The expected text uses CRLF endings and puts the [GameInfo] section after the cheats, with the
  // identifier as eight hex digits.
  EXPECT_EQ(opened->CheatFile(1),
            "[Moon jump]\r\nON=ffffffff,2,0,0,0,10,0,0,2,1,0,0,0;\r\n[GameInfo]\r\n"
            "Name=Mario\r\ngamecode=MARI\r\ngameid=0x00000022\r\n");
}

TEST_F(OpenedDatabaseTest, ConvertsTheChosenGamesOnlyAndSaysOfHowMany) {
  WriteFileBytes(input(), ThreeGames().Build());
  const auto opened = Open();
  ASSERT_NE(opened, nullptr);
  RecordingObserver heard;
  // The choice vector lines up with game indices: true, false, true picks games 0 and 2.
  const ConversionResult result = opened->Convert(Request(), {true, false, true}, &heard);
  ASSERT_TRUE(result.ok()) << result.error.message();
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("ZELD_00000011.cht", "ZELD_00000044.cht"));
  EXPECT_EQ(result.games_total, 2u);
  // games_total counts the chosen games and games_in_database every listed one, giving "2 of 3".
  EXPECT_EQ(result.games_in_database, 3u);
  EXPECT_EQ(DescribeRun(result, "o"), "wrote 2 of 3 games into 'o' (0 warnings)");
  ASSERT_EQ(heard.stored.size(), 2u);
  EXPECT_EQ(heard.stored[1].game.name, "Zelda Shield");
  EXPECT_EQ(ReadFileText(out("ZELD_00000044.cht")), opened->CheatFile(2));

  // Again, with the files there: kept as .bak, as a run keeps them.
  const ConversionResult again = opened->Convert(Request(), {false, true, false});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(DescribeRun(again, "o"), "wrote 1 of 3 games into 'o' (0 warnings)");
  EXPECT_THAT(ListDir(out_dir()),
              ElementsAre("MARI_00000022.cht", "ZELD_00000011.cht", "ZELD_00000044.cht"));
}

TEST_F(OpenedDatabaseTest, EveryGameChosenIsTheRunOfTheWholeDatabase) {
  WriteDamagedDatabase();
  const auto opened = Open();
  ASSERT_NE(opened, nullptr);
  RecordingObserver heard;
  // Choosing every listed game of the damaged database must give the same files, description and
  // warnings as a whole run. games_in_database of 0 marks it as such a run.
  const ConversionResult chosen = opened->Convert(Request(), {true, true}, &heard);
  const auto files = FilesIn(out_dir());
  // The folder is emptied so the run writes afresh instead of meeting the files just written.
  fs::remove_all(out_dir());
  fs::create_directory(out_dir());
  RecordingObserver heard_run;
  const ConversionResult run = RunConversion(Request(), launcher_, &heard_run);

  EXPECT_EQ(FilesIn(out_dir()), files);
  EXPECT_EQ(chosen.games_in_database, 0u);
  EXPECT_EQ(DescribeRun(chosen, "o"), DescribeRun(run, "o"));
  EXPECT_EQ(DescribeRun(chosen, "o"),
            "wrote 2 of 3 games into 'o' (1 skipped: damaged; see warnings)");
  EXPECT_EQ(chosen.warnings, run.warnings);
  EXPECT_EQ(heard.warnings, heard_run.warnings);
}

TEST_F(OpenedDatabaseTest, ChosenGamesAmongDamagedOnesAreCountedOfTheListedGames) {
  WriteDamagedDatabase();
  const auto opened = Open();
  ASSERT_NE(opened, nullptr);
  // Only IJKL is chosen; the description counts it of the 2 listed games, not the 3 in the index.
  const ConversionResult result = opened->Convert(Request(), {false, true});
  ASSERT_TRUE(result.ok()) << result.error.message();
  EXPECT_THAT(ListDir(out_dir()), ElementsAre("IJKL_00000003.cht"));
  // The game cut short is warned of, as a run warns of it.
  EXPECT_THAT(result.warnings, ElementsAre(HasSubstr("'IJKL'")));
  EXPECT_EQ(DescribeRun(result, "o"), "wrote 1 of 2 games into 'o' (1 warning)");
}

TEST_F(OpenedDatabaseTest, NoGameChosenOrAChoiceOfAnotherCountWritesNothing) {
  WriteFileBytes(input(), ThreeGames().Build());
  const auto opened = Open();
  ASSERT_NE(opened, nullptr);
  const std::string made = temp_.Join("made");
  ConversionRequest request = Request();
  request.output_folder = made;
  request.create_output_folder = true;
  const struct {
    const char* name;
    std::vector<bool> chosen;
    const char* error;
  } cases[] = {
      {"none", {false, false, false}, "is chosen; nothing was written"},
      {"too few", {true, true}, "not those of"},
      {"too many", {true, true, true, true}, "not those of"},
  };
  for (const auto& c : cases) {
    // Each bad choice fails before the folder is made, even with create_output_folder set.
    const ConversionResult result = opened->Convert(request, c.chosen);
    EXPECT_THAT(result.error.message(), HasSubstr(c.error)) << c.name;
    EXPECT_EQ(result.games_written(), 0u) << c.name;
    EXPECT_FALSE(fs::exists(made)) << c.name;
  }
}

TEST_F(OpenedDatabaseTest, AMissingOutputFolderIsMadeAsARunMakesIt) {
  WriteFileBytes(input(), ThreeGames().Build());
  const auto opened = Open();
  ASSERT_NE(opened, nullptr);
  ConversionRequest request = Request();
  request.output_folder = temp_.Join("made");
  request.create_output_folder = true;
  const ConversionResult result = opened->Convert(request, {false, true, false});
  ASSERT_TRUE(result.ok()) << result.error.message();
  EXPECT_TRUE(result.created_output_folder);
  EXPECT_THAT(ListDir(request.output_folder), ElementsAre("MARI_00000022.cht"));

  // Only a folder whose parent exists is made; a missing parent gives "does not exist".
  request.output_folder = temp_.Join("missing") + "/deeper";
  EXPECT_THAT(opened->Convert(request, {true, true, true}).error.message(),
              HasSubstr("does not exist"));
}

TEST_F(OpenedDatabaseTest, EncipheredDatabaseIsDecipheredOnceForTheListAndEveryRun) {
  std::vector<std::uint8_t> plain = ThreeGames().Build();
  std::vector<std::uint8_t> enciphered = plain;
  std::string error;
  // Encipher changes the copy in place, leaving `plain` for the comparison run below.
  ASSERT_TRUE(tarncrypt::Encipher(enciphered, &error)) << error;
  WriteFileBytes(input(), enciphered);

  const auto opened = Open();
  ASSERT_NE(opened, nullptr);
  // Opening deciphers once and reads the bytes from input() + ".out".
  EXPECT_EQ(launcher_.starts, 1);
  EXPECT_EQ(opened->BytesPath(), input() + ".out");
  ASSERT_EQ(opened->GameCount(), 3u);
  EXPECT_EQ(opened->Name(0), "Zelda Sword");
  ASSERT_TRUE(opened->Convert(Request(), {true, false, false}).ok());
  ASSERT_TRUE(opened->Convert(Request(), {true, true, true}).ok());
  // Still one start after two conversions: both reuse the deciphered bytes.
  EXPECT_EQ(launcher_.starts, 1);
  const auto files = FilesIn(out_dir());

  // The same files as a run of the plain database writes.
  const std::string plain_out = temp_.Join("plain");
  fs::create_directory(plain_out);
  // The plain bytes replace the input, so this run starts no program.
  WriteFileBytes(input(), plain);
  ConversionRequest request = Request();
  request.output_folder = plain_out;
  ASSERT_TRUE(RunConversion(request, launcher_).ok());
  // The first game's file, met again unchanged, was left as it was.
  EXPECT_EQ(files, FilesIn(plain_out));
}

TEST_F(OpenedDatabaseTest, OpeningFailsAsARunFails) {
  ConversionRequest request = Request();
  std::unique_ptr<OpenedDatabase> opened;
  EXPECT_THAT(OpenedDatabase::Open(request, launcher_, &opened).message(),
              HasSubstr("does not exist"));
  EXPECT_EQ(opened, nullptr);

  // Ten bytes of value 1 are not a database, so opening fails.
  WriteFileBytes(input(), std::vector<std::uint8_t>(10, 1));
  EXPECT_THAT(OpenedDatabase::Open(request, launcher_, &opened).message(),
              HasSubstr("not a"));

  // Stop is already set, so Open reports stopped and leaves `opened` null.
  std::atomic<bool> stop{true};
  WriteFileBytes(input(), ThreeGames().Build());
  request.stop = &stop;
  EXPECT_TRUE(OpenedDatabase::Open(request, launcher_, &opened).IsStopped());
  EXPECT_EQ(opened, nullptr);
}

}  // namespace
}  // namespace tarn2lumora
