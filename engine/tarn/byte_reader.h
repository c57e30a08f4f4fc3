// A bounds-checked reader over the database bytes.
#ifndef TARN2LUMORA_ENGINE_TARN_BYTE_READER_H_
#define TARN2LUMORA_ENGINE_TARN_BYTE_READER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/game/text_block.h"

namespace tarn2lumora {

// The 32-bit little-endian word at `p`. REQUIRES: 4 readable bytes at `p`.
inline std::uint32_t DecodeU32Le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
         std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Finds the zero bytes that end texts, in time that does not grow with the
// length of a run of non-zero bytes: a damaged database can point thousands
// of games into one long run, and scanning it again for each would take
// hours. Keeps one bit for each block of the data: whether it holds a zero.
class ZeroIndex {
 public:
  // Small enough that a scan within one block is cheap, large enough that
  // the map is a tiny fraction of the data.
  static constexpr std::size_t kDefaultBlockSize = 4096;

  // Scans `data` once; `data` must outlive the index. Tests pass a smaller
  // `block_size` to reach many blocks with little data.
  // REQUIRES: `block_size` is a power of two.
  explicit ZeroIndex(std::span<const std::uint8_t> data,
                     std::size_t block_size = kDefaultBlockSize);

  // The position of the first zero byte at or after `from`, or nullopt when
  // there is none before the end. Scans at most the rest of one block, then
  // the block map.
  std::optional<std::uint64_t> Find(std::uint64_t from) const;

 private:
  std::span<const std::uint8_t> data_;
  // log2 of the block size: a block number is a shift away from a position.
  int block_shift_;
  std::vector<std::uint64_t> blocks_with_zero_;  // bit b: block b has a zero
};

// Reads little-endian words and zero-terminated text from a byte span at a
// position that counts from the start of the span. Every read either lies
// whole within the span, returns the value and advances past it, or returns
// nullopt and does nothing. The position may stand past the end (after an
// alignment); every later read then fails.
// The word and byte reads are defined here so that the walk, which makes
// several a cheat, inlines them.
class ByteReader {
 public:
  // `zeros`, when given, must be built over `data` and outlive the reader;
  // without it a text read scans to its end.
  ByteReader(std::span<const std::uint8_t> data, std::uint64_t position,
             const ZeroIndex* zeros = nullptr)
      : data_(data), position_(position), zeros_(zeros) {}

  std::uint64_t position() const { return position_; }

  // True when `n` bytes from the position lie within the data.
  bool HasBytes(std::uint64_t n) const {
    return position_ <= data_.size() && n <= data_.size() - position_;
  }

  std::optional<std::uint32_t> ReadU32Le() {
    if (!HasBytes(4)) return std::nullopt;
    const std::uint32_t value = DecodeU32Le(data_.data() + position_);
    position_ += 4;
    return value;
  }

  // The text from the position up to the next zero byte (excluded), with
  // the position moved just past that zero byte.
  std::optional<std::string_view> ReadZeroTerminated() {
    // Most texts are short: their end is looked for here, a block at a
    // time, before the search that copes with any length.
    for (std::size_t at = 0; at < kShortText && HasBytes(at + TextBlock::kSize);
         at += TextBlock::kSize) {
      const std::uint32_t zeros =
          TextBlock(data_.data() + position_ + at).Match(0);
      if (zeros != 0) {
        return TakeText(at + static_cast<unsigned>(std::countr_zero(zeros)));
      }
    }
    return ReadLongText();
  }

  // `n` bytes from the position, with the position moved past them.
  std::optional<std::span<const std::uint8_t>> ReadBytes(std::uint64_t n) {
    if (!HasBytes(n)) return std::nullopt;
    auto bytes = data_.subspan(position_, n);
    position_ += n;
    return bytes;
  }

  // Rounds the position up to the next multiple of 4.
  void AlignTo4() { position_ = (position_ + 3) & ~std::uint64_t{3}; }

 private:
  // How far the inline search looks: most names and notes are shorter.
  static constexpr std::size_t kShortText = 64;

  // ReadZeroTerminated for a text of any length.
  std::optional<std::string_view> ReadLongText();
  // The `length` bytes from the position, and the zero byte after them.
  std::string_view TakeText(std::uint64_t length) {
    const char* start = reinterpret_cast<const char*>(data_.data() + position_);
    position_ += length + 1;
    return std::string_view(start, length);
  }

  std::span<const std::uint8_t> data_;
  std::uint64_t position_;
  const ZeroIndex* zeros_;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_TARN_BYTE_READER_H_
