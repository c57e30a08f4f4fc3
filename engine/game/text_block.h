// Looking at many bytes of text at once: which of them equal a given byte.
// The walk uses it to find the zero byte that ends a text, and the writer
// to find the bytes of a name that are not copied as they stand, in a few
// steps for a whole short text instead of one or more for each byte. Where
// a text ends varies from text to text; a mask of the whole block tells it
// without a branch that the processor must guess.
#ifndef TARN2LUMORA_ENGINE_GAME_TEXT_BLOCK_H_
#define TARN2LUMORA_ENGINE_GAME_TEXT_BLOCK_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// SSE2 where the compiler has it (every x86-64); elsewhere, or with
// TARN2LUMORA_NO_SSE2 defined (a test does so), eight bytes a word.
#if !defined(TARN2LUMORA_NO_SSE2) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define TARN2LUMORA_SSE2 1
#endif

namespace tarn2lumora {

// 32 bytes of text, read at once.
class TextBlock {
 public:
  static constexpr std::size_t kSize = 32;

  // REQUIRES: kSize readable bytes at `p`.
  explicit TextBlock(const void* p) {
#ifdef TARN2LUMORA_SSE2
    low_ = _mm_loadu_si128(static_cast<const __m128i*>(p));
    high_ = _mm_loadu_si128(static_cast<const __m128i*>(p) + 1);
#else
    std::memcpy(words_, p, kSize);
#endif
  }

  // Bit i is set when byte i equals `byte`; bits above the lowest one may be
  // set for bytes that do not, so only the lowest is certain.
  std::uint32_t Match(std::uint8_t byte) const {
#ifdef TARN2LUMORA_SSE2
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
    const auto low = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(low_, wanted)));
    const auto high = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(high_, wanted)));
    return low | high << 16;
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) mask |= MatchWord(words_[i], byte) << (8 * i);
    return mask;
#endif
  }

  // Writes the 32 bytes to `out`.
  void StoreTo(void* out) const {
#ifdef TARN2LUMORA_SSE2
    _mm_storeu_si128(static_cast<__m128i*>(out), low_);
    _mm_storeu_si128(static_cast<__m128i*>(out) + 1, high_);
#else
    std::memcpy(out, words_, kSize);
#endif
  }

  // The bits of a word (its eight bytes in memory order) that equal `byte`,
  // as Match tells them. Exposed for tests.
  static std::uint32_t MatchWord(std::uint64_t word, std::uint8_t byte) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101;
    if constexpr (std::endian::native == std::endian::big) {
      word = ReverseBytes(word);
    }
    // The high bit of each byte equal to `byte` (a borrow may mark bytes
    // above the first too), gathered into the top byte by one multiply.
    const std::uint64_t x = word ^ (kEveryByte * byte);
    const std::uint64_t marks = (x - kEveryByte) & ~x & (kEveryByte * 0x80);
    return static_cast<std::uint32_t>(((marks >> 7) * 0x0102040810204080) >> 56);
  }

 private:
  static std::uint64_t ReverseBytes(std::uint64_t word) {
    std::uint64_t reversed = 0;
    for (int i = 0; i < 8; ++i, word >>= 8) reversed = reversed << 8 | (word & 0xFF);
    return reversed;
  }

#ifdef TARN2LUMORA_SSE2
  __m128i low_;
  __m128i high_;
#else
  std::uint64_t words_[4];
#endif
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_GAME_TEXT_BLOCK_H_
