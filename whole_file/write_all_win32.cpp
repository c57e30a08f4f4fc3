/*
 * Writes a buffer to a handle in chunks of at most 2^30 bytes until all of it is written. It
 * returns 0 or the GetLastError value, and a write of zero bytes gives ERROR_WRITE_FAULT. A list
 * of pieces is written one piece at a time, stopping at the first error.
 */
#include <windows.h>

#include <algorithm>

#include "whole_file/write_all.h"

namespace whole_file {

SystemError WriteAll(NativeFile file, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    // WriteFile counts in 32 bits.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(file, at, chunk, &n, nullptr)) return GetLastError();
    if (n == 0) return ERROR_WRITE_FAULT;
    at += n;
    size -= n;
  }
  return 0;
}

SystemError WriteAll(NativeFile file, std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    if (const SystemError error = WriteAll(file, piece.data(), piece.size())) return error;
  }
  return 0;
}

}  // namespace whole_file
