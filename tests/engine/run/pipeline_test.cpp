#include "engine/run/pipeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/run/listing.h"
#include "engine/store/cheat_file_store.h"
#include "tests/support/database_builder.h"
#include "tests/support/recording_observer.h"
#include "tests/support/worked_example.h"

namespace tarn2lumora {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
using ::testing::StartsWith;
using testing::DatabaseBuilder;
using testing::RecordingObserver;
using testing::StoreU32Le;

constexpr char kGameInfoOnly[] =
    "[GameInfo]\r\nName=g\r\ngamecode=ABCD\r\ngameid=0x00000001\r\n";

// A MemoryStore that counts the calls made from a thread other than the one
// that made it: the pipeline promises there are none.
class SameThreadStore : public CheatFileStore {
 public:
  explicit SameThreadStore(std::size_t capacity) : files_(capacity) {}

  Status StoreNew(const std::string& name, std::string_view bytes,
                  bool* taken) override {
    Note();
    return files_.StoreNew(name, bytes, taken);
  }
  Status StoreReplacing(const std::string& name, std::string_view bytes) override {
    Note();
    return files_.StoreReplacing(name, bytes);
  }
  Status StoreNewElseReplacing(const std::string& name, const std::string& fallback,
                               std::string_view bytes, bool* at_fallback) override {
    Note();
    return files_.StoreNewElseReplacing(name, fallback, bytes, at_fallback);
  }
  Status StoreMovingAside(const std::string& name, const std::string& backup,
                          std::string_view bytes, bool* moved) override {
    Note();
    return files_.StoreMovingAside(name, backup, bytes, moved);
  }
  std::string PathOf(const std::string& name) const override { return files_.PathOf(name); }

  const std::map<std::string, std::string>& files() const { return files_.files(); }
  int calls_off_thread() const { return calls_off_thread_; }

 private:
  void Note() {
    if (std::this_thread::get_id() != thread_) ++calls_off_thread_;
  }

  MemoryStore files_;
  std::thread::id thread_ = std::this_thread::get_id();
  int calls_off_thread_ = 0;
};

// A conversion into memory: its result, what its observer heard and the
// files it stored.
struct Outcome {
  ConversionResult result;
  RecordingObserver heard;
  std::map<std::string, std::string> files;
};

Outcome Convert(std::span<const std::uint8_t> data, const PipelineOptions& options = {},
                std::size_t capacity = SIZE_MAX) {
  Outcome outcome;
  SameThreadStore store(capacity);
  outcome.result = ConvertDatabase(data, store, &outcome.heard, options, "cheats.dat");
  outcome.files = store.files();
  EXPECT_EQ(store.calls_off_thread(), 0);
  EXPECT_EQ(outcome.heard.calls_off_thread, 0);
  return outcome;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, text] : files) names.push_back(name);
  return names;
}

// One index entry and nothing after it, not even the zero entry; its record
// is the header, all zero bytes: a game without a name or items.
std::vector<std::uint8_t> IndexPastTheData() {
  auto db = DatabaseBuilder().Game("ABCD", 1, "g").Build();
  db.resize(0x110);
  StoreU32Le(db, 0x108, 0);
  return db;
}

TEST(PipelineTest, WorkedExampleDatabaseGivesTheExampleFile) {
  const Outcome outcome = Convert(testing::WorkedExample().Build());
  ASSERT_TRUE(outcome.result.ok()) << outcome.result.error.message();
  EXPECT_EQ(outcome.result.games_written(), 1u);
  EXPECT_EQ(outcome.result.written_cht, 1u);
  EXPECT_THAT(outcome.heard.Placements(),
              ElementsAre(Pair(testing::kWorkedExampleFileName, Placement::kCht)));
  EXPECT_THAT(outcome.result.warnings, IsEmpty());
  EXPECT_EQ(outcome.result.warning_count, 0u);
  EXPECT_EQ(outcome.files.at(testing::kWorkedExampleFileName), testing::kWorkedExampleText);
  // The game as the observer was told of it.
  ASSERT_EQ(outcome.heard.stored.size(), 1u);
  const GameSummary& game = outcome.heard.stored[0].game;
  EXPECT_EQ(game.CodeText(), "ABCD");
  EXPECT_EQ(game.id, 0x2A1Fu);
  EXPECT_EQ(game.item_count, 3u);
  EXPECT_EQ(game.name, "Sample Game");
}

TEST(PipelineTest, GamesAreWrittenInIndexOrderEachWithItsOwnItems) {
  const auto db = DatabaseBuilder()
                      .Game("BBBB", 2, "second in name").Cheat("b", {})
                      .Game("AAAA", 1, "first in name").Folder("f", 0)
                      .Build();
  const Outcome outcome = Convert(db);
  EXPECT_THAT(outcome.heard.Paths(), ElementsAre("BBBB_00000002.cht", "AAAA_00000001.cht"));
  EXPECT_EQ(outcome.files.at("AAAA_00000001.cht"),
            "[f]\r\n[GameInfo]\r\nName=first in name\r\ngamecode=AAAA\r\ngameid=0x00000001\r\n");
}

TEST(PipelineTest, TakenNameSendsTheGameToTheBakNameEachTime) {
  const auto db = DatabaseBuilder()
                      .Game("ABCD", 1, "one").Game("ABCD", 1, "two").Game("ABCD", 1, "three")
                      .Build();
  const Outcome outcome = Convert(db);
  EXPECT_EQ(outcome.result.games_written(), 3u);
  EXPECT_EQ(outcome.result.written_cht, 1u);
  EXPECT_EQ(outcome.result.written_bak, 2u);
  EXPECT_EQ(outcome.result.repeated_bak, 2u);
  EXPECT_EQ(outcome.result.repeated_replaced, 1u);
  EXPECT_THAT(outcome.heard.Placements(),
              ElementsAre(Pair("ABCD_00000001.cht", Placement::kCht),
                          Pair("ABCD_00000001.cht.bak", Placement::kBak),
                          Pair("ABCD_00000001.cht.bak", Placement::kBak)));
  EXPECT_THAT(outcome.files.at("ABCD_00000001.cht"), HasSubstr("Name=one\r\n"));
  EXPECT_THAT(outcome.files.at("ABCD_00000001.cht.bak"), HasSubstr("Name=three\r\n"));
  // The third game's file replaced the second's: that is worth a warning.
  EXPECT_THAT(outcome.result.warnings,
              ElementsAre(AllOf(HasSubstr("'ABCD' (id 00000001)"), HasSubstr("repeats"))));
}

TEST(PipelineTest, GameWithoutItemsGetsOnlyItsGameInfo) {
  const Outcome outcome = Convert(DatabaseBuilder().Game("ABCD", 1, "g").Build());
  EXPECT_EQ(outcome.files.at("ABCD_00000001.cht"), kGameInfoOnly);
}

TEST(PipelineTest, IndexStartingWithZeroCodeYieldsNoGames) {
  const Outcome outcome = Convert(DatabaseBuilder().Build());
  EXPECT_TRUE(outcome.result.ok());
  EXPECT_EQ(outcome.result.games_written(), 0u);
  EXPECT_THAT(outcome.result.warnings, IsEmpty());
  EXPECT_THAT(outcome.files, IsEmpty());
  EXPECT_THAT(outcome.heard.stored, IsEmpty());
}

TEST(PipelineTest, DataShorterThanTheFirstIndexEntryIsAnErrorForEveryLength) {
  const auto db = DatabaseBuilder().Game("ABCD", 1, "g").Build();
  for (std::size_t size = 0; size < 0x110; ++size) {
    const Outcome outcome = Convert(std::span(db).first(size));
    EXPECT_FALSE(outcome.result.ok()) << size;
    EXPECT_THAT(outcome.result.error.message(),
                AllOf(HasSubstr("'cheats.dat'"),
                      HasSubstr(size == 0 ? "is empty" : "not a cheat database")))
        << size;
    EXPECT_THAT(outcome.files, IsEmpty()) << size;
    EXPECT_THAT(outcome.heard.progress, IsEmpty()) << size;
  }
}

// A first game whose name lies outside the data tells that the data is of
// another kind.
TEST(PipelineTest, FirstGameWhoseNameLiesOutsideTheDataIsNotADatabase) {
  for (const std::uint32_t record : {0xFFFFFFF0u, 0u}) {
    auto db = DatabaseBuilder().Game("ABCD", 1, "a").Game("EFGH", 2, "b").Build();
    StoreU32Le(db, 0x108, record == 0 ? static_cast<std::uint32_t>(db.size()) : record);
    const Outcome outcome = Convert(db);
    EXPECT_THAT(outcome.result.error.message(),
                AllOf(HasSubstr("not a cheat database"), HasSubstr("'cheats.dat'")))
        << record;
    EXPECT_THAT(outcome.files, IsEmpty()) << record;
  }
}

TEST(PipelineTest, UnknownItemTypeEndsOnlyThatGamesItems) {
  const auto db = DatabaseBuilder()
                      .Game("ABCD", 1, "g").Cheat("kept", {}).RawItem(0x01000000, "odd")
                      .Cheat("lost", {})
                      .Game("EFGH", 2, "h").Cheat("next", {})
                      .Build();
  const Outcome outcome = Convert(db);
  ASSERT_TRUE(outcome.result.ok());
  EXPECT_EQ(outcome.files.at("ABCD_00000001.cht"),
            std::string("[kept]\r\nON=ffffffff,0,0,0,0;\r\n") + kGameInfoOnly);
  EXPECT_THAT(outcome.files.at("EFGH_00000002.cht"), HasSubstr("[next]\r\n"));
  EXPECT_THAT(outcome.result.warnings,
              ElementsAre(AllOf(HasSubstr("'ABCD'"), HasSubstr("00000001"),
                                HasSubstr("item 2 of 3"), HasSubstr("unknown type 0x1"))));
  EXPECT_EQ(outcome.result.warning_count, 1u);
  EXPECT_EQ(outcome.heard.warnings, outcome.result.warnings);
}

TEST(PipelineTest, GameWhoseNameCannotBeReadIsSkippedWithAWarning) {
  auto db =
      DatabaseBuilder().Game("ABCD", 1, "a").Game("EFGH", 2, "b").Game("IJKL", 3, "c").Build();
  StoreU32Le(db, 0x118, static_cast<std::uint32_t>(db.size()));  // second record at the end
  const Outcome outcome = Convert(db);
  EXPECT_TRUE(outcome.result.ok());
  EXPECT_EQ(outcome.result.games_written(), 2u);
  EXPECT_THAT(Names(outcome.files), ElementsAre("ABCD_00000001.cht", "IJKL_00000003.cht"));
  EXPECT_THAT(outcome.result.warnings,
              ElementsAre(AllOf(HasSubstr("'EFGH' (id 00000002)"), HasSubstr("no file"))));
  // The skipped game still counts as done.
  EXPECT_THAT(outcome.heard.progress,
              ElementsAre(Pair(0u, 3u), Pair(1u, 3u), Pair(2u, 3u), Pair(3u, 3u)));
}

TEST(PipelineTest, ItemPastTheDataEndsTheGameButItsFileIsWritten) {
  auto db = DatabaseBuilder().Game("ABCD", 1, "g").Cheat("whole", {1}).Cheat("cut", {2, 3}).Build();
  db.resize(db.size() - 1);
  const Outcome outcome = Convert(db);
  EXPECT_TRUE(outcome.result.ok());
  EXPECT_EQ(outcome.files.at("ABCD_00000001.cht"),
            std::string("[whole]\r\nON=ffffffff,1,0,0,0,1,0,0,0;\r\n") + kGameInfoOnly);
  EXPECT_THAT(outcome.result.warnings,
              ElementsAre(AllOf(HasSubstr("'ABCD'"), HasSubstr("item 2 of 2"),
                                HasSubstr("past the end"))));
}

TEST(PipelineTest, IndexWithoutZeroEntryEndsWithAWarning) {
  const Outcome outcome = Convert(IndexPastTheData());
  EXPECT_TRUE(outcome.result.ok()) << outcome.result.error.message();
  EXPECT_THAT(outcome.heard.Paths(), ElementsAre("ABCD_00000001.cht"));
  ASSERT_THAT(outcome.result.warnings, Not(IsEmpty()));
  EXPECT_THAT(outcome.result.warnings.back(), HasSubstr("index entry at 0x110"));
  EXPECT_EQ(outcome.heard.warnings, outcome.result.warnings);
}

TEST(PipelineTest, UnprintableCodeBytesAreEscapedInWarnings) {
  auto db = DatabaseBuilder().Game("ABCD", 1, "g").Game(std::string("A\nB\0", 4), 7, "g").Build();
  StoreU32Le(db, 0x118, 0xFFFFFFF0);
  const Outcome outcome = Convert(db);
  EXPECT_THAT(outcome.result.warnings, ElementsAre(HasSubstr("game 'A\\x0aB\\x00' (id 00000007)")));
}

TEST(PipelineTest, StoreFailureEndsTheRunAndKeepsEarlierFiles) {
  const auto db =
      DatabaseBuilder().Game("AAAA", 1, "a").Game("BBBB", 2, "b").Game("CCCC", 3, "c").Build();
  const std::size_t first_size = Convert(db).files.at("AAAA_00000001.cht").size();

  const Outcome outcome = Convert(db, {}, first_size + 1);
  EXPECT_FALSE(outcome.result.ok());
  EXPECT_THAT(outcome.result.error.message(), HasSubstr("BBBB_00000002.cht"));
  EXPECT_EQ(outcome.result.games_written(), 1u);
  EXPECT_THAT(Names(outcome.files), ElementsAre("AAAA_00000001.cht"));
  EXPECT_THAT(outcome.heard.Paths(), ElementsAre("AAAA_00000001.cht"));
  EXPECT_THAT(outcome.heard.progress, ElementsAre(Pair(0u, 3u), Pair(1u, 3u)));
}

TEST(ListingTest, ListingShowsEveryReadableGameWithItsItemCount) {
  const auto db = DatabaseBuilder()
                      .Game("ABCD", 0x2A1F, "Sample Game").Folder("F", 1).Cheat("c", {})
                      .Game("EFGH", 2, "Other").ItemCount(0x01000005)
                      .Build();
  RecordingObserver heard;
  const ListingResult listing = ListDatabase(db, heard);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing.games, 2u);
  ASSERT_EQ(heard.listed.size(), 2u);
  EXPECT_EQ(heard.listed[0].name, "Sample Game");
  EXPECT_EQ(heard.listed[0].id, 0x2A1Fu);
  EXPECT_EQ(heard.listed[0].item_count, 2u);
  EXPECT_EQ(heard.listed[1].CodeText(), "EFGH");
  EXPECT_EQ(heard.listed[1].item_count, 5u);
  EXPECT_THAT(listing.warnings, ElementsAre(HasSubstr("'EFGH'")));
  EXPECT_EQ(listing.warning_count, 1u);
  EXPECT_EQ(heard.warnings, listing.warnings);
  EXPECT_THAT(heard.stored, IsEmpty());
}

TEST(ListingTest, GameWhoseNameCannotBeReadIsLeftOutAndWarningsBeyondTheKeptAreCounted) {
  auto db = DatabaseBuilder()
                .Game("ABCD", 1, "a").Game("EFGH", 2, "b").Game("IJKL", 3, "c").Cheat("c", {1})
                .Build();
  StoreU32Le(db, 0x118, static_cast<std::uint32_t>(db.size()));  // second record at the end
  db.pop_back();  // and the third game's cheat cut short
  RecordingObserver heard;
  const ListingResult listing = ListDatabase(db, heard, {}, 1, "cheats.dat");
  ASSERT_TRUE(listing.ok()) << listing.error.message();
  EXPECT_EQ(listing.games, 2u);
  ASSERT_EQ(heard.listed.size(), 2u);
  EXPECT_EQ(heard.listed[0].CodeText(), "ABCD");
  EXPECT_EQ(heard.listed[1].CodeText(), "IJKL");
  EXPECT_THAT(heard.warnings, ElementsAre(HasSubstr("'EFGH'"), HasSubstr("'IJKL'")));
  EXPECT_THAT(listing.warnings, ElementsAre(heard.warnings[0]));
  EXPECT_EQ(listing.warning_count, 2u);

  const ListingResult too_short =
      ListDatabase(std::span(db).first(0x10F), heard, {}, 1, "cheats.dat");
  EXPECT_THAT(too_short.error.message(), AllOf(HasSubstr("not a cheat database"),
                                               HasSubstr("'cheats.dat'")));
}

// Many games, so that the walk fills several batches: every 97th shares one
// code and identifier (the .bak rule across batches, and from the third on a
// warning that the .bak was replaced), every 50th has an item of an unknown
// type.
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

// The code and identifier of game `i` of ManyGames, as warnings name them.
std::string ManyGamesLabel(int i) {
  char label[64];
  std::snprintf(label, sizeof label, "game '%s' (id %08x)", i % 97 == 0 ? "DUPE" : "GAME",
                i % 97 == 0 ? 7u : static_cast<unsigned>(i));
  return label;
}

// The warnings of ManyGames(games) in index order, each as its start and a
// part of the rest.
std::vector<std::pair<std::string, std::string>> ManyGamesWarnings(int games) {
  std::vector<std::pair<std::string, std::string>> warnings;
  for (int i = 0; i < games; ++i) {
    if (i % 50 == 0) warnings.emplace_back(ManyGamesLabel(i) + ": ", "unknown type 0x20");
    if (i % 97 == 0 && i >= 2 * 97) warnings.emplace_back(ManyGamesLabel(i) + " repeats", ".bak");
  }
  return warnings;
}

// The files of ManyGames(games) with their placements, in index order.
std::vector<std::pair<std::string, Placement>> ManyGamesFiles(int games) {
  std::vector<std::pair<std::string, Placement>> files;
  for (int i = 0; i < games; ++i) {
    if (i % 97 != 0) {
      char name[32];
      std::snprintf(name, sizeof name, "GAME_%08x.cht", static_cast<unsigned>(i));
      files.emplace_back(name, Placement::kCht);
    } else if (i == 0) {
      files.emplace_back("DUPE_00000007.cht", Placement::kCht);
    } else {
      files.emplace_back("DUPE_00000007.cht.bak", Placement::kBak);
    }
  }
  return files;
}

PipelineOptions WithOverlap(Overlap overlap) {
  PipelineOptions options;
  options.overlap = overlap;
  return options;
}

constexpr Overlap kBothWays[] = {Overlap::kNever, Overlap::kAlways};

const char* Describe(Overlap overlap) {
  return overlap == Overlap::kNever ? "in turn" : "overlapped";
}

TEST(PipelineWarningsTest, FirstWarningsAreKeptEveryOneIsCountedAndHeardInIndexOrder) {
  constexpr int kGames = 2000;
  const auto db = ManyGames(kGames);
  const auto warnings = ManyGamesWarnings(kGames);
  const auto files = ManyGamesFiles(kGames);
  ASSERT_EQ(warnings.size(), 59u);  // 40 unknown types, 19 repeated .bak

  for (const Overlap overlap : kBothWays) {
    for (const std::size_t kept :
         {std::size_t{0}, std::size_t{7}, std::size_t{59}, std::size_t{1000}}) {
      SCOPED_TRACE(std::string(Describe(overlap)) + ", keeping " + std::to_string(kept));
      PipelineOptions options = WithOverlap(overlap);
      options.warnings_kept = kept;
      const Outcome outcome = Convert(db, options);
      ASSERT_TRUE(outcome.result.ok()) << outcome.result.error.message();

      ASSERT_EQ(outcome.heard.warnings.size(), warnings.size());
      for (std::size_t w = 0; w < warnings.size(); ++w) {
        EXPECT_THAT(outcome.heard.warnings[w],
                    AllOf(StartsWith(warnings[w].first), HasSubstr(warnings[w].second)))
            << "warning " << w;
      }
      EXPECT_EQ(outcome.result.warning_count, warnings.size());
      const std::size_t expected_kept = std::min(kept, warnings.size());
      EXPECT_EQ(outcome.result.warnings,
                std::vector<std::string>(outcome.heard.warnings.begin(),
                                         outcome.heard.warnings.begin() +
                                             static_cast<std::ptrdiff_t>(expected_kept)));

      EXPECT_EQ(outcome.heard.Placements(), files);
      EXPECT_EQ(outcome.result.written_cht, 1980u);  // 2000 games, 21 of them DUPE
      EXPECT_EQ(outcome.result.written_bak, 20u);
    }
  }
}

TEST(PipelineStopTest, StopEndsTheRunBeforeTheNextGameAndKeepsTheFilesStored) {
  const auto db = ManyGames(1000);
  const auto files = ManyGamesFiles(1000);
  // 600 files reach past the first batch, which the overlapped walk has
  // handed over while the next is being filled.
  for (const Overlap overlap : kBothWays) {
    for (const std::size_t stop_after : {std::size_t{0}, std::size_t{1}, std::size_t{600}}) {
      SCOPED_TRACE(std::string(Describe(overlap)) + ", stop after " + std::to_string(stop_after));
      std::atomic<bool> stop = stop_after == 0;
      PipelineOptions options = WithOverlap(overlap);
      options.stop = &stop;
      Outcome outcome;
      outcome.heard.after_file_stored = [&] {
        if (outcome.heard.stored.size() == stop_after) stop = true;
      };
      SameThreadStore store(SIZE_MAX);
      outcome.result = ConvertDatabase(db, store, &outcome.heard, options);
      EXPECT_TRUE(outcome.result.ok()) << outcome.result.error.message();
      EXPECT_TRUE(outcome.result.stopped);
      EXPECT_EQ(outcome.result.games_written(), stop_after);
      const std::vector<std::pair<std::string, Placement>> stored(
          files.begin(), files.begin() + static_cast<std::ptrdiff_t>(stop_after));
      EXPECT_EQ(outcome.heard.Placements(), stored);
      std::set<std::string> names;
      for (const auto& [name, placement] : stored) names.insert(name);
      EXPECT_EQ(Names(store.files()), std::vector<std::string>(names.begin(), names.end()));
      ASSERT_THAT(outcome.heard.progress, Not(IsEmpty()));
      EXPECT_EQ(outcome.heard.progress.back(),
                std::make_pair(std::uint64_t{stop_after}, std::uint64_t{1000}));
      EXPECT_EQ(store.calls_off_thread(), 0);
    }
  }
}

void ExpectSame(const Outcome& a, const Outcome& b, const std::string& name) {
  EXPECT_EQ(a.result.written_cht, b.result.written_cht) << name;
  EXPECT_EQ(a.result.written_bak, b.result.written_bak) << name;
  EXPECT_EQ(a.result.replaced_cht, b.result.replaced_cht) << name;
  EXPECT_EQ(a.result.repeated_bak, b.result.repeated_bak) << name;
  EXPECT_EQ(a.result.repeated_replaced, b.result.repeated_replaced) << name;
  EXPECT_EQ(a.result.warnings, b.result.warnings) << name;
  EXPECT_EQ(a.result.warning_count, b.result.warning_count) << name;
  EXPECT_EQ(a.result.stopped, b.result.stopped) << name;
  EXPECT_EQ(a.result.error.message(), b.result.error.message()) << name;
  EXPECT_EQ(a.heard.Placements(), b.heard.Placements()) << name;
  EXPECT_EQ(a.heard.warnings, b.heard.warnings) << name;
  EXPECT_EQ(a.heard.progress, b.heard.progress) << name;
  EXPECT_TRUE(a.files == b.files) << name;
}

TEST(PipelineOverlapTest, OverlappedWalkGivesTheSameResultAndFiles) {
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
    const Outcome in_turn = Convert(c.data, WithOverlap(Overlap::kNever));
    const Outcome overlapped = Convert(c.data, WithOverlap(Overlap::kAlways));
    ExpectSame(in_turn, overlapped, c.name);
  }
  const Outcome outcome = Convert(many, WithOverlap(Overlap::kAlways));
  EXPECT_EQ(outcome.result.games_written(), 2000u);
  EXPECT_EQ(outcome.files.count("DUPE_00000007.cht.bak"), 1u);
  EXPECT_EQ(outcome.result.warnings.size(), ManyGamesWarnings(2000).size());
}

TEST(PipelineOverlapTest, StoreFailureEndsBothWaysAtTheSameGame) {
  const auto many = ManyGames(3000);
  const Outcome full = Convert(many, WithOverlap(Overlap::kNever));
  std::size_t total = 0;
  for (const auto& [name, text] : full.files) total += text.size();
  for (std::size_t capacity : {std::size_t{0}, std::size_t{100}, total / 5, total / 2, total - 1}) {
    const Outcome in_turn = Convert(many, WithOverlap(Overlap::kNever), capacity);
    const Outcome overlapped = Convert(many, WithOverlap(Overlap::kAlways), capacity);
    EXPECT_FALSE(overlapped.result.ok()) << capacity;
    ExpectSame(in_turn, overlapped, "capacity " + std::to_string(capacity));
  }
}

}  // namespace
}  // namespace tarn2lumora
