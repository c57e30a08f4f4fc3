/*
 * Tests ByteReader's little-endian word reads, zero-terminated text reads, byte-count reads and
 * 4-byte alignment, and checks that every failed read returns nullopt and leaves the position
 * unchanged. Positions and counts near the top of the 64-bit range make sure bounds arithmetic
 * cannot wrap to a small in-range value. ZeroIndex is checked against NextZeros, a brute-force
 * table of the next zero from every position, at several block sizes. A reader given the index
 * must read exactly what a plain reader reads.
 */
#include "engine/tarn/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tarn2lumora {
namespace {

TEST(ByteReaderTest, ReadsLittleEndianWordsWhateverTheHost) {
  // Bytes 78 56 34 12 must read as 0x12345678 whatever the host byte order. The third read starts
  // at position 8, the end, so it finds nothing.
  const std::vector<std::uint8_t> data = {0x78, 0x56, 0x34, 0x12, 0xff, 0xff, 0xff, 0xff};
  ByteReader reader(data, 0);
  EXPECT_EQ(reader.ReadU32Le(), 0x12345678u);
  EXPECT_EQ(reader.ReadU32Le(), 0xffffffffu);
  EXPECT_EQ(reader.position(), 8u);
  EXPECT_EQ(reader.ReadU32Le(), std::nullopt);
}

TEST(ByteReaderTest, EveryTruncatedWordFailsAndLeavesThePosition) {
  const std::vector<std::uint8_t> data = {1, 2, 3, 4};
  // Lengths 0 to 3 are all shorter than one word, so each read must fail without moving.
  for (std::size_t length = 0; length < data.size(); ++length) {
    ByteReader reader{std::span(data).first(length), 0};
    EXPECT_EQ(reader.ReadU32Le(), std::nullopt) << "length " << length;
    EXPECT_EQ(reader.position(), 0u) << "length " << length;
  }
}

TEST(ByteReaderTest, ZeroTerminatedTextEndsJustPastTheZero) {
  // The two adjacent zeros give an empty text that ends at 4. "c" then ends at 6, the end, so the
  // last read finds no zero.
  const std::vector<std::uint8_t> data = {'a', 'b', 0, 0, 'c', 0};
  ByteReader reader(data, 0);
  EXPECT_EQ(reader.ReadZeroTerminated(), "ab");
  EXPECT_EQ(reader.position(), 3u);
  EXPECT_EQ(reader.ReadZeroTerminated(), "");
  EXPECT_EQ(reader.ReadZeroTerminated(), "c");
  EXPECT_EQ(reader.position(), 6u);
  EXPECT_EQ(reader.ReadZeroTerminated(), std::nullopt);
}

TEST(ByteReaderTest, TextWithoutZeroBeforeTheEndFailsAndLeavesThePosition) {
  const std::vector<std::uint8_t> data = {0, 'a', 'b', 'c'};
  // From position 1, the bytes 'a', 'b' and 'c' run to the end without a zero.
  ByteReader reader(data, 1);
  EXPECT_EQ(reader.ReadZeroTerminated(), std::nullopt);
  EXPECT_EQ(reader.position(), 1u);
}

TEST(ByteReaderTest, PositionsPastTheEndFailEveryRead) {
  const std::vector<std::uint8_t> data(8, 0);
  struct Case {
    const char* name;
    std::uint64_t position;
  } cases[] = {
      {"just past the end", 9},
      {"far past the end", 0xFFFFFFFFull},
      {"near the top of 64 bits", ~std::uint64_t{0} - 2},
  };
  // Each read, including a zero-length one, must fail when the position is past the end, and none
  // may move the position.
  for (const Case& c : cases) {
    ByteReader reader(data, c.position);
    EXPECT_EQ(reader.ReadU32Le(), std::nullopt) << c.name;
    EXPECT_EQ(reader.ReadZeroTerminated(), std::nullopt) << c.name;
    EXPECT_EQ(reader.ReadBytes(0), std::nullopt) << c.name;
    EXPECT_EQ(reader.position(), c.position) << c.name;
  }
}

TEST(ByteReaderTest, ByteCountsThatWouldWrapAroundFail) {
  const std::vector<std::uint8_t> data(16, 0);
  ByteReader reader(data, 4);
  // From position 4, ~0 and ~0 - 3 would wrap when added: 4 + (2^64 - 4) is 0 mod 2^64. 13 is one
  // more than the 12 bytes left.
  EXPECT_EQ(reader.ReadBytes(~std::uint64_t{0}), std::nullopt);
  EXPECT_EQ(reader.ReadBytes(~std::uint64_t{0} - 3), std::nullopt);
  EXPECT_EQ(reader.ReadBytes(13), std::nullopt);
  ASSERT_TRUE(reader.ReadBytes(12).has_value());
  EXPECT_EQ(reader.position(), 16u);
  // A zero-length read at exactly the end succeeds, unlike the same read past it.
  EXPECT_TRUE(reader.ReadBytes(0).has_value());
}

TEST(ByteReaderTest, AlignsUpToTheNextMultipleOfFour) {
  const std::vector<std::uint8_t> data(4, 0);
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {0xFFFFFFFF, 0x100000000}};
  for (auto [from, to] : cases) {
    ByteReader reader(data, from);
    reader.AlignTo4();
    EXPECT_EQ(reader.position(), to) << "from " << from;
  }
}

// The answer to Find(from) for every `from` in [0, size]: the first zero at
// or after it, found by one pass from the end.
std::vector<std::optional<std::uint64_t>> NextZeros(const std::vector<std::uint8_t>& data) {
  // The table has size + 1 entries, and next[size] stays nullopt because there is no zero from the
  // end onward.
  std::vector<std::optional<std::uint64_t>> next(data.size() + 1);
  for (std::size_t i = data.size(); i-- > 0;) {
    // For data {'x', 0, 'x'} this gives {1, 1, nullopt, nullopt}.
    next[i] = data[i] == 0 ? std::optional<std::uint64_t>(i) : next[i + 1];
  }
  return next;
}

TEST(ZeroIndexTest, FindsTheSameZeroAsAScanFromEveryPosition) {
  // The size used by the run, and smaller ones that reach many blocks and
  // many words of the block map with little data.
  for (const std::size_t block : {ZeroIndex::kDefaultBlockSize, std::size_t{64}, std::size_t{1}}) {
    struct Case {
      const char* name;
      std::size_t size;
      std::vector<std::size_t> zeros;
    } cases[] = {
        {"empty", 0, {}},
        {"no zero at all", 3 * block + 17, {}},
        {"only the last byte", 3 * block + 17, {3 * block + 16}},
        {"only the first byte", 2 * block, {0}},
        {"at block edges", 4 * block, {block - 1, block, 3 * block}},
        {"far apart over many map words", 70 * block + 5, {5, 64 * block + 3, 69 * block}},
        {"dense", block + 9,
         {1, 2, 3, block / 2, block - 1, block, block + 1, block + 4}},
    };
    for (const Case& c : cases) {
      std::vector<std::uint8_t> data(c.size, 'x');
      for (std::size_t zero : c.zeros) data[zero] = 0;
      const auto expected = NextZeros(data);
      const ZeroIndex index(data, block);
      // from runs up to data.size() inclusive, where the expected answer is nullopt. The two
      // checks after the loop then probe positions beyond that.
      for (std::uint64_t from = 0; from <= data.size(); ++from) {
        ASSERT_EQ(index.Find(from), expected[from])
            << c.name << ", block size " << block << ", from " << from;
      }
      EXPECT_EQ(index.Find(data.size() + 1), std::nullopt) << c.name << ", block size " << block;
      EXPECT_EQ(index.Find(~std::uint64_t{0}), std::nullopt) << c.name << ", block size " << block;
    }
  }
}

TEST(ZeroIndexTest, ReaderWithTheIndexReadsTheSameTexts) {
  // 12388 bytes with zeros at 10, 5000 and 12338. The start points include a zero itself (an empty
  // text), the byte just after a zero, the byte just before one, and the last byte, from which no
  // zero follows.
  std::vector<std::uint8_t> data(3 * 4096 + 100, 'y');
  data[10] = 0;
  data[5000] = 0;
  data[3 * 4096 + 50] = 0;
  const ZeroIndex index(data);
  for (std::uint64_t from : {0u, 10u, 11u, 4095u, 5001u, 12337u, 12338u, 12387u}) {
    ByteReader plain(data, from);
    ByteReader indexed(data, from, &index);
    EXPECT_EQ(indexed.ReadZeroTerminated(), plain.ReadZeroTerminated()) << from;
    EXPECT_EQ(indexed.position(), plain.position()) << from;
  }
}

}  // namespace
}  // namespace tarn2lumora
