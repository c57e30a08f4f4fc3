#include "engine/converter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"

namespace tarn2lumora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::DatabaseBuilder;
using testing::StoreU32Le;

constexpr char kGameInfoOnly[] =
    "[GameInfo]\r\nName=g\r\ngamecode=ABCD\r\ngameid=0x00000001\r\n";

std::vector<std::string> Names(const MemoryStore& store) {
  std::vector<std::string> names;
  for (const auto& [name, text] : store.files()) names.push_back(name);
  return names;
}

TEST(ConverterTest, WorkedExampleDatabaseGivesTheExampleFile) {
  const auto db = DatabaseBuilder()
                      .Game("ABCD", 0x2A1F, "Sample Game")
                      .Folder("Items", 1)
                      .Cheat("Max=HP", {0x02001234, 0x000003E7})
                      .Cheat("[Moon] jump", {0})
                      .Build();
  MemoryStore store;
  const ConversionResult result = ConvertDatabase(db, store);
  ASSERT_TRUE(result.ok()) << result.error.message();
  EXPECT_EQ(result.games_written, 1);
  EXPECT_THAT(result.files_written, ElementsAre("ABCD_00002a1f.cht"));
  EXPECT_THAT(result.warnings, IsEmpty());
  EXPECT_EQ(store.files().at("ABCD_00002a1f.cht"),
            "[Items]\r\n"
            "Max HP=ffffffff,2,0,0,0,34,12,0,2,e7,3,0,0;\r\n"
            "[ Moon  jump]\r\n"
            "ON=ffffffff,1,0,0,0,0,0,0,0;\r\n"
            "[GameInfo]\r\n"
            "Name=Sample Game\r\n"
            "gamecode=ABCD\r\n"
            "gameid=0x00002a1f\r\n");
}

TEST(ConverterTest, GamesAreWrittenInIndexOrderEachWithItsOwnItems) {
  const auto db = DatabaseBuilder()
                      .Game("BBBB", 2, "second in name").Cheat("b", {})
                      .Game("AAAA", 1, "first in name").Folder("f", 0)
                      .Build();
  MemoryStore store;
  const ConversionResult result = ConvertDatabase(db, store);
  EXPECT_THAT(result.files_written, ElementsAre("BBBB_00000002.cht", "AAAA_00000001.cht"));
  EXPECT_EQ(store.files().at("AAAA_00000001.cht"),
            "[f]\r\n[GameInfo]\r\nName=first in name\r\ngamecode=AAAA\r\ngameid=0x00000001\r\n");
}

TEST(ConverterTest, TakenNameSendsTheGameToTheBakNameEachTime) {
  const auto db = DatabaseBuilder()
                      .Game("ABCD", 1, "one").Game("ABCD", 1, "two").Game("ABCD", 1, "three")
                      .Build();
  MemoryStore store;
  const ConversionResult result = ConvertDatabase(db, store);
  EXPECT_EQ(result.games_written, 3);
  EXPECT_THAT(result.files_written,
              ElementsAre("ABCD_00000001.cht", "ABCD_00000001.cht.bak", "ABCD_00000001.cht.bak"));
  EXPECT_THAT(store.files().at("ABCD_00000001.cht"), HasSubstr("Name=one\r\n"));
  EXPECT_THAT(store.files().at("ABCD_00000001.cht.bak"), HasSubstr("Name=three\r\n"));
}

TEST(ConverterTest, GameWithoutItemsGetsOnlyItsGameInfo) {
  const auto db = DatabaseBuilder().Game("ABCD", 1, "g").Build();
  MemoryStore store;
  ConvertDatabase(db, store);
  EXPECT_EQ(store.files().at("ABCD_00000001.cht"), kGameInfoOnly);
}

TEST(ConverterTest, IndexStartingWithZeroCodeYieldsNoGames) {
  const auto db = DatabaseBuilder().Build();
  MemoryStore store;
  const ConversionResult result = ConvertDatabase(db, store);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.games_written, 0);
  EXPECT_THAT(result.warnings, IsEmpty());
  EXPECT_THAT(store.files(), IsEmpty());
}

TEST(ConverterTest, DataShorterThanTheFirstIndexEntryIsAnErrorForEveryLength) {
  const auto db = DatabaseBuilder().Game("ABCD", 1, "g").Build();
  for (std::size_t size = 0; size < 0x110; ++size) {
    MemoryStore store;
    const ConversionResult result = ConvertDatabase(std::span(db).first(size), store);
    EXPECT_FALSE(result.ok()) << size;
    EXPECT_THAT(result.error.message(), HasSubstr("not a cheat database")) << size;
    EXPECT_THAT(store.files(), IsEmpty()) << size;
  }
}

TEST(ConverterTest, UnknownItemTypeEndsOnlyThatGamesItems) {
  const auto db = DatabaseBuilder()
                      .Game("ABCD", 1, "g").Cheat("kept", {}).RawItem(0x01000000, "odd")
                      .Cheat("lost", {})
                      .Game("EFGH", 2, "h").Cheat("next", {})
                      .Build();
  MemoryStore store;
  const ConversionResult result = ConvertDatabase(db, store);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(store.files().at("ABCD_00000001.cht"),
            std::string("[kept]\r\nON=ffffffff,0,0,0,0;\r\n") + kGameInfoOnly);
  EXPECT_THAT(store.files().at("EFGH_00000002.cht"), HasSubstr("[next]\r\n"));
  EXPECT_THAT(result.warnings,
              ElementsAre(AllOf(HasSubstr("'ABCD'"), HasSubstr("00000001"),
                                HasSubstr("item 2 of 3"), HasSubstr("unknown type 0x1"))));
}

TEST(ConverterTest, GameWhoseNameCannotBeReadIsSkippedWithAWarning) {
  auto db = DatabaseBuilder().Game("ABCD", 1, "a").Game("EFGH", 2, "b").Build();
  StoreU32Le(db, 0x108, static_cast<std::uint32_t>(db.size()));  // first record at the end
  MemoryStore store;
  const ConversionResult result = ConvertDatabase(db, store);
  EXPECT_TRUE(result.ok());
  EXPECT_THAT(Names(store), ElementsAre("EFGH_00000002.cht"));
  EXPECT_THAT(result.warnings,
              ElementsAre(AllOf(HasSubstr("'ABCD' (id 00000001)"), HasSubstr("no file"))));
}

TEST(ConverterTest, ItemPastTheDataEndsTheGameButItsFileIsWritten) {
  auto db = DatabaseBuilder().Game("ABCD", 1, "g").Cheat("whole", {1}).Cheat("cut", {2, 3}).Build();
  db.resize(db.size() - 1);
  MemoryStore store;
  const ConversionResult result = ConvertDatabase(db, store);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(store.files().at("ABCD_00000001.cht"),
            std::string("[whole]\r\nON=ffffffff,1,0,0,0,1,0,0,0;\r\n") + kGameInfoOnly);
  EXPECT_THAT(result.warnings,
              ElementsAre(AllOf(HasSubstr("'ABCD'"), HasSubstr("item 2 of 2"),
                                HasSubstr("past the end"))));
}

TEST(ConverterTest, IndexWithoutZeroEntryEndsWithAWarning) {
  auto db = DatabaseBuilder().Game("ABCD", 1, "g").Build();
  db.resize(0x110);  // the first entry only: no room for the zero entry
  MemoryStore store;
  const ConversionResult result = ConvertDatabase(db, store);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.games_written, 0);  // its record was cut off too
  EXPECT_THAT(result.warnings.back(), HasSubstr("index entry at 0x110"));
}

TEST(ConverterTest, UnprintableCodeBytesAreEscapedInWarnings) {
  auto db = DatabaseBuilder().Game(std::string("A\nB\0", 4), 7, "g").Build();
  StoreU32Le(db, 0x108, 0xFFFFFFF0);
  MemoryStore store;
  const ConversionResult result = ConvertDatabase(db, store);
  EXPECT_THAT(result.warnings, ElementsAre(HasSubstr("game 'A\\x0aB\\x00' (id 00000007)")));
}

TEST(ConverterTest, StoreFailureEndsTheRunAndKeepsEarlierFiles) {
  const auto db = DatabaseBuilder().Game("AAAA", 1, "a").Game("BBBB", 2, "b").Game("CCCC", 3, "c").Build();
  MemoryStore probe;
  ConvertDatabase(db, probe);
  const std::size_t first_size = probe.files().at("AAAA_00000001.cht").size();

  MemoryStore store(first_size + 1);
  const ConversionResult result = ConvertDatabase(db, store);
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error.message(), HasSubstr("BBBB_00000002.cht"));
  EXPECT_EQ(result.games_written, 1);
  EXPECT_THAT(Names(store), ElementsAre("AAAA_00000001.cht"));
}

TEST(ConverterTest, ListingShowsEveryReadableGameWithItsItemCount) {
  auto db = DatabaseBuilder()
                .Game("ABCD", 0x2A1F, "Sample Game").Folder("F", 1).Cheat("c", {})
                .Game("EFGH", 2, "Other").ItemCount(0x01000005)
                .Build();
  const ListingResult listing = ListDatabase(db);
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(listing.games.size(), 2u);
  EXPECT_EQ(listing.games[0].name, "Sample Game");
  EXPECT_EQ(listing.games[0].id, 0x2A1Fu);
  EXPECT_EQ(listing.games[0].item_count, 2u);
  EXPECT_EQ(listing.games[1].item_count, 5u);
  EXPECT_THAT(listing.warnings, ElementsAre(HasSubstr("'EFGH'")));
}

}  // namespace
}  // namespace tarn2lumora

namespace tarn2lumora {
namespace {

using testing::DatabaseBuilder;

// Many games, so that the walk fills several batches: some share a code and
// identifier (the .bak rule across batches), some are damaged.
std::vector<std::uint8_t> ManyGames(int games) {
  DatabaseBuilder db;
  for (int i = 0; i < games; ++i) {
    db.Game(i % 97 == 0 ? "DUPE" : "GAME", i % 97 == 0 ? 7 : static_cast<std::uint32_t>(i),
            "game " + std::to_string(i));
    db.Folder("folder", 2).Cheat("a=1", {static_cast<std::uint32_t>(i)}).Cheat("b", {1, 2, 3});
    if (i % 50 == 0) db.RawItem(0x20000000, "odd");
    db.Cheat("[top]", {0xdeadbeef});
  }
  return db.Build();
}

std::vector<std::uint8_t> IndexPastTheData() {
  auto db = DatabaseBuilder().Game("ABCD", 1, "g").Build();
  db.resize(0x110);
  return db;
}

struct Outcome {
  ConversionResult result;
  std::map<std::string, std::string> files;
};

Outcome Convert(std::span<const std::uint8_t> data, Overlap overlap, std::size_t capacity = SIZE_MAX) {
  MemoryStore store(capacity);
  Outcome outcome{ConvertDatabase(data, store, overlap), store.files()};
  return outcome;
}

void ExpectSame(const Outcome& a, const Outcome& b, const std::string& name) {
  EXPECT_EQ(a.result.games_written, b.result.games_written) << name;
  EXPECT_EQ(a.result.files_written, b.result.files_written) << name;
  EXPECT_EQ(a.result.warnings, b.result.warnings) << name;
  EXPECT_EQ(a.result.error.message(), b.result.error.message()) << name;
  EXPECT_TRUE(a.files == b.files) << name;
}

TEST(ConverterOverlapTest, OverlappedWalkGivesTheSameResultAndFiles) {
  const auto many = ManyGames(2000);
  // One game whose file alone is larger than a batch.
  std::vector<std::uint32_t> long_code(400000, 0xabcdef01);
  const auto large = DatabaseBuilder()
                         .Game("BIG1", 1, "big").Cheat("huge", long_code)
                         .Game("NEXT", 2, "next").Cheat("small", {1})
                         .Build();
  struct Case {
    std::string name;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"many games", many},
      {"many games cut in the middle of a game", {many.begin(), many.begin() + many.size() / 2}},
      {"many games cut at the end", {many.begin(), many.end() - 1}},
      {"a game larger than a batch", large},
      {"no games", DatabaseBuilder().Build()},
      {"index that runs past the data", IndexPastTheData()},
      {"too short", std::vector<std::uint8_t>(100, 1)},
  };
  for (const Case& c : cases) {
    const Outcome in_turn = Convert(c.data, Overlap::kNever);
    const Outcome overlapped = Convert(c.data, Overlap::kAlways);
    ExpectSame(in_turn, overlapped, c.name);
  }
  const Outcome outcome = Convert(many, Overlap::kAlways);
  EXPECT_EQ(outcome.result.games_written, 2000);
  EXPECT_EQ(outcome.files.count("DUPE_00000007.cht.bak"), 1u);
  EXPECT_EQ(outcome.result.warnings.size(), 40u);  // every 50th game has an odd item
}

TEST(ConverterOverlapTest, StoreFailureEndsBothWaysAtTheSameGame) {
  const auto many = ManyGames(3000);
  const Outcome full = Convert(many, Overlap::kNever);
  std::size_t total = 0;
  for (const auto& [name, text] : full.files) total += text.size();
  for (std::size_t capacity : {std::size_t{0}, std::size_t{100}, total / 5, total / 2, total - 1}) {
    const Outcome in_turn = Convert(many, Overlap::kNever, capacity);
    const Outcome overlapped = Convert(many, Overlap::kAlways, capacity);
    EXPECT_FALSE(overlapped.result.ok()) << capacity;
    ExpectSame(in_turn, overlapped, "capacity " + std::to_string(capacity));
  }
}

}  // namespace
}  // namespace tarn2lumora
