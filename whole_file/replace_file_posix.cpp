#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>

#include "whole_file/replace_file.h"
#include "whole_file/temp_names_posix.h"
#include "whole_file/temp_record_posix.h"
#include "whole_file/write_all.h"

namespace whole_file {
namespace {

constexpr std::size_t kRandomDigits = 8;

// Ctrl+C, kill's default, and a terminal that goes away.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set once, before any handler is installed.
void (*g_before_ending)() = nullptr;

extern "C" void RemoveTempFileAndEnd(int signal_number) {
  if (g_before_ending != nullptr) g_before_ending();
  RemoveRecordedTempFiles();
  // Ends by the signal itself, so that the caller learns how it ended. The
  // signal is blocked inside its handler: it arrives on return.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
}

// The one temporary file: created beside its final name, recorded for the
// signal handler while it has that name, removed when the object goes away
// unless it has been renamed into place.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { Remove(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates a new file named `final_path` plus a suffix of ours and opens
  // it for writing, locked for as long as it is open. Returns false with
  // errno set when it cannot.
  bool Create(const std::string& final_path, std::string_view mark) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%0*x", static_cast<int>(kRandomDigits),
                    static_cast<unsigned>(random()));
      const std::string path = final_path + std::string(mark) + MakerTag() + digits;
      if (path.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
      }
      TempRecord record(AT_FDCWD, path);
      if (!record.allowed()) return false;
      // O_EXCL: never reuse a name that someone else's file holds.
      fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      const int error = errno;
      record.Made();
      if (fd_ < 0) {
        errno = error;
        if (error != EEXIST) return false;
        continue;
      }
      path_ = path;
      record_ = std::move(record);
      // The lock tells a run on another machine sharing the folder, where
      // the id means nothing, that this file is being written. A file
      // system without locks goes without.
      flock(fd_, LOCK_EX | LOCK_NB);
      // Another run may have taken it for a leftover before the lock.
      struct stat info = {};
      if (fstat(fd_, &info) == 0 && info.st_nlink == 0) {
        close(fd_);
        fd_ = -1;
        Forget();
        continue;
      }
      return true;
    }
    errno = EEXIST;
    return false;
  }

  bool Write(const void* data, std::size_t size) {
    const SystemError error = WriteAll(fd_, data, size);
    errno = error;
    return error == 0;
  }

  // Closes the file; the last write errors of some file systems come here.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

  // Renames the closed file to `final_path`. Returns false with errno set
  // when it cannot; the file is then still ours to remove.
  bool RenameTo(const std::string& final_path) {
    if (rename(path_.c_str(), final_path.c_str()) != 0) return false;
    Forget();
    return true;
  }

 private:
  // The temporary name is no longer this file's.
  void Forget() {
    path_.clear();
    record_.Release();
  }

  void Remove() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (path_.empty()) return;
    const int saved_errno = errno;
    unlink(path_.c_str());
    Forget();
    errno = saved_errno;
  }

  int fd_ = -1;
  std::string path_;
  TempRecord record_;
};

// The process of this machine that wrote `name` when it is `base`, `mark`,
// a maker tag and random digits, or nullopt.
std::optional<pid_t> WriterOf(std::string_view name, std::string_view base,
                              std::string_view mark) {
  if (!name.starts_with(base) || !name.substr(base.size()).starts_with(mark)) {
    return std::nullopt;
  }
  const std::optional<Maker> maker = ReadMakerTag(name.substr(base.size() + mark.size()));
  if (!maker || !IsLowerHex(maker->rest, kRandomDigits)) return std::nullopt;
  return maker->pid;
}

// Removes the temporary files that earlier runs writing `final_path` left
// when they were killed outright (SIGKILL, a crash, a power cut): names of
// ours for this output only, each a plain file of this user whose writer
// runs no more on this machine and holds no lock on it. Best effort: what
// cannot be looked at is left alone.
void RemoveLeftovers(const std::string& final_path, std::string_view mark) {
  const std::size_t slash = final_path.rfind('/');
  const std::string folder = slash == std::string::npos
                                 ? std::string(".")
                                 : final_path.substr(0, slash + 1);
  const std::string base =
      slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  if (base.empty()) return;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::optional<pid_t> writer = WriterOf(entry->d_name, base, mark);
    if (!writer || !MakerIsGone(*writer)) continue;
    // Opened for reading only, never through a link, never waiting.
    const int fd = openat(dir_fd, entry->d_name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened = {};
    struct stat named = {};
    const bool ours =
        fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        opened.st_uid == geteuid() && opened.st_nlink == 1 &&
        !(flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) &&
        fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    if (ours) unlinkat(dir_fd, entry->d_name, 0);
    close(fd);
  }
  closedir(dir);
}

}  // namespace

void PrepareSignals(void (*before_ending)()) {
  g_before_ending = before_ending;
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);

  struct sigaction action = {};
  action.sa_handler = RemoveTempFileAndEnd;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal waits for the end the first makes.
  for (int signal_number : kEndingSignals) {
    sigaddset(&action.sa_mask, signal_number);
  }
  action.sa_flags = SA_RESTART;
  for (int signal_number : kEndingSignals) {
    struct sigaction current = {};
    if (sigaction(signal_number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

int ReplaceWholeFile(const std::string& path, const void* data,
                     std::size_t size, std::string_view mark) {
  RemoveLeftovers(path, mark);
  TempFile temp;
  if (temp.Create(path, mark) && temp.Write(data, size) && temp.Close() &&
      temp.RenameTo(path)) {
    return 0;
  }
  return errno;
}

}  // namespace whole_file
