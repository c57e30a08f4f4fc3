#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/io/files.h"

namespace tarn2lumora {
namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

Status OsError(const std::string& what, const std::string& path, int error) {
  return Status::Error(what + " " + Quoted(path) + ": " +
                       std::strerror(error));
}

Status NotRegular(const std::string& path, mode_t mode) {
  if (S_ISDIR(mode)) {
    return Status::Error(Quoted(path) + " is a folder, not a database");
  }
  return Status::Error("cannot read " + Quoted(path) +
                       ": not a regular file");
}

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Status ReadWholeFile(const std::string& path, FileBytes* data,
                     bool no_follow) {
  data->clear();
  if (path.empty()) return Status::Error("the input path is empty");
  // Looked at before opening: opening a named pipe waits for a writer that
  // may never come.
  struct stat before;
  const int looked = no_follow ? ::lstat(path.c_str(), &before)
                               : ::stat(path.c_str(), &before);
  if (looked != 0) {
    if (errno == ENOENT) return Status::Error(Quoted(path) + " does not exist");
    return OsError("cannot open", path, errno);
  }
  if (!S_ISREG(before.st_mode)) return NotRegular(path, before.st_mode);

  ScopedFd fd(::open(path.c_str(),
                     O_RDONLY | O_CLOEXEC | O_NONBLOCK |
                         (no_follow ? O_NOFOLLOW : 0)));
  if (fd.get() < 0) return OsError("cannot open", path, errno);
  // The entry may have been swapped between the look and the open.
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return OsError("cannot measure", path, errno);
  if (!S_ISREG(info.st_mode)) return NotRegular(path, info.st_mode);

  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (Status sized = SizeBufferFor(path, size, data); !sized.ok()) {
    return sized;
  }

  std::size_t got = 0;
  while (got < data->size()) {
    const ssize_t n = ::read(fd.get(), data->data() + got, data->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      data->clear();
      data->shrink_to_fit();
      return OsError("cannot read", path, error);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != data->size()) {
    data->clear();
    data->shrink_to_fit();
    return Status::Error("cannot read " + Quoted(path) + ": it shrank from " +
                         std::to_string(size) + " to " + std::to_string(got) +
                         " bytes while being read");
  }
  return Status::Ok();
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.modified_ns =
      std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  identity.changed_ns =
      std::int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
  identity.size = static_cast<std::uint64_t>(info.st_size);
  return identity;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace tarn2lumora
