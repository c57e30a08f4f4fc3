#include "engine/game/text_block.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace tarn2lumora {
namespace {

// The lowest byte of `bytes` equal to `byte`, found one byte at a time, or
// `size` when there is none.
int FirstEqual(const std::uint8_t* bytes, int size, std::uint8_t byte) {
  for (int i = 0; i < size; ++i) {
    if (bytes[i] == byte) return i;
  }
  return size;
}

int Lowest(std::uint32_t mask, int none) {
  return mask == 0 ? none : std::countr_zero(mask);
}

// Every pattern of matching and non-matching bytes in a word, with
// neighbours that differ from the wanted byte by one (where a borrow would
// show) and by its high bit.
TEST(TextBlockTest, LowestMatchIsTheFirstEqualByteForEveryPatternOfAWord) {
  for (const int wanted : {0x00, 0x01, 0x0A, 0x3D, 0x5B, 0x5D, 0x80, 0xFF}) {
    const auto byte = static_cast<std::uint8_t>(wanted);
    for (const int other : {wanted + 1, wanted - 1, wanted ^ 0x80}) {
      for (int pattern = 0; pattern < 256; ++pattern) {
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) {
          bytes[i] = (pattern >> i & 1) ? byte : static_cast<std::uint8_t>(other);
        }
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        ASSERT_EQ(Lowest(TextBlock::MatchWord(word, byte), 8), FirstEqual(bytes, 8, byte))
            << "byte " << wanted << ", other " << other << ", pattern " << pattern;
      }
    }
  }
}

TEST(TextBlockTest, BlockFindsTheFirstEqualByteAtEveryPlaceAndStoresItsBytes) {
  for (const int wanted : {0x00, 0x0A, 0x5B}) {
    const auto byte = static_cast<std::uint8_t>(wanted);
    for (int at = 0; at <= 32; ++at) {
      std::uint8_t bytes[32];
      for (int i = 0; i < 32; ++i) bytes[i] = static_cast<std::uint8_t>(byte + 1 + i);
      if (at < 32) bytes[at] = byte;
      if (at + 3 < 32) bytes[at + 3] = byte;
      const TextBlock block(bytes);
      EXPECT_EQ(Lowest(block.Match(byte), 32), at) << "byte " << wanted << " at " << at;
      std::uint8_t stored[32] = {};
      block.StoreTo(stored);
      EXPECT_EQ(std::memcmp(stored, bytes, 32), 0);
    }
  }
}

}  // namespace
}  // namespace tarn2lumora
