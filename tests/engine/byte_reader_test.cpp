/*
 * Checks ByteReader's contract. A read moves the position only when it succeeds. A read that would
 * go past the end returns nullopt and leaves the position where it was. Positions and counts near
 * the top of 64 bits fail rather than wrap around. Each reader is built on a byte span and a
 * starting position.
 */
#include "engine/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tarn2lumora {
namespace {

TEST(ByteReaderTest, ReadsLittleEndianWordsWhateverTheHost) {
  // The bytes 78 56 34 12 are read least significant first, which gives 0x12345678 on any host.
  const std::vector<std::uint8_t> data = {0x78, 0x56, 0x34, 0x12, 0xff, 0xff, 0xff, 0xff};
  ByteReader reader(data, 0);
  EXPECT_EQ(reader.ReadU32Le(), 0x12345678u);
  EXPECT_EQ(reader.ReadU32Le(), 0xffffffffu);
  EXPECT_EQ(reader.position(), 8u);
  EXPECT_EQ(reader.ReadU32Le(), std::nullopt);
}

TEST(ByteReaderTest, EveryTruncatedWordFailsAndLeavesThePosition) {
  const std::vector<std::uint8_t> data = {1, 2, 3, 4};
  for (std::size_t length = 0; length < data.size(); ++length) {
    // Lengths 0 to 3 are each too short for a four-byte word.
    ByteReader reader{std::span(data).first(length), 0};
    EXPECT_EQ(reader.ReadU32Le(), std::nullopt) << "length " << length;
    EXPECT_EQ(reader.position(), 0u) << "length " << length;
  }
}

TEST(ByteReaderTest, ZeroTerminatedTextEndsJustPastTheZero) {
  const std::vector<std::uint8_t> data = {'a', 'b', 0, 0, 'c', 0};
  ByteReader reader(data, 0);
  EXPECT_EQ(reader.ReadZeroTerminated(), "ab");
  // Position 3 is just past the first zero. The zero at 3 then reads as "" and moves the position
  // to 4.
  EXPECT_EQ(reader.position(), 3u);
  EXPECT_EQ(reader.ReadZeroTerminated(), "");
  EXPECT_EQ(reader.ReadZeroTerminated(), "c");
  EXPECT_EQ(reader.position(), 6u);
  EXPECT_EQ(reader.ReadZeroTerminated(), std::nullopt);
}

TEST(ByteReaderTest, TextWithoutZeroBeforeTheEndFailsAndLeavesThePosition) {
  const std::vector<std::uint8_t> data = {0, 'a', 'b', 'c'};
  // Starting at 1 skips the leading zero, so no zero follows "abc".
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
  for (const Case& c : cases) {
    ByteReader reader(data, c.position);
    EXPECT_EQ(reader.ReadU32Le(), std::nullopt) << c.name;
    EXPECT_EQ(reader.ReadZeroTerminated(), std::nullopt) << c.name;
    // Even a read of zero bytes fails past the end, while at exactly the end it succeeds, as the
    // next test shows.
    EXPECT_EQ(reader.ReadBytes(0), std::nullopt) << c.name;
    EXPECT_EQ(reader.position(), c.position) << c.name;
  }
}

TEST(ByteReaderTest, ByteCountsThatWouldWrapAroundFail) {
  const std::vector<std::uint8_t> data(16, 0);
  ByteReader reader(data, 4);
  // From position 4, 4 + ~0 wraps to 3 and 4 + (~0 - 3) wraps to 0. Both counts must fail because
  // they exceed the 12 bytes that are left.
  EXPECT_EQ(reader.ReadBytes(~std::uint64_t{0}), std::nullopt);
  EXPECT_EQ(reader.ReadBytes(~std::uint64_t{0} - 3), std::nullopt);
  // 13 is one more than the 12 bytes left after position 4.
  EXPECT_EQ(reader.ReadBytes(13), std::nullopt);
  ASSERT_TRUE(reader.ReadBytes(12).has_value());
  EXPECT_EQ(reader.position(), 16u);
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

}  // namespace
}  // namespace tarn2lumora
