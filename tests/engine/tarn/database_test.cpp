/*
 * Tests WalkGame, which hands each folder and cheat of one game record to an ItemVisitor and
 * reports in GameWalk how the walk ended, with the failing item and type when it stopped early.
 * Databases come from DatabaseBuilder. Some words are then overwritten with StoreU32Le at offsets
 * worked out from the record layout the tests rely on: a name padded to 4, a count word, 32
 * reserved bytes, then items. Further tests cover IndexReader, which yields 16-byte game entries
 * from 0x100 until an all-zero game code or the end of the data, and IsEnciphered.
 */
#include "engine/tarn/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/database_builder.h"

namespace tarn2lumora {
namespace {

using testing::DatabaseBuilder;
using testing::StoreU32Le;

// Records a game's items as text: "F:name" for a folder, "T:name" for a cheat
// at top level, "I:name" for a cheat inside a folder, each followed by the
// number of value bytes for a cheat.
class RecordingVisitor : public ItemVisitor {
 public:
  void Folder(std::string_view name) override {
    items.push_back("F:" + std::string(name));
  }
  void Cheat(std::string_view name, std::span<const std::uint8_t> values,
             bool top_level) override {
    // The value size includes the code-count word, so a cheat with no codes reports 4 and one with
    // a single code reports 8.
    items.push_back((top_level ? "T:" : "I:") + std::string(name) + "/" +
                    std::to_string(values.size()));
  }
  std::vector<std::string> items;
};

// Walks with a zero index built over exactly the data walked.
GameWalk Walk(std::span<const std::uint8_t> data, std::uint32_t record, ItemVisitor& visitor) {
  // The index covers only the span passed in, so a truncated span cannot find a zero beyond its
  // own end.
  const ZeroIndex zeros(data);
  return WalkGame(data, zeros, record, visitor);
}

// The record position of the first game.
std::uint32_t FirstRecord(const std::vector<std::uint8_t>& db) {
  // The first index entry starts at 0x100, and its word at 0x108 gives the record position.
  return testing::LoadU32Le(db, 0x108);
}

TEST(DatabaseTest, CheatsBelongToTheLatestFolderUntilItsCountRunsOut) {
  struct Case {
    const char* name;
    DatabaseBuilder db;
    std::vector<std::string> expected;
  } cases[] = {
      {"cheats before any folder stand at top level",
       DatabaseBuilder().Game("ABCD", 1, "g").Cheat("a", {}).Folder("F", 1).Cheat("b", {}),
       {"T:a/4", "F:F", "I:b/4"}},
      {"a folder of three followed by four cheats",
       DatabaseBuilder().Game("ABCD", 1, "g").Folder("F", 3).Cheat("a", {1}).Cheat("b", {2})
           .Cheat("c", {3}).Cheat("d", {4}),
       {"F:F", "I:a/8", "I:b/8", "I:c/8", "T:d/8"}},
      {"a folder of zero leaves its cheats at top level",
       DatabaseBuilder().Game("ABCD", 1, "g").Folder("Empty", 0).Cheat("a", {}),
       {"F:Empty", "T:a/4"}},
      {"a second folder replaces the first folder's count",
       DatabaseBuilder().Game("ABCD", 1, "g").Folder("One", 3).Cheat("a", {}).Folder("Two", 1)
           .Cheat("b", {}).Cheat("c", {}),
       {"F:One", "I:a/4", "F:Two", "I:b/4", "T:c/4"}},
      {"type 0x11 is a folder like 0x10",
       DatabaseBuilder().Game("ABCD", 1, "g").Folder("Alt", 1, "", 0x11).Cheat("a", {}),
       {"F:Alt", "I:a/4"}},
  };
  // In the second case the folder count of 3 takes a, b and c, so d falls back to top level. A
  // count of 0 takes no cheats at all.
  for (auto& c : cases) {
    const auto bytes = c.db.Build();
    RecordingVisitor visitor;
    const GameWalk walk = Walk(bytes, FirstRecord(bytes), visitor);
    EXPECT_EQ(walk.end, GameWalk::End::kComplete) << c.name;
    EXPECT_EQ(visitor.items, c.expected) << c.name;
  }
}

TEST(DatabaseTest, CheatHeaderBitsBelowTheTypeAreIgnored) {
  auto db = DatabaseBuilder().Game("ABCD", 1, "g").Cheat("a", {7}).Build();
  const std::uint32_t record = FirstRecord(db);
  // Name "g\0" pads to 4, then the count word and 32 reserved bytes.
  StoreU32Le(db, record + 4 + 36, 0x00ABCDEF);
  RecordingVisitor visitor;
  EXPECT_EQ(Walk(db, record, visitor).end, GameWalk::End::kComplete);
  EXPECT_EQ(visitor.items, std::vector<std::string>{"T:a/8"});
}

TEST(DatabaseTest, ValuesAreTheCodeCountWordAndTheCodeBytes) {
  const auto db = DatabaseBuilder().Game("ABCD", 1, "g").Cheat("a", {0x02001234, 0x3e7}).Build();
  struct Values : ItemVisitor {
    void Folder(std::string_view) override {}
    void Cheat(std::string_view, std::span<const std::uint8_t> v, bool) override {
      values.assign(v.begin(), v.end());
    }
    std::vector<std::uint8_t> values;
  } visitor;
  Walk(db, FirstRecord(db), visitor);
  // Count word 2, then 0x02001234 as 34 12 00 02 and 0x3e7 as e7 03 00 00, giving 12 bytes in all.
  EXPECT_EQ(visitor.values, (std::vector<std::uint8_t>{2, 0, 0, 0, 0x34, 0x12, 0, 2, 0xe7, 3, 0, 0}));
}

TEST(DatabaseTest, ItemCountIsTheLow24BitsOfTheCountWord) {
  // 0xFF000001 keeps only its low 24 bits, 1, so only "a" is visited although two cheats were
  // built.
  const auto db = DatabaseBuilder().Game("ABCD", 1, "g").Cheat("a", {}).Cheat("b", {})
                      .ItemCount(0xFF000001).Build();
  RecordingVisitor visitor;
  const GameWalk walk = Walk(db, FirstRecord(db), visitor);
  EXPECT_EQ(walk.item_count, 1u);
  EXPECT_EQ(visitor.items, std::vector<std::string>{"T:a/4"});
}

TEST(DatabaseTest, UnknownItemTypeEndsTheItemsAndNothingMoreIsRead) {
  // The raw item's top byte 0x01 is its type. It is item 1 counting from zero, and "b" after it is
  // never reached.
  const auto db = DatabaseBuilder().Game("ABCD", 1, "g").Cheat("a", {}).RawItem(0x01000000, "x")
                      .Cheat("b", {}).Build();
  RecordingVisitor visitor;
  const GameWalk walk = Walk(db, FirstRecord(db), visitor);
  EXPECT_EQ(walk.end, GameWalk::End::kUnknownType);
  EXPECT_EQ(walk.failed_type, 0x01);
  EXPECT_EQ(walk.failed_item, 1u);
  EXPECT_EQ(visitor.items, std::vector<std::string>{"T:a/4"});
}

TEST(DatabaseTest, NamesOfAnyLengthAreReadWhole) {
  // Lengths on either side of 4 test the name padding, and the larger ones check that long names
  // come through whole.
  for (std::size_t length : {0u, 1u, 3u, 4u, 255u, 256u, 1000u}) {
    const std::string name(length, 'n');
    const auto db = DatabaseBuilder().Game("ABCD", 1, name).Folder(name, 1).Cheat(name, {5}).Build();
    RecordingVisitor visitor;
    const GameWalk walk = Walk(db, FirstRecord(db), visitor);
    EXPECT_EQ(walk.end, GameWalk::End::kComplete) << length;
    EXPECT_EQ(walk.name, name) << length;
    EXPECT_EQ(visitor.items, (std::vector<std::string>{"F:" + name, "I:" + name + "/8"})) << length;
  }
}

TEST(DatabaseTest, NameThatCannotBeReadHandsOverNothing) {
  auto db = DatabaseBuilder().Game("ABCD", 1, "name").Build();
  struct Case {
    const char* name;
    std::uint32_t record;
    std::size_t keep;  // bytes of the database kept
  } cases[] = {
      {"record position at the end", 0, 0},
      {"record position far past the end", 0xFFFFFFFF, 0},
      {"no zero byte before the end", FirstRecord(db), FirstRecord(db) + 4},
  };
  for (const Case& c : cases) {
    // A zero keep or record in a case selects the database size. The first case therefore starts
    // reading exactly at the end, and the third keeps only "name" without its zero.
    const std::size_t size = c.keep ? c.keep : db.size();
    const std::uint32_t record = c.record ? c.record : static_cast<std::uint32_t>(db.size());
    RecordingVisitor visitor;
    const GameWalk walk = Walk(std::span(db).first(size), record, visitor);
    EXPECT_EQ(walk.end, GameWalk::End::kNameUnreadable) << c.name;
    EXPECT_TRUE(visitor.items.empty()) << c.name;
  }
}

// Cutting a database anywhere inside a game hands over only the items that
// still lie whole, and the first one that does not ends the walk.
TEST(DatabaseTest, EveryTruncationHandsOverOnlyWholeItems) {
  // The folder's count of 2 holds "a" and "bb", giving three items, each with a note.
  const auto db = DatabaseBuilder().Game("ABCD", 1, "Game").Folder("F", 2, "note").Cheat("a", {1, 2})
                      .Cheat("bb", {3}, "n").Build();
  RecordingVisitor full;
  Walk(db, FirstRecord(db), full);
  ASSERT_EQ(full.items.size(), 3u);

  const std::uint32_t record = FirstRecord(db);
  // Every size from the record start up to one byte short of the whole database is tried.
  for (std::size_t size = record; size < db.size(); ++size) {
    RecordingVisitor visitor;
    const GameWalk walk = Walk(std::span(db).first(size), record, visitor);
    ASSERT_NE(walk.end, GameWalk::End::kComplete) << "size " << size;
    ASSERT_LE(visitor.items.size(), full.items.size());
    EXPECT_TRUE(std::equal(visitor.items.begin(), visitor.items.end(), full.items.begin()))
        << "size " << size;
    if (walk.end == GameWalk::End::kItemTruncated) {
      // The failed item's zero-based index equals the number of whole items already handed over.
      EXPECT_EQ(walk.failed_item, visitor.items.size()) << "size " << size;
    }
  }
}

TEST(DatabaseTest, CodeCountsThatReachPastTheDataEndTheItems) {
  // 2 asks for one code more than is present. 0x40000000 codes of 4 bytes make 0x100000000 bytes,
  // which is zero if held in 32 bits. The walk must still report truncation.
  for (std::uint32_t count : {2u, 0x40000000u, 0xFFFFFFFFu}) {
    auto db = DatabaseBuilder().Game("ABCD", 1, "g").Cheat("a", {9}).Build();
    // The code count word sits after header, "a\0\0" padded to 4.
    StoreU32Le(db, FirstRecord(db) + 4 + 36 + 8, count);
    RecordingVisitor visitor;
    const GameWalk walk = Walk(db, FirstRecord(db), visitor);
    EXPECT_EQ(walk.end, GameWalk::End::kItemTruncated) << count;
    EXPECT_TRUE(visitor.items.empty()) << count;
  }
}

TEST(DatabaseTest, CountWordPastTheDataEndsTheRecordWithoutItems) {
  auto db = DatabaseBuilder().Game("ABCD", 1, "abc").Build();
  const std::uint32_t record = FirstRecord(db);
  RecordingVisitor visitor;
  // "abc\0" fills 4 bytes, so only 2 bytes of the count word remain: the name is read but the
  // count is not.
  const GameWalk walk = Walk(std::span(db).first(record + 6), record, visitor);
  EXPECT_EQ(walk.end, GameWalk::End::kCountUnreadable);
  EXPECT_EQ(walk.name, "abc");
}

TEST(DatabaseTest, IndexEndsAtTheZeroGameCode) {
  const auto db = DatabaseBuilder().Game("AAAA", 1, "a").Game("BBBB", 2, "b").Build();
  IndexReader index(db);
  auto first = index.Next();
  auto second = index.Next();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, 1u);
  EXPECT_EQ(second->id, 2u);
  EXPECT_EQ(second->code, (std::array<std::uint8_t, 4>{'B', 'B', 'B', 'B'}));
  // Once the zero entry has ended the index, further calls stay empty, and ending on a zero code
  // is not a truncation.
  EXPECT_FALSE(index.Next());
  EXPECT_FALSE(index.truncated());
  EXPECT_FALSE(index.Next());
}

TEST(DatabaseTest, GameCodeWithAZeroFirstByteIsStillAGame) {
  // Only an all-zero code ends the index, so a zero first byte alone does not.
  const auto db = DatabaseBuilder().Game(std::string("\0BCD", 4), 1, "a").Build();
  IndexReader index(db);
  EXPECT_TRUE(index.Next().has_value());
}

TEST(DatabaseTest, IndexWithoutZeroEntryEndsTruncatedAtTheData) {
  auto db = DatabaseBuilder().Game("AAAA", 1, "a").Build();
  // Fill everything after the first entry with non-zero bytes.
  for (std::size_t i = 0x110; i < db.size(); ++i) db[i] = 0x41;
  for (std::ptrdiff_t extra = 0; extra < 16; ++extra) {
    // The cut ends at 0x140 + extra, which keeps four whole 16-byte entries from 0x100. With extra
    // at most 15, the fifth entry is always partial, and the offset stays at 0x140.
    std::vector<std::uint8_t> cut(db.begin(), db.begin() + 0x110 + 16 * 3 + extra);
    IndexReader index(cut);
    int games = 0;
    while (index.Next()) ++games;
    EXPECT_EQ(games, 4) << extra;
    EXPECT_TRUE(index.truncated()) << extra;
    EXPECT_EQ(index.offset(), 0x100u + 16 * 4) << extra;
  }
}

TEST(DatabaseTest, EncipheredFlagIsTheWordAt0x10C) {
  auto db = DatabaseBuilder().Game("AAAA", 1, "a").Build();
  EXPECT_FALSE(IsEnciphered(db));
  // Any non-zero bit in the word, whether in the low or the high byte, marks the database as
  // enciphered.
  for (std::uint32_t flag : {1u, 0x100u, 0x80000000u}) {
    StoreU32Le(db, 0x10C, flag);
    EXPECT_TRUE(IsEnciphered(db)) << flag;
  }
}

}  // namespace
}  // namespace tarn2lumora
