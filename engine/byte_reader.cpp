/*
 * Reads a zero-terminated string at the current position and returns a view of it, without the
 * zero, into the reader's own data.
 */
#include "engine/byte_reader.h"

#include <cstring>

namespace tarn2lumora {

std::optional<std::string_view> ByteReader::ReadZeroTerminated() {
  if (!HasBytes(1)) return std::nullopt;
  const std::uint8_t* start = data_.data() + position_;
  const std::size_t left = data_.size() - position_;
  const void* zero = std::memchr(start, 0, left);
  // With no zero before the end, the position is left where it was.
  if (zero == nullptr) return std::nullopt;
  const std::size_t length = static_cast<const std::uint8_t*>(zero) - start;
  position_ += length + 1;
  return std::string_view(reinterpret_cast<const char*>(start), length);
}

}  // namespace tarn2lumora
