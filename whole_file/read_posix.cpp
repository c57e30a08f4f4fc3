#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "whole_file/read.h"

namespace whole_file {
namespace {

ReadStep KindOf(mode_t mode) {
  return S_ISDIR(mode) ? ReadStep::kFolder : ReadStep::kNotRegular;
}

ReadResult Failed(ReadStep step, SystemError error = 0) {
  return ReadResult{step, error, 0};
}

// What a read of `fd` gave, retried when a signal broke in. The file was
// opened with O_NONBLOCK, kept because reads of a regular file do not wait
// for a writer anyway; where a system makes one wait all the same (a
// mandatory lock), O_NONBLOCK is cleared and the read made again, waiting
// as a plain read does.
ssize_t ReadSome(int fd, void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return n;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) == 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      errno = EAGAIN;
      return -1;
    }
  }
}

}  // namespace

FileReader::~FileReader() {
  if (file_ >= 0) ::close(file_);
}

ReadResult FileReader::Open(const std::string& path, bool no_follow) {
  // Looked at before opening: opening a named pipe waits for a writer that
  // may never come, and a device such as /dev/zero never ends.
  struct stat info;
  const int looked =
      no_follow ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info);
  if (looked != 0) {
    return Failed(errno == ENOENT ? ReadStep::kMissing : ReadStep::kLook,
                  errno);
  }
  if (!S_ISREG(info.st_mode)) return Failed(KindOf(info.st_mode));

  // O_NONBLOCK: the name may have become a named pipe since the look.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK |
                                          (no_follow ? O_NOFOLLOW : 0));
  if (fd < 0) return Failed(ReadStep::kOpen, errno);
  return Measure(fd);
}

ReadResult FileReader::OpenListed(const std::string& path) {
  const int fd = ::open(path.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return Failed(ReadStep::kMissing, errno);
    // A link (ELOOP), a socket (ENXIO), a file that may not be read: the
    // look tells which, as for any path.
    return Open(path, /*no_follow=*/false);
  }
  return Measure(fd);
}

ReadResult FileReader::Measure(NativeFile fd) {
  file_ = fd;
  struct stat info;
  ReadResult result;
  if (::fstat(fd, &info) != 0) {
    result = Failed(ReadStep::kMeasure, errno);
  } else if (!S_ISREG(info.st_mode)) {
    result = Failed(KindOf(info.st_mode));
  }
  if (!result.ok()) {
    ::close(fd);
    file_ = -1;
    return result;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  return result;
}

ReadResult FileReader::ReadAll(std::uint8_t* data, bool check_growth) {
  std::uint64_t got = 0;
  while (got < size_) {
    const ssize_t n = ReadSome(file_, data + got, static_cast<std::size_t>(size_ - got));
    if (n < 0) return Failed(ReadStep::kRead, errno);
    if (n == 0) return ReadResult{ReadStep::kShrank, 0, got};
    got += static_cast<std::uint64_t>(n);
  }
  if (!check_growth) return ReadResult{};
  std::uint8_t extra;
  const ssize_t n = ReadSome(file_, &extra, 1);
  if (n < 0) return Failed(ReadStep::kRead, errno);
  if (n > 0) return Failed(ReadStep::kGrew);
  return ReadResult{};
}

}  // namespace whole_file
