/*
 * Builds a one-bit-per-block map of where zero bytes lie, and uses it to end long texts without
 * rescanning long non-zero runs. ZeroIndex scans the data once when built. Find scans the rest of
 * one block, walks the bit words to the next marked block, and scans that block, which is sure to
 * hold a zero.
 */
#include "engine/tarn/byte_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tarn2lumora {

namespace {

// The position of the first zero byte in [from, to), or nullopt.
std::optional<std::uint64_t> ScanForZero(std::span<const std::uint8_t> data,
                                         std::uint64_t from, std::uint64_t to) {
  const std::uint8_t* start = data.data() + from;
  const void* zero = std::memchr(start, 0, to - from);
  if (zero == nullptr) return std::nullopt;
  return from + static_cast<std::uint64_t>(
                    static_cast<const std::uint8_t*>(zero) - start);
}

}  // namespace

ZeroIndex::ZeroIndex(std::span<const std::uint8_t> data, std::size_t block_size)
    : data_(data),
      block_shift_(std::countr_zero(block_size)),
      blocks_with_zero_(((data.size() >> block_shift_) + 64) / 64, 0) {
  for (std::uint64_t block = 0; (block << block_shift_) < data.size(); ++block) {
    const std::uint64_t begin = block << block_shift_;
    const std::uint64_t end =
        std::min<std::uint64_t>(begin + block_size, data.size());
    if (ScanForZero(data, begin, end)) {
      blocks_with_zero_[block / 64] |= std::uint64_t{1} << (block % 64);
    }
  }
}

std::optional<std::uint64_t> ZeroIndex::Find(std::uint64_t from) const {
  if (from >= data_.size()) return std::nullopt;
  const std::uint64_t block = from >> block_shift_;
  const std::uint64_t block_end =
      std::min<std::uint64_t>((block + 1) << block_shift_, data_.size());
  if (auto zero = ScanForZero(data_, from, block_end)) return zero;

  // The next block that holds a zero byte, from the map.
  const std::uint64_t next = block + 1;
  std::uint64_t word = next / 64;
  if (word >= blocks_with_zero_.size()) return std::nullopt;
  // Clears the bits of blocks up to the current one. From position 5000 with 4096-byte blocks,
  // block 1 was just scanned, so the search starts at bit 2.
  std::uint64_t bits = blocks_with_zero_[word] & (~std::uint64_t{0} << (next % 64));
  while (bits == 0) {
    if (++word == blocks_with_zero_.size()) return std::nullopt;
    bits = blocks_with_zero_[word];
  }
  const std::uint64_t begin =
      (word * 64 + static_cast<std::uint64_t>(std::countr_zero(bits)))
      << block_shift_;
  return ScanForZero(data_, begin,
                     std::min<std::uint64_t>(begin + (std::uint64_t{1} << block_shift_),
                                             data_.size()));
}

std::optional<std::string_view> ByteReader::ReadLongText() {
  // HasBytes(1) keeps position_ below the size, so the scan's start lies within the data.
  if (!HasBytes(1)) return std::nullopt;
  const auto zero = zeros_ != nullptr
                        ? zeros_->Find(position_)
                        : ScanForZero(data_, position_, data_.size());
  if (!zero) return std::nullopt;
  return TakeText(*zero - position_);
}

}  // namespace tarn2lumora
