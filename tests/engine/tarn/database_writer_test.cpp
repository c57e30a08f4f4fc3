/*
 * Tests DatabaseWriter by reading two small cheat texts into packed games, writing both into a
 * database and reading the bytes back with IndexReader and WalkGame. It also checks that
 * reservations never change the output, and that Finish leaves the writer empty. The fixture
 * parses both texts once for each test. Write builds a fresh writer on every call, so one test can
 * compare several outputs.
 */
#include "engine/tarn/database_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lumora/cheat_file_reader.h"
#include "engine/tarn/database.h"
#include "tests/support/database_builder.h"

namespace tarn2lumora {
namespace {

using ::testing::ElementsAre;
using testing::LoadU32Le;

// Copies the writer's bytes into a std::vector so that EXPECT_EQ and LoadU32Le, which takes a
// vector, can work on them.
std::vector<std::uint8_t> AsVector(const FileBytes& bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Two small games read from their cheat files; the texts outlive them.
class DatabaseWriterTest : public ::testing::Test {
 protected:
  // Both reads add to the one warnings_ list. A failed read only marks the test as failed and does
  // not stop it.
  DatabaseWriterTest() {
    EXPECT_TRUE(ReadCheatFile("a.cht", kFirst, &first_, &warnings_).ok());
    EXPECT_TRUE(ReadCheatFile("b.cht", kSecond, &second_, &warnings_).ok());
  }

  // A reserved_bytes of zero skips ReserveRecordBytes altogether, so both the reserved and the
  // unreserved path get run. Reservations are made before any Add.
  std::vector<std::uint8_t> Write(std::uint64_t reserved_games, std::size_t reserved_bytes) {
    DatabaseWriter writer;
    writer.ReserveGames(reserved_games);
    if (reserved_bytes != 0) writer.ReserveRecordBytes(reserved_bytes);
    writer.Add(first_);
    writer.Add(second_);
    FileBytes database;
    EXPECT_TRUE(writer.Finish(&database).ok());
    return AsVector(database);
  }

  // The folder's cheat x has eight values after ffffffff (1,0,0,0,1,2,3,4) and the top-level cheat
  // has four, so the walk below records "I:x/8" and "T:Top/4".
  static constexpr char kFirst[] =
      "[Folder]\r\nx=ffffffff,1,0,0,0,1,2,3,4;\r\n[Top]\r\nON=ffffffff,0,0,0,0;\r\n"
      "[GameInfo]\r\nName=First\r\ngamecode=AB\r\ngameid=0x00000011\r\n";
  // No items, only game info. Its four-byte code fills the whole code field, and 0xdeadbeef sets
  // all four id bytes.
  static constexpr char kSecond[] =
      "[GameInfo]\r\nName=Second game\r\ngamecode=WXYZ\r\ngameid=0xdeadbeef\r\n";
  PackedGame first_;
  PackedGame second_;
  std::vector<std::string> warnings_;
};

TEST_F(DatabaseWriterTest, LaysOutHeaderIndexAndRecordsAsTheReaderReadsThem) {
  const std::vector<std::uint8_t> db = Write(2, 0);
  // The header is zero; the index has two games and a zero entry; the
  // enciphered flag (0x10C) is zero.
  EXPECT_EQ(std::vector<std::uint8_t>(db.begin(), db.begin() + 0x100),
            std::vector<std::uint8_t>(0x100, 0));
  EXPECT_EQ(LoadU32Le(db, 0x100), 0x4241u);  // "AB", padded with zero bytes
  EXPECT_EQ(LoadU32Le(db, 0x104), 0x11u);
  // With 16-byte entries, 0x10C is the fourth word of the first game's entry.
  EXPECT_EQ(LoadU32Le(db, 0x10C), 0u);
  // The second entry starts at 0x110, so its id is at 0x114.
  EXPECT_EQ(LoadU32Le(db, 0x114), 0xdeadbeefu);
  // 0x120 is the third entry, the zero entry that ends a two-game index.
  EXPECT_EQ(std::vector<std::uint8_t>(db.begin() + 0x120, db.begin() + 0x130),
            std::vector<std::uint8_t>(16, 0));
  EXPECT_FALSE(IsEnciphered(db));

  IndexReader index(db);
  // Turns each visit into a string: "F:" for a folder, "T:" or "I:" for a top-level or in-folder
  // cheat, followed by the name, a slash and the value count.
  struct Recorder : ItemVisitor {
    void Folder(std::string_view name) override { items.push_back("F:" + std::string(name)); }
    void Cheat(std::string_view name, std::span<const std::uint8_t> values,
               bool top_level) override {
      items.push_back((top_level ? "T:" : "I:") + std::string(name) + "/" +
                      std::to_string(values.size()));
    }
    std::vector<std::string> items;
  };
  const ZeroIndex zeros(db);
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> items;
  // Next yields nullopt when the index ends, which stops the loop after the second game.
  while (const std::optional<IndexEntry> entry = index.Next()) {
    // Records start where the reader's alignment expects them.
    EXPECT_EQ(entry->record_position % 4, 0u);
    Recorder recorder;
    const GameWalk walk = WalkGame(db, zeros, entry->record_position, recorder);
    EXPECT_EQ(walk.end, GameWalk::End::kComplete);
    names.emplace_back(walk.name);
    items.push_back(recorder.items);
  }
  EXPECT_FALSE(index.truncated());
  EXPECT_THAT(names, ElementsAre("First", "Second game"));
  // The second game's record has no items, so its list is empty.
  EXPECT_THAT(items, ElementsAre(ElementsAre("F:Folder", "I:x/8", "T:Top/4"), ElementsAre()));
}

// Reserving fewer games than are added (0, 1), more (3, 100), or an extra MiB of record bytes must
// all give the same bytes as an exact reservation.
TEST_F(DatabaseWriterTest, RoomReservedForAnyNumberOfGamesGivesTheSameBytes) {
  const std::vector<std::uint8_t> expected = Write(2, 0);
  for (const std::uint64_t games : {0, 1, 3, 100}) {
    EXPECT_EQ(Write(games, 0), expected) << games << " games reserved";
    EXPECT_EQ(Write(games, 1 << 20), expected) << games << " games and a MiB reserved";
  }
}

TEST_F(DatabaseWriterTest, TheHeaderIsCopiedAndTheWriterStartsAfreshAfterFinish) {
  // 300 distinct bytes (the cast wraps after 255), so any shift or cut within the first 0x100
  // bytes would show.
  std::vector<std::uint8_t> header(300);
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = static_cast<std::uint8_t>(i);
  DatabaseWriter writer;
  writer.SetHeader(header);
  writer.Add(second_);
  FileBytes database;
  ASSERT_TRUE(writer.Finish(&database).ok());
  EXPECT_EQ(std::vector<std::uint8_t>(database.begin(), database.begin() + 0x100),
            std::vector<std::uint8_t>(header.begin(), header.begin() + 0x100));
  // Finish drops the game that was added, so the count is zero again.
  EXPECT_EQ(writer.games(), 0u);
  FileBytes empty;
  // A second Finish with no games writes 0x100 header bytes plus one 16-byte zero entry, 0x110
  // bytes in all.
  ASSERT_TRUE(writer.Finish(&empty).ok());
  // A header and an index that ends at once.
  EXPECT_EQ(empty.size(), 0x110u);
}

}  // namespace
}  // namespace tarn2lumora
