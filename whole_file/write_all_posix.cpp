/*
 * Writes a buffer, or a list of pieces, to a file descriptor until every byte is written. Both
 * forms retry after EINTR and resume after short writes. Each returns 0 or an errno value. A write
 * that reports zero bytes returns EIO, so the loop cannot spin forever.
 */
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "whole_file/write_all.h"

namespace whole_file {

SystemError WriteAll(NativeFile file, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(file, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

SystemError WriteAll(NativeFile file, std::span<const std::string_view> pieces) {
#ifdef IOV_MAX
  // Caps how many iovecs one writev gets; the rest go in later rounds.
  constexpr std::size_t kMostAtOnce = std::min<std::size_t>(IOV_MAX, 1024);
#else
  constexpr std::size_t kMostAtOnce = 16;  // what every system takes
#endif
  // The piece written next, and how much of it was written already.
  std::size_t next = 0;
  std::size_t done = 0;
  for (;;) {
    // Skips pieces that are already written or empty.
    while (next < pieces.size() && done == pieces[next].size()) {
      ++next;
      done = 0;
    }
    if (next == pieces.size()) return 0;
    iovec at_once[kMostAtOnce];
    std::size_t count = 0;
    for (std::size_t i = next; i < pieces.size() && count < kMostAtOnce; ++i) {
      const std::size_t skip = i == next ? done : 0;
      // Empty pieces are left out of the vector.
      if (pieces[i].size() == skip) continue;
      at_once[count++] = {const_cast<char*>(pieces[i].data() + skip), pieces[i].size() - skip};
    }
    const ssize_t n = ::writev(file, at_once, static_cast<int>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    // Past what was written: whole pieces, then part of one.
    auto left = static_cast<std::size_t>(n);
    while (left > 0) {
      const std::size_t rest = pieces[next].size() - done;
      if (left < rest) {
        done += left;
        break;
      }
      left -= rest;
      ++next;
      done = 0;
    }
  }
}

}  // namespace whole_file
