#include "engine/byte_reader.h"

#include <cstring>

namespace tarn2lumora {

std::optional<std::uint32_t> ByteReader::ReadU32Le() {
  if (!HasBytes(4)) return std::nullopt;
  const std::uint32_t value = DecodeU32Le(data_.data() + position_);
  position_ += 4;
  return value;
}

std::optional<std::string_view> ByteReader::ReadZeroTerminated() {
  if (!HasBytes(1)) return std::nullopt;
  const std::uint8_t* start = data_.data() + position_;
  const std::size_t left = data_.size() - position_;
  const void* zero = std::memchr(start, 0, left);
  if (zero == nullptr) return std::nullopt;
  const std::size_t length = static_cast<const std::uint8_t*>(zero) - start;
  position_ += length + 1;
  return std::string_view(reinterpret_cast<const char*>(start), length);
}

std::optional<std::span<const std::uint8_t>> ByteReader::ReadBytes(
    std::uint64_t n) {
  if (!HasBytes(n)) return std::nullopt;
  auto bytes = data_.subspan(position_, n);
  position_ += n;
  return bytes;
}

}  // namespace tarn2lumora
