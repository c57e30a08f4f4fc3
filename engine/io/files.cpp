#include "engine/io/files.h"

#include <new>
#include <stdexcept>

namespace tarn2lumora {

Status SizeBufferFor(const std::string& path, std::uint64_t size,
                     FileBytes* data) {
  try {
    if (size > data->max_size()) throw std::length_error("too large");
    data->resize(static_cast<std::size_t>(size));
    return Status::Ok();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return Status::Error("cannot hold '" + path + "' in memory (" +
                       std::to_string(size) + " bytes)");
}

}  // namespace tarn2lumora
