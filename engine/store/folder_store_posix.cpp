#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "engine/platform.h"
#include "engine/store/folder_store.h"

namespace tarn2lumora {

struct FolderStore::Handle {
  int dir_fd = -1;
  // Cleared once the file system turned out to have no unnamed files.
  bool unnamed_files = true;
  std::mt19937_64 random{std::random_device{}()};
};

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Writes all of `bytes` to `fd`; errno is kept on failure.
bool WriteAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// A file that has been written whole and has no name of its own yet: an
// unnamed file, or one under a temporary name. The destructor removes it.
class PendingFile {
 public:
  PendingFile(int dir_fd, int fd, std::string temp_name)
      : dir_fd_(dir_fd), fd_(fd), temp_name_(std::move(temp_name)) {}
  ~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_name_.empty()) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  int fd() const { return fd_; }
  // Empty for an unnamed file.
  const std::string& temp_name() const { return temp_name_; }
  // The temporary name is no longer this file's: it was renamed away.
  void ForgetTempName() { temp_name_.clear(); }
  // The unnamed file got the name `temp_name`, removed with it on failure.
  void SetTempName(std::string temp_name) { temp_name_ = std::move(temp_name); }

 private:
  int dir_fd_;
  int fd_;
  std::string temp_name_;
};

}  // namespace

FolderStore::FolderStore(std::string prefix, std::unique_ptr<Handle> handle)
    : prefix_(std::move(prefix)), handle_(std::move(handle)) {}

FolderStore::~FolderStore() {
  if (handle_->dir_fd >= 0) ::close(handle_->dir_fd);
}

Status FolderStore::Open(const std::string& folder,
                         std::unique_ptr<FolderStore>* store) {
  if (folder.empty()) return Status::Error("the output folder is empty");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) {
      return Status::Error("output folder " + Quoted(folder) +
                           " does not exist");
    }
    if (error == ENOTDIR) {
      return Status::Error("output folder " + Quoted(folder) +
                           " is not a folder");
    }
    return Status::Error("cannot open the output folder " + Quoted(folder) +
                         ": " + std::strerror(error));
  }
  auto handle = std::make_unique<Handle>();
  handle->dir_fd = fd;
  store->reset(new FolderStore(folder + kPathSeparator, std::move(handle)));
  return Status::Ok();
}

std::string FolderStore::PathOf(const std::string& name) const {
  return prefix_ + name;
}

namespace {

Status OsError(const std::string& what, const std::string& path, int error) {
  return Status::Error(what + " " + Quoted(path) + ": " + std::strerror(error));
}

std::string TempName(std::mt19937_64& random) {
  char name[48];
  std::snprintf(name, sizeof name, ".tarn2lumora-%016llx.tmp",
                static_cast<unsigned long long>(random()));
  return name;
}

// Why a file could not be made: the step and the system's error number.
struct WriteFailure {
  const char* what = nullptr;  // null when nothing failed
  int error = 0;

  explicit operator bool() const { return what != nullptr; }
  Status For(const std::string& path) const { return OsError(what, path, error); }
};

// Makes the whole file: unnamed when the file system allows, else under a
// temporary name.
WriteFailure WriteWhole(FolderStore::Handle& handle, std::string_view bytes,
                        std::unique_ptr<PendingFile>* pending) {
  if (handle.unnamed_files) {
    const int fd = ::openat(handle.dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                            0666);
    if (fd >= 0) {
      auto file = std::make_unique<PendingFile>(handle.dir_fd, fd, "");
      if (!WriteAll(fd, bytes)) return {"cannot write", errno};
      *pending = std::move(file);
      return {};
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return {"cannot create", errno};
    }
    handle.unnamed_files = false;
  }
  for (int attempt = 0;; ++attempt) {
    const std::string temp = TempName(handle.random);
    const int fd =
        ::openat(handle.dir_fd, temp.c_str(),
                 O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 16) continue;
      return {"cannot create", errno};
    }
    auto file = std::make_unique<PendingFile>(handle.dir_fd, fd, temp);
    if (!WriteAll(fd, bytes)) return {"cannot write", errno};
    *pending = std::move(file);
    return {};
  }
}

// Gives the unnamed file `fd` the name `name` in the folder, failing with
// EEXIST when the name is taken by an entry of any kind.
int LinkUnnamed(int fd, int dir_fd, const char* name) {
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc_path, dir_fd, name, AT_SYMLINK_FOLLOW);
}

// Gives the pending file the name `name` when no entry has it; fails with
// EEXIST when one has.
int NameNew(PendingFile& file, int dir_fd, const std::string& name) {
  if (file.temp_name().empty()) return LinkUnnamed(file.fd(), dir_fd, name.c_str());
  if (::linkat(dir_fd, file.temp_name().c_str(), dir_fd, name.c_str(), 0) == 0) {
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return -1;
  // A file system without hard links: a rename that replaces nothing.
  if (::renameat2(dir_fd, file.temp_name().c_str(), dir_fd, name.c_str(),
                  RENAME_NOREPLACE) != 0) {
    return -1;
  }
  file.ForgetTempName();
  return 0;
}

}  // namespace

namespace {

// Gives the whole `file` the name `name`, replacing the entry that stands
// there. A rename is the one way to replace an entry whole, and it needs a
// name to move from: an unnamed file first gets a temporary one.
Status PlaceReplacing(FolderStore::Handle& handle, PendingFile& file,
                      const std::string& name, const std::string& path) {
  if (file.temp_name().empty()) {
    for (int attempt = 0;; ++attempt) {
      std::string temp = TempName(handle.random);
      if (LinkUnnamed(file.fd(), handle.dir_fd, temp.c_str()) == 0) {
        file.SetTempName(std::move(temp));
        break;
      }
      if (errno != EEXIST || attempt >= 16) {
        return OsError("cannot create", path, errno);
      }
    }
  }
  if (::renameat(handle.dir_fd, file.temp_name().c_str(), handle.dir_fd,
                 name.c_str()) != 0) {
    return OsError("cannot replace", path, errno);
  }
  file.ForgetTempName();
  return Status::Ok();
}

// An entry of any kind stands at `name`.
bool Taken(int dir_fd, const std::string& name) {
  struct stat info;
  return ::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

Status FolderStore::StoreNew(const std::string& name, std::string_view bytes,
                             bool* taken) {
  *taken = false;
  const std::string path = PathOf(name);
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) {
    return failed.For(path);
  }
  // A temporary name left beside the new one goes with `file`.
  if (NameNew(*file, handle_->dir_fd, name) == 0) return Status::Ok();
  if (errno == EEXIST) {
    *taken = true;
    return Status::Ok();
  }
  return OsError("cannot create", path, errno);
}

Status FolderStore::StoreReplacing(const std::string& name,
                                   std::string_view bytes) {
  const std::string path = PathOf(name);
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) {
    return failed.For(path);
  }
  return PlaceReplacing(*handle_, *file, name, path);
}

Status FolderStore::StoreNewElseReplacing(const std::string& name,
                                          const std::string& fallback,
                                          std::string_view bytes,
                                          bool* at_fallback) {
  *at_fallback = false;
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) {
    // Said of the file it was for; which one that is, a look tells.
    return failed.For(PathOf(Taken(handle_->dir_fd, name) ? fallback : name));
  }
  if (NameNew(*file, handle_->dir_fd, name) == 0) return Status::Ok();
  if (errno != EEXIST) return OsError("cannot create", PathOf(name), errno);
  *at_fallback = true;
  return PlaceReplacing(*handle_, *file, fallback, PathOf(fallback));
}

Status FolderStore::StoreMovingAside(const std::string& name,
                                     const std::string& backup,
                                     std::string_view bytes, bool* moved) {
  *moved = false;
  const std::string path = PathOf(name);
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) {
    return failed.For(path);
  }
  if (NameNew(*file, handle_->dir_fd, name) == 0) return Status::Ok();
  if (errno != EEXIST) return OsError("cannot create", path, errno);

  // The earlier entry gets a second name, which then moves to `backup`:
  // it stays under `name` all the while.
  const std::string backup_path = PathOf(backup);
  std::string second;
  for (int attempt = 0;; ++attempt) {
    second = TempName(handle_->random);
    if (::linkat(handle_->dir_fd, name.c_str(), handle_->dir_fd,
                 second.c_str(), 0) == 0) {
      break;
    }
    if (errno != EEXIST || attempt >= 16) {
      return OsError("cannot keep the earlier file as", backup_path, errno);
    }
  }
  if (::renameat(handle_->dir_fd, second.c_str(), handle_->dir_fd,
                 backup.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(handle_->dir_fd, second.c_str(), 0);
    return OsError("cannot keep the earlier file as", backup_path, error);
  }
  *moved = true;
  return PlaceReplacing(*handle_, *file, name, path);
}

}  // namespace tarn2lumora
