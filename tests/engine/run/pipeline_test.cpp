#include "engine/run/pipeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/run/listing.h"
#include "engine/store/cheat_file_store.h"
#include "tarn2lumora/platform.h"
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

// A MemoryStore that notes the threads that call it, and can be told to
// fail every store of one name (and every move aside to it), or to ask the
// run to stop once it has stored a number of files.
//
// A store that fails may take its time, as a disk does: the failing call
// can wait for a number of other files to be stored first, which a second
// writer does meanwhile.
class WatchedStore : public CheatFileStore {
 public:
  explicit WatchedStore(std::size_t capacity = SIZE_MAX) : files_(capacity) {}

  Status StoreNew(const std::string& name, std::string_view bytes,
                  bool* taken) override {
    if (Status status = Note(name); !status.ok()) return status;
    return Stored(files_.StoreNew(name, bytes, taken));
  }
  Status StoreReplacing(const std::string& name, std::string_view bytes) override {
    if (Status status = Note(name); !status.ok()) return status;
    return Stored(files_.StoreReplacing(name, bytes));
  }
  Status StoreMovingAside(const std::string& name, const std::string& backup,
                          std::string_view bytes, bool* moved) override {
    if (Status status = Note(name); !status.ok()) return status;
    if (Status status = Note(backup); !status.ok()) return status;
    return Stored(files_.StoreMovingAside(name, backup, bytes, moved));
  }
  std::string PathOf(const std::string& name) const override { return files_.PathOf(name); }

  // Every store of the file `name` fails from now on, the first one once
  // `others` other files are stored meanwhile (or a few seconds passed).
  void FailAt(std::string name, std::size_t others = 0) {
    fail_at_ = std::move(name);
    others_ = others;
  }
  // Sets `*stop` once `files` files are stored.
  void StopAfter(std::size_t files, std::atomic<bool>* stop) {
    stop_after_ = files;
    stop_ = stop;
  }

  const std::map<std::string, std::string>& files() const { return files_.files(); }
  std::size_t threads() const { return threads_.size(); }
  bool only_from_this_thread() const {
    return threads_.empty() ||
           (threads_.size() == 1 && threads_.count(std::this_thread::get_id()) == 1);
  }

 private:
  Status Note(const std::string& name) {
    std::unique_lock lock(mutex_);
    threads_.insert(std::this_thread::get_id());
    if (name != fail_at_) return Status::Ok();
    const std::size_t until = stored_ + others_;
    others_ = 0;
    stored_more_.wait_for(lock, std::chrono::seconds(5), [&] { return stored_ >= until; });
    return Status::Error("cannot write '" + name + "': told to fail");
  }
  Status Stored(Status status) {
    if (!status.ok()) return status;
    std::lock_guard lock(mutex_);
    if (++stored_ == stop_after_ && stop_ != nullptr) *stop_ = true;
    stored_more_.notify_all();
    return status;
  }

  MemoryStore files_;
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
  std::string fail_at_;
  std::size_t others_ = 0;
  std::condition_variable stored_more_;
  std::size_t stored_ = 0;
  std::size_t stop_after_ = 0;
  std::atomic<bool>* stop_ = nullptr;
};

// A conversion into memory: its result, what its observer heard and the
// files it stored.
struct Outcome {
  ConversionResult result;
  RecordingObserver heard;
  std::map<std::string, std::string> files;
};

// Checks what holds for every run: the observer hears only from the
// calling thread, and no more threads store than were asked for.
void ExpectThreads(const WatchedStore& store, const RecordingObserver& heard,
                   const PipelineOptions& options) {
  EXPECT_EQ(heard.calls_off_thread, 0);
  EXPECT_LE(store.threads(), static_cast<std::size_t>(options.writers));
  if (options.writers == 1) {
    EXPECT_TRUE(store.only_from_this_thread());
  }
}

Outcome Convert(std::span<const std::uint8_t> data, const PipelineOptions& options = {},
                std::size_t capacity = SIZE_MAX) {
  Outcome outcome;
  WatchedStore store(capacity);
  outcome.result = ConvertDatabase(data, store, &outcome.heard, options, "cheats.dat");
  outcome.files = store.files();
  ExpectThreads(store, outcome.heard, options);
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

// Five games, two of whose names cannot be read: BADP's record lies past
// the end of the data, and no zero byte ends NOZR's name.
std::vector<std::uint8_t> GamesWithUnreadableNames() {
  auto db = DatabaseBuilder()
                .Game("ZELD", 0x11, "The Legend of the Sword").Cheat("a", {1})
                .Game("MARI", 0x22, "Kart Racer")
                .Game("BADP", 0x33, "past the end")
                .Game("ZELD", 0x44, "Sword II")
                .Game("NOZR", 0x55, "unended")
                .Build();
  StoreU32Le(db, 0x128, 0xFFFFFFF0);
  StoreU32Le(db, 0x148, static_cast<std::uint32_t>(db.size()));
  for (const char c : std::string_view("Unended Sword")) db.push_back(static_cast<std::uint8_t>(c));
  return db;
}

// "*" takes every game, as no pattern does: a game whose name cannot be
// read is warned of, not passed over in silence.
TEST(PipelineTest, GameWhoseNameCannotBeReadIsWarnedOfUnderStarAsWithoutAPattern) {
  const auto db = GamesWithUnreadableNames();
  const Outcome unfiltered = Convert(db);
  PipelineOptions star;
  star.game_patterns = {"*"};
  const Outcome starred = Convert(db, star);
  ASSERT_TRUE(starred.result.ok()) << starred.result.error.message();
  EXPECT_THAT(Names(starred.files),
              ElementsAre("MARI_00000022.cht", "ZELD_00000011.cht", "ZELD_00000044.cht"));
  EXPECT_EQ(starred.files, unfiltered.files);
  EXPECT_THAT(starred.result.warnings,
              ElementsAre(AllOf(HasSubstr("'BADP' (id 00000033)"), HasSubstr("no file")),
                          AllOf(HasSubstr("'NOZR' (id 00000055)"), HasSubstr("no file"))));
  EXPECT_EQ(starred.result.warnings, unfiltered.result.warnings);
  EXPECT_EQ(starred.heard.progress, unfiltered.heard.progress);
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

// With one writer nothing comes after the file that failed; two writers
// are the subject of PipelineWritersTest.
TEST(PipelineTest, StoreFailureEndsTheRunAndKeepsEarlierFiles) {
  const auto db =
      DatabaseBuilder().Game("AAAA", 1, "a").Game("BBBB", 2, "b").Game("CCCC", 3, "c").Build();
  const std::size_t first_size = Convert(db).files.at("AAAA_00000001.cht").size();

  PipelineOptions one_writer;
  one_writer.writers = 1;
  const Outcome outcome = Convert(db, one_writer, first_size + 1);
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

// The listing and the conversion follow one rule for --game: for every
// pattern they take the same games, warn of the same ones (those whose name
// cannot be read) and fail alike when none matches.
TEST(ListingTest, ListingAndConversionTakeAndWarnOfTheSameGamesForEveryPattern) {
  const auto db = GamesWithUnreadableNames();
  const std::vector<std::string> readable = {"ZELD_00000011.cht", "MARI_00000022.cht",
                                             "ZELD_00000044.cht"};
  const struct {
    const char* name;
    std::vector<std::string> patterns;
    std::vector<std::string> files;
    std::vector<std::string> warned;  // codes of the games warned of
  } cases[] = {
      {"no pattern", {}, readable, {"BADP", "NOZR"}},
      {"every name", {"*"}, readable, {"BADP", "NOZR"}},
      {"a name of one byte or more", {"?*"}, readable, {}},
      {"a code", {"ZELD"}, {"ZELD_00000011.cht", "ZELD_00000044.cht"}, {}},
      {"a code and id", {"ZELD_00000044"}, {"ZELD_00000044.cht"}, {}},
      {"a name in any case", {"*SWORD*"}, {"ZELD_00000011.cht", "ZELD_00000044.cht"}, {}},
      {"the code of an unreadable name", {"BADP"}, {}, {"BADP"}},
      {"its code and id", {"NOZR_00000055"}, {}, {"NOZR"}},
      {"its code beside a name", {"*racer", "NOZR"}, {"MARI_00000022.cht"}, {"NOZR"}},
      {"nothing", {"*zzz*", "QQQQ"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingObserver heard;
    const ListingResult listing = ListDatabase(db, heard, c.patterns, 100, "cheats.dat");
    std::vector<std::string> listed;
    for (const GameSummary& game : heard.listed) listed.push_back(game.FileName());

    PipelineOptions options;
    options.game_patterns = c.patterns;
    const Outcome converted = Convert(db, options);
    std::vector<std::string> stored;
    for (const auto& file : converted.heard.stored) stored.push_back(file.game.FileName());

    EXPECT_EQ(listed, c.files);
    EXPECT_EQ(stored, c.files);
    EXPECT_EQ(listing.games, c.files.size());
    EXPECT_EQ(converted.result.games_written(), c.files.size());
    EXPECT_EQ(listing.warnings, converted.result.warnings);
    EXPECT_EQ(converted.result.warnings.size(), c.warned.size());
    for (std::size_t i = 0; i < std::min(c.warned.size(), converted.result.warnings.size());
         ++i) {
      EXPECT_THAT(converted.result.warnings[i],
                  AllOf(HasSubstr("game '" + c.warned[i] + "'"), HasSubstr("no file written")));
    }
    EXPECT_EQ(listing.error.message(), converted.result.error.message());
    if (c.files.empty() && c.warned.empty()) {
      EXPECT_THAT(converted.result.error.message(),
                  HasSubstr("no game of 'cheats.dat' matches '*zzz*', 'QQQQ'"));
    } else {
      EXPECT_TRUE(converted.result.ok()) << converted.result.error.message();
    }
  }
}

// The stop flag is looked at before each game; an observer may set it (the
// command line's does when a line cannot be written). A filter that then
// has matched nothing yet is no error, nor is the index left unread.
TEST(ListingTest, ListingEndsBeforeTheNextGameOnceStopIsSet) {
  const auto db = DatabaseBuilder()
                      .Game("AAAA", 1, "a").Game("BBBB", 2, "b").Game("CCCC", 3, "c")
                      .Build();
  class StopAtSecond : public RecordingObserver {
   public:
    void Listed(const GameSummary& game) override {
      RecordingObserver::Listed(game);
      if (listed.size() == 2) stop = true;
    }
    std::atomic<bool> stop{false};
  };
  StopAtSecond heard;
  const ListingResult listing = ListDatabase(db, heard, {}, 100, "cheats.dat", &heard.stop);
  ASSERT_TRUE(listing.ok()) << listing.error.message();
  EXPECT_EQ(listing.games, 2u);
  ASSERT_EQ(heard.listed.size(), 2u);
  EXPECT_EQ(heard.listed[1].CodeText(), "BBBB");

  const std::atomic<bool> stopped{true};
  RecordingObserver none;
  const ListingResult filtered = ListDatabase(db, none, {"CCCC"}, 100, "cheats.dat", &stopped);
  EXPECT_TRUE(filtered.ok()) << filtered.error.message();
  EXPECT_THAT(none.listed, IsEmpty());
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

// How a run may go: the walk on the calling thread or its own, and one
// writer or two.
struct Way {
  Overlap overlap;
  int writers;

  PipelineOptions Options() const {
    PipelineOptions options;
    options.overlap = overlap;
    options.writers = writers;
    return options;
  }
  std::string Describe() const {
    return std::string(overlap == Overlap::kNever ? "in turn" : "overlapped") + ", " +
           std::to_string(writers) + (writers == 1 ? " writer" : " writers");
  }
};

// The first is the plainest: one thread does everything.
constexpr Way kEveryWay[] = {
    {Overlap::kNever, 1}, {Overlap::kAlways, 1}, {Overlap::kNever, 2}, {Overlap::kAlways, 2}};

TEST(PipelineWarningsTest, FirstWarningsAreKeptEveryOneIsCountedAndHeardInIndexOrder) {
  constexpr int kGames = 2000;
  const auto db = ManyGames(kGames);
  const auto warnings = ManyGamesWarnings(kGames);
  const auto files = ManyGamesFiles(kGames);
  ASSERT_EQ(warnings.size(), 59u);  // 40 unknown types, 19 repeated .bak

  for (const Way& way : kEveryWay) {
    for (const std::size_t kept :
         {std::size_t{0}, std::size_t{7}, std::size_t{59}, std::size_t{1000}}) {
      SCOPED_TRACE(way.Describe() + ", keeping " + std::to_string(kept));
      PipelineOptions options = way.Options();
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

// A stop is looked for before each game is taken for storing: one writer
// stores no file after it, two at most the one the other writer took
// meanwhile. The files stored are those of the first games, and all of
// them are told of.
TEST(PipelineStopTest, StopEndsTheRunBeforeTheNextGameAndKeepsTheFilesStored) {
  const auto db = ManyGames(1000);
  const auto files = ManyGamesFiles(1000);
  // 600 files reach past the first batch, which the overlapped walk has
  // handed over while the next is being filled.
  for (const Way& way : kEveryWay) {
    for (const std::size_t stop_after : {std::size_t{0}, std::size_t{1}, std::size_t{600}}) {
      SCOPED_TRACE(way.Describe() + ", stop after " + std::to_string(stop_after));
      std::atomic<bool> stop = stop_after == 0;
      PipelineOptions options = way.Options();
      options.stop = &stop;
      WatchedStore store;
      store.StopAfter(stop_after, &stop);
      Outcome outcome;
      outcome.result = ConvertDatabase(db, store, &outcome.heard, options);
      ExpectThreads(store, outcome.heard, options);
      EXPECT_TRUE(outcome.result.stopped()) << outcome.result.error.message();
      const std::size_t written = outcome.result.games_written();
      EXPECT_GE(written, stop_after);
      EXPECT_LE(written, stop_after + static_cast<std::size_t>(way.writers) - 1);
      const std::vector<std::pair<std::string, Placement>> stored(
          files.begin(), files.begin() + static_cast<std::ptrdiff_t>(written));
      EXPECT_EQ(outcome.heard.Placements(), stored);
      std::set<std::string> names;
      for (const auto& [name, placement] : stored) names.insert(name);
      EXPECT_EQ(Names(store.files()), std::vector<std::string>(names.begin(), names.end()));
      ASSERT_THAT(outcome.heard.progress, Not(IsEmpty()));
      EXPECT_EQ(outcome.heard.progress.back(),
                std::make_pair(std::uint64_t{written}, std::uint64_t{1000}));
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
  EXPECT_EQ(a.result.stopped(), b.result.stopped()) << name;
  EXPECT_EQ(a.result.error.message(), b.result.error.message()) << name;
  EXPECT_EQ(a.heard.Placements(), b.heard.Placements()) << name;
  EXPECT_EQ(a.heard.warnings, b.heard.warnings) << name;
  EXPECT_EQ(a.heard.progress, b.heard.progress) << name;
  EXPECT_TRUE(a.files == b.files) << name;
}

TEST(PipelineOverlapTest, EveryWayGivesTheSameResultAndFiles) {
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
    const Outcome plain = Convert(c.data, kEveryWay[0].Options());
    for (const Way& way : kEveryWay) {
      ExpectSame(plain, Convert(c.data, way.Options()), c.name + ", " + way.Describe());
    }
  }
  for (const Way& way : kEveryWay) {
    const Outcome outcome = Convert(many, way.Options());
    EXPECT_EQ(outcome.result.games_written(), 2000u) << way.Describe();
    EXPECT_EQ(outcome.files.count("DUPE_00000007.cht.bak"), 1u) << way.Describe();
    EXPECT_THAT(outcome.files.at("DUPE_00000007.cht.bak"), HasSubstr("Name=game 1940\r\n"))
        << way.Describe();
    EXPECT_EQ(outcome.result.warnings.size(), ManyGamesWarnings(2000).size()) << way.Describe();
  }
}

// How much a store takes before it fails depends on the order of the
// files, which only one writer keeps.
TEST(PipelineOverlapTest, StoreFailureEndsBothWaysAtTheSameGame) {
  const auto many = ManyGames(3000);
  const Way in_turn{Overlap::kNever, 1};
  const Way overlapped{Overlap::kAlways, 1};
  const Outcome full = Convert(many, in_turn.Options());
  std::size_t total = 0;
  for (const auto& [name, text] : full.files) total += text.size();
  for (std::size_t capacity : {std::size_t{0}, std::size_t{100}, total / 5, total / 2, total - 1}) {
    const Outcome first = Convert(many, in_turn.Options(), capacity);
    const Outcome second = Convert(many, overlapped.Options(), capacity);
    EXPECT_FALSE(second.result.ok()) << capacity;
    ExpectSame(first, second, "capacity " + std::to_string(capacity));
  }
}

// The content each game of ManyGames(games) gives its file, in index
// order, from a run of one writer into a store that keeps every version.
std::vector<std::string> ManyGamesContents(const std::vector<std::uint8_t>& db) {
  class EveryVersion : public MemoryStore {
   public:
    Status StoreNew(const std::string& name, std::string_view bytes, bool* taken) override {
      Status status = MemoryStore::StoreNew(name, bytes, taken);
      if (!*taken) versions.emplace_back(bytes);
      return status;
    }
    Status StoreReplacing(const std::string& name, std::string_view bytes) override {
      versions.emplace_back(bytes);
      return MemoryStore::StoreReplacing(name, bytes);
    }
    std::vector<std::string> versions;
  } store;
  PipelineOptions one_writer;
  one_writer.writers = 1;
  EXPECT_TRUE(ConvertDatabase(db, store, nullptr, one_writer).ok());
  return store.versions;
}

// The index of a ManyGames game from its name, "game N".
std::size_t ManyGamesIndex(const GameSummary& game) {
  return static_cast<std::size_t>(std::stoul(game.name.substr(5)));
}

// A file that cannot be stored ends the run there: every game before it is
// stored and told of, and its error is the run's. With two writers, files
// of later games that the other writer had taken may stand too (the store
// makes sure of a few, where the batch has them); each is whole, told of in
// index order, and no file stands that was not told of.
TEST(PipelineWritersTest, FileThatFailsEndsTheRunThereAndLaterFilesAreWholeAndToldOf) {
  constexpr int kGames = 2000;
  const auto db = ManyGames(kGames);
  const auto files = ManyGamesFiles(kGames);
  const auto contents = ManyGamesContents(db);
  ASSERT_EQ(contents.size(), files.size());
  // Batches hold 16 games, then twice as many as the one before up to 512:
  // games 0-15, 16-47, 48-111, 112-239, 240-495, 496-1007, 1008-1519, ...
  // The last game of a batch has no later one that a writer could take.
  struct Case {
    const char* name;
    std::size_t failing_game;
    std::size_t later_files;  // that the second writer stores meanwhile
  } cases[] = {
      {"the first game that is not a repeat", 1, 3},
      {"in the middle of a batch", 300, 3},
      {"the last game of a batch", 495, 0},
      {"the first game of a batch", 496, 3},
      {"a repeated name's first .bak", 97, 3},
      {"a repeated name's later .bak, which fails from the earlier one on", 1067, 3},
      {"the last game", kGames - 1, 0},
  };
  for (const Case& c : cases) {
    for (const Way& way : kEveryWay) {
      SCOPED_TRACE(std::string(c.name) + ", " + way.Describe());
      // A repeated .bak fails from its first game on.
      std::size_t failing = c.failing_game;
      for (std::size_t i = 0; i < c.failing_game; ++i) {
        if (files[i].first == files[c.failing_game].first) {
          failing = i;
          break;
        }
      }
      const PipelineOptions options = way.Options();
      WatchedStore store;
      const std::size_t later_files = way.writers == 1 ? 0 : c.later_files;
      // Of the files stored meanwhile, one may be of the game before, which
      // the other writer held when the failing one began.
      store.FailAt(files[failing].first, later_files == 0 ? 0 : later_files + 1);
      Outcome outcome;
      outcome.result = ConvertDatabase(db, store, &outcome.heard, options);
      ExpectThreads(store, outcome.heard, options);

      EXPECT_EQ(outcome.result.error.message(),
                "cannot write '" + files[failing].first + "': told to fail");
      ASSERT_GE(outcome.heard.stored.size(), failing);
      std::map<std::string, std::string> expected;
      std::size_t previous = 0;
      for (std::size_t told = 0; told < outcome.heard.stored.size(); ++told) {
        const auto& stored = outcome.heard.stored[told];
        const std::size_t game = ManyGamesIndex(stored.game);
        if (told < failing) {
          EXPECT_EQ(game, told) << "a game before the failing one is missing";
        } else {
          EXPECT_GT(game, failing);
          EXPECT_GT(game, previous) << "told of out of index order";
          if (way.writers == 1) ADD_FAILURE() << "one writer stored game " << game;
        }
        previous = game;
        EXPECT_EQ(std::make_pair(stored.path, stored.placement), files[game]);
        expected[stored.path] = contents[game];
      }
      EXPECT_GE(outcome.heard.stored.size(), failing + later_files);
      EXPECT_TRUE(store.files() == expected) << "files stand that were not told of, or not whole";
      EXPECT_EQ(outcome.result.games_written(), outcome.heard.stored.size());
    }
  }
}

// Keeps files by name in any letter case, as a folder on such a file
// system does: a name taken in one case is taken in every case.
class CaseFoldingStore : public CheatFileStore {
 public:
  Status StoreNew(const std::string& name, std::string_view bytes, bool* taken) override {
    std::lock_guard lock(mutex_);
    *taken = files_.count(Folded(name)) != 0;
    if (!*taken) files_[Folded(name)] = {name, std::string(bytes)};
    return Status::Ok();
  }
  Status StoreReplacing(const std::string& name, std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    files_[Folded(name)] = {name, std::string(bytes)};
    return Status::Ok();
  }
  Status StoreMovingAside(const std::string& name, const std::string& backup,
                          std::string_view bytes, bool* moved) override {
    std::lock_guard lock(mutex_);
    const auto earlier = files_.find(Folded(name));
    *moved = earlier != files_.end();
    if (*moved) files_[Folded(backup)] = earlier->second;
    files_[Folded(name)] = {name, std::string(bytes)};
    return Status::Ok();
  }
  std::string PathOf(const std::string& name) const override { return name; }

  // Each file under the name it was last stored as, with its content.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> files;
    for (const auto& [folded, file] : files_) files.insert(file);
    return files;
  }

 private:
  static std::string Folded(std::string name) {
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
  }

  std::mutex mutex_;
  std::map<std::string, std::pair<std::string, std::string>> files_;
};

// Codes that differ only in letter case are one name on such a folder:
// their games, side by side in the index so that two writers would take
// them at once, still get .cht and .bak as one game after another would.
TEST(PipelineWritersTest, NamesAlikeInAnyCaseGetTheFilesOfOneGameAfterAnother) {
  DatabaseBuilder db;
  for (std::uint32_t i = 0; i < 1500; ++i) {
    const char* const codes[] = {"abcd", "ABCD", "AbCd", "wxyz"};
    db.Game(codes[i % 4], i / 4, "game " + std::to_string(i)).Cheat("c", {i});
  }
  const auto data = db.Build();
  for (const bool replace : {false, true}) {
    std::map<std::string, std::string> plain_files;
    std::vector<std::pair<std::string, Placement>> plain_placements;
    for (const Way& way : kEveryWay) {
      SCOPED_TRACE(way.Describe() + (replace ? ", replacing" : ""));
      PipelineOptions options = way.Options();
      options.replace = replace;
      CaseFoldingStore store;
      bool taken = false;
      // Files of an earlier run, for replace to move aside.
      ASSERT_TRUE(store.StoreNew("ABCD_00000005.cht", "earlier", &taken).ok());
      RecordingObserver heard;
      const ConversionResult result = ConvertDatabase(data, store, &heard, options);
      ASSERT_TRUE(result.ok()) << result.error.message();
      EXPECT_EQ(heard.calls_off_thread, 0);
      if (plain_placements.empty()) {
        plain_files = store.files();
        plain_placements = heard.Placements();
        continue;
      }
      EXPECT_EQ(heard.Placements(), plain_placements);
      EXPECT_TRUE(store.files() == plain_files);
    }
  }
}

// `games` games that all share one record; game i has the code and
// identifier `name_of(i)` gives.
template <typename NameOf>
std::vector<std::uint8_t> SharedRecordGames(std::uint32_t games, NameOf name_of) {
  const auto one = DatabaseBuilder().Game("ABCD", 1, "shared").Cheat("c", {5}).Build();
  const std::uint32_t record_at = testing::LoadU32Le(one, 0x108);
  std::vector<std::uint8_t> data(0x100 + 16 * (std::size_t{games} + 1));
  const auto record = static_cast<std::uint32_t>(data.size());
  for (std::uint32_t i = 0; i < games; ++i) {
    const auto [code, id] = name_of(i);
    const std::size_t entry = 0x100 + 16 * std::size_t{i};
    std::copy(code, code + 4, data.begin() + static_cast<std::ptrdiff_t>(entry));
    StoreU32Le(data, entry + 4, id);
    StoreU32Le(data, entry + 8, record);
  }
  data.insert(data.end(), one.begin() + record_at, one.end());
  return data;
}

// Many games of one name and one record: the first takes the .cht, every
// later one the .bak, each from the third on with its warning, whichever
// way the run goes; with --replace, each in turn the .cht; and beside games
// of names alike in case, what a run of one game after another gives.
TEST(PipelineManyGamesTest, GamesOfOneNameAndOneRecordGetOneChtAndOneBak) {
  constexpr std::uint32_t kGames = 200000;
  using Name = std::pair<const char*, std::uint32_t>;
  const auto one_name = SharedRecordGames(kGames, [](std::uint32_t) { return Name("ABCD", 1); });
  const auto text = DatabaseBuilder().Game("ABCD", 1, "shared").Cheat("c", {5}).Build();
  const Outcome expected_file = Convert(text);
  const std::string file = expected_file.files.at("ABCD_00000001.cht");
  std::vector<std::pair<std::string, Placement>> placements(
      kGames, {"ABCD_00000001.cht.bak", Placement::kBak});
  placements[0] = {"ABCD_00000001.cht", Placement::kCht};

  Outcome plain;
  for (const Way& way : kEveryWay) {
    SCOPED_TRACE(way.Describe());
    Outcome outcome = Convert(one_name, way.Options());
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.error.message();
    EXPECT_EQ(outcome.result.written_cht, 1u);
    EXPECT_EQ(outcome.result.written_bak, kGames - 1);
    EXPECT_EQ(outcome.result.repeated_bak, kGames - 1);
    EXPECT_EQ(outcome.result.repeated_replaced, kGames - 2);
    EXPECT_EQ(outcome.result.warning_count, kGames - 2);
    EXPECT_EQ(outcome.result.warnings.size(), 100u);
    EXPECT_THAT(outcome.result.warnings.front(),
                AllOf(StartsWith("game 'ABCD' (id 00000001) repeats"), HasSubstr(".bak")));
    EXPECT_THAT(outcome.files, ElementsAre(Pair("ABCD_00000001.cht", file),
                                           Pair("ABCD_00000001.cht.bak", file)));
    EXPECT_EQ(outcome.heard.Placements(), placements);
    EXPECT_EQ(outcome.heard.progress.back(), std::make_pair(std::uint64_t{kGames}, std::uint64_t{kGames}));
    if (way.writers == 1 && way.overlap == Overlap::kNever) plain = std::move(outcome);
    else ExpectSame(plain, outcome, way.Describe());
  }

  // With --replace, over a .cht of before the run: that one is kept as the
  // .bak, and every game in turn takes the .cht.
  for (const Way& way : {kEveryWay[3]}) {
    SCOPED_TRACE(way.Describe() + ", replacing");
    PipelineOptions options = way.Options();
    options.replace = true;
    WatchedStore store;
    bool taken = false;
    ASSERT_TRUE(store.StoreNew("ABCD_00000001.cht", "earlier", &taken).ok());
    RecordingObserver heard;
    const ConversionResult result = ConvertDatabase(one_name, store, &heard, options);
    ASSERT_TRUE(result.ok()) << result.error.message();
    EXPECT_EQ(result.replaced_cht, 1u);
    EXPECT_EQ(result.written_cht, kGames - 1);
    EXPECT_EQ(result.warning_count, kGames - 1);
    EXPECT_THAT(store.files(), ElementsAre(Pair("ABCD_00000001.cht", file),
                                           Pair("ABCD_00000001.cht.bak", "earlier")));
  }

  // Every other game of that name, the others in pairs of names alike in
  // any case: one name where the system folds case (Windows), two names
  // elsewhere.
  const auto mixed = SharedRecordGames(kGames, [](std::uint32_t i) {
    return i % 2 == 0 ? Name("ABCD", 1) : Name(i % 4 == 1 ? "abcd" : "ABCD", i / 4 + 2);
  });
  const Outcome mixed_plain = Convert(mixed, kEveryWay[0].Options());
  ASSERT_TRUE(mixed_plain.result.ok());
  const std::uint32_t pairs = kGames / 4;
  EXPECT_EQ(mixed_plain.result.written_cht, 1 + (kWindows ? pairs : 2 * pairs));
  EXPECT_EQ(mixed_plain.result.written_bak, kGames / 2 - 1 + (kWindows ? pairs : 0));
  EXPECT_EQ(mixed_plain.result.repeated_bak, mixed_plain.result.written_bak);
  EXPECT_EQ(mixed_plain.result.warning_count, kGames / 2 - 2);
  EXPECT_EQ(mixed_plain.files.size(), 2 + 2 * pairs);
  const Way& both = kEveryWay[3];  // overlapped, two writers
  ExpectSame(mixed_plain, Convert(mixed, both.Options()), "mixed, " + both.Describe());
}

}  // namespace
}  // namespace tarn2lumora
