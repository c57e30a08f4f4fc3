#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <stdexcept>

#include "tools/tarncrypt/arguments.h"
#include "tools/tarncrypt/whole_file.h"

namespace tarncrypt {
namespace {

// The temporary file of the write in progress, for the console's control
// handler (Ctrl+C, Ctrl+Break, a closed console), which runs on a thread of
// its own: the lock keeps the name and the file in step. Armed exactly while
// a file of ours exists under that name.
CRITICAL_SECTION g_temp_lock;
wchar_t g_temp_path[32768];
bool g_temp_armed = false;

BOOL WINAPI RemoveTempFileAndEnd(DWORD) {
  EnterCriticalSection(&g_temp_lock);
  if (g_temp_armed) DeleteFileW(g_temp_path);
  g_temp_armed = false;
  // The lock stays taken: no new file is made while the process ends.
  return FALSE;  // and then the system's default: end the process
}

class TempLockHeld {
 public:
  TempLockHeld() { EnterCriticalSection(&g_temp_lock); }
  ~TempLockHeld() { LeaveCriticalSection(&g_temp_lock); }
  TempLockHeld(const TempLockHeld&) = delete;
  TempLockHeld& operator=(const TempLockHeld&) = delete;
};

// errno for the Win32 errors a rename meets, so that every message says the
// cause in the C library's words.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

// The one temporary file: created beside its final name, removed when the
// object goes away unless it has been renamed into place.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { Remove(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates a new file named `final_path` plus a random suffix and opens it
  // for writing. Returns false with errno set when it cannot.
  bool Create(const std::wstring& final_path) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
      wchar_t suffix[32];
      std::swprintf(suffix, 32, L".tarncrypt-%08x", static_cast<unsigned>(random()));
      const std::wstring path = final_path + suffix;
      if (path.size() >= sizeof g_temp_path / sizeof g_temp_path[0]) {
        errno = ENAMETOOLONG;
        return false;
      }
      TempLockHeld held;
      // _O_EXCL: never reuse a name that someone else's file holds.
      fd_ = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
      if (fd_ >= 0) {
        std::wmemcpy(g_temp_path, path.c_str(), path.size() + 1);
        g_temp_armed = true;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  // Writes all of `bytes`. Returns false with errno set when it cannot.
  bool Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
      const int written = _write(fd_, bytes.data(), chunk);
      if (written < 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
  }

  // Closes the file; the last write errors of some file systems come here.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return _close(fd) == 0;
  }

  // Renames the closed file to `final_path`, replacing what stands there.
  // Returns false with errno set when it cannot; the file is then still
  // ours to remove.
  bool RenameTo(const std::wstring& final_path) {
    TempLockHeld held;
    if (!MoveFileExW(g_temp_path, final_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      errno = ErrnoOf(GetLastError());
      return false;
    }
    g_temp_armed = false;
    return true;
  }

 private:
  void Remove() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
    const int saved_errno = errno;
    TempLockHeld held;
    if (g_temp_armed) DeleteFileW(g_temp_path);
    g_temp_armed = false;
    errno = saved_errno;
  }

  int fd_ = -1;
};

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { _close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string CannotRead(const std::string& path, const std::string& cause) {
  return "cannot read " + Quoted(path) + ": " + cause;
}

std::string NotRegular(const std::string& path) {
  return Quoted(path) + " is not a regular file";
}

bool Allocate(std::vector<std::uint8_t>* data, std::uintmax_t size) {
  if (size > data->max_size()) return false;
  try {
    data->resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace

void PrepareSignals() {
  InitializeCriticalSection(&g_temp_lock);
  SetConsoleCtrlHandler(&RemoveTempFileAndEnd, TRUE);
  // A drive without a disk is an ordinary error, not a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* data,
                   std::string* error) {
  const std::wstring wide = WidenUtf8(path);
  // Tested before opening: a folder or a device (CON, NUL, a pipe) is not a
  // database.
  struct _stat64 info = {};
  if (_wstat64(wide.c_str(), &info) != 0) {
    *error = CannotRead(path, std::strerror(errno));
    return false;
  }
  if ((info.st_mode & _S_IFMT) != _S_IFREG) {
    *error = NotRegular(path);
    return false;
  }
  const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    *error = CannotRead(path, std::strerror(errno));
    return false;
  }
  FileCloser closer(fd);
  // What was opened is tested again: the name may have changed meanwhile.
  if (_fstat64(fd, &info) != 0) {
    *error = CannotRead(path, std::strerror(errno));
    return false;
  }
  if ((info.st_mode & _S_IFMT) != _S_IFREG) {
    *error = NotRegular(path);
    return false;
  }

  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (!Allocate(data, size)) {
    *error = "cannot hold " + Quoted(path) + " in memory (" + std::to_string(size) +
             " bytes)";
    return false;
  }
  std::size_t got = 0;
  while (got < data->size()) {
    const unsigned chunk =
        static_cast<unsigned>(std::min<std::size_t>(data->size() - got, 1u << 30));
    const int n = _read(fd, data->data() + got, chunk);
    if (n < 0) {
      *error = CannotRead(path, std::strerror(errno));
      return false;
    }
    if (n == 0) {
      *error = CannotRead(path, "it shrank from " + std::to_string(size) + " to " +
                                    std::to_string(got) + " bytes while being read");
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  std::uint8_t extra;
  const int n = _read(fd, &extra, 1);
  if (n < 0) {
    *error = CannotRead(path, std::strerror(errno));
    return false;
  }
  if (n > 0) {
    *error = CannotRead(path, "it grew past its measured " + std::to_string(size) +
                                  " bytes while being read");
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string* error) {
  const std::wstring wide = WidenUtf8(path);
  TempFile temp;
  const bool written =
      temp.Create(wide) && temp.Write(bytes) && temp.Close() && temp.RenameTo(wide);
  if (!written) *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
  return written;
}

}  // namespace tarncrypt
