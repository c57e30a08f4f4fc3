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
  file_ = fd;
  ReadResult result;
  if (::fstat(fd, &info) != 0) {
    result = Failed(ReadStep::kMeasure, errno);
  } else if (!S_ISREG(info.st_mode)) {
    result = Failed(KindOf(info.st_mode));
  } else {
    // A regular file, so reads never wait for a writer: make them plain ones.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      result = Failed(ReadStep::kOpen, errno);
    }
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
    const ssize_t n =
        ::read(file_, data + got, static_cast<std::size_t>(size_ - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(ReadStep::kRead, errno);
    if (n == 0) return ReadResult{ReadStep::kShrank, 0, got};
    got += static_cast<std::uint64_t>(n);
  }
  if (!check_growth) return ReadResult{};
  std::uint8_t extra;
  ssize_t n;
  do {
    n = ::read(file_, &extra, 1);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Failed(ReadStep::kRead, errno);
  if (n > 0) return Failed(ReadStep::kGrew);
  return ReadResult{};
}

}  // namespace whole_file
