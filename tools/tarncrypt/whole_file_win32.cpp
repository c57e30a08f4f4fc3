#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <random>
#include <stdexcept>
#include <vector>

#include "tools/tarncrypt/arguments.h"
#include "tools/tarncrypt/whole_file.h"

namespace tarncrypt {
namespace {

// The temporary file of the write in progress, for the console's control
// handler (Ctrl+C, Ctrl+Break, a closed console), which runs on a thread of
// its own: the lock keeps the name and the file in step. Armed exactly while
// a file of ours exists under that name. (The system removes the file when
// the process ends in any case, but where the file system cannot make its
// deletion pending.)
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

// errno for the Win32 errors the file calls meet, so that every message
// says the cause in the C library's words, as on other systems.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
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
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

// The last Win32 error as errno; false, for `return SetErrno();`.
bool SetErrno() {
  errno = ErrnoOf(GetLastError());
  return false;
}

bool HasPrefix(const std::wstring& path, const wchar_t* prefix) {
  return path.compare(0, std::wcslen(prefix), prefix) == 0;
}

// `path` as the Win32 calls take it whatever its length: a long one (near
// the old limit of 260 characters, with room for the temporary suffix) is
// made full and given the "\\?\" prefix, which lifts that limit.
std::wstring Win32Path(const std::string& utf8) {
  const std::wstring wide = WidenUtf8(utf8);
  if (wide.size() < MAX_PATH - 32 || HasPrefix(wide, L"\\\\?\\") ||
      HasPrefix(wide, L"\\\\.\\")) {
    return wide;
  }
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length == 0 ||
      (length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr)) == 0 ||
      length >= full.size()) {
    return wide;
  }
  full.resize(length);
  if (HasPrefix(full, L"\\\\?\\") || HasPrefix(full, L"\\\\.\\")) return full;
  if (HasPrefix(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool SetDeletePending(HANDLE file, bool pending) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = pending;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                    sizeof disposition);
}

// The temporary names of the output `final_path`: the path, ".tarncrypt-"
// and eight lower-case hex digits.
constexpr wchar_t kTempInfix[] = L".tarncrypt-";
constexpr std::size_t kTempDigits = 8;

bool IsTempNameOf(const std::wstring& final_name, const wchar_t* name) {
  const std::wstring expected = final_name + kTempInfix;
  if (std::wcslen(name) != expected.size() + kTempDigits) return false;
  // Names are compared as the file system does, in any letter case.
  if (CompareStringOrdinal(name, static_cast<int>(expected.size()), expected.c_str(),
                           static_cast<int>(expected.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  for (std::size_t i = expected.size(); i < expected.size() + kTempDigits; ++i) {
    const wchar_t c = name[i];
    if (!(c >= L'0' && c <= L'9') && !(c >= L'a' && c <= L'f')) return false;
  }
  return true;
}

// Removes the temporary files of `final_path` that an earlier run left: one
// ended outright between its last write and the rename. A file a live run
// is writing is kept: the run holds it with leave to delete it, which this
// open, sharing no such leave, is refused; so is a file whose deletion is
// pending. Never a folder or a link, never a name that only looks like ours.
void RemoveLeftovers(const std::wstring& final_path) {
  const std::size_t slash = final_path.find_last_of(L"\\/:");
  const std::wstring folder =
      slash == std::wstring::npos ? std::wstring() : final_path.substr(0, slash + 1);
  const std::wstring final_name =
      slash == std::wstring::npos ? final_path : final_path.substr(slash + 1);
  const std::wstring pattern = final_path + kTempInfix + L"*";
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    if (!IsTempNameOf(final_name, found.cFileName)) continue;
    const HANDLE file = CreateFileW((folder + found.cFileName).c_str(), DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    SetDeletePending(file, true);
    CloseHandle(file);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// The one temporary file: created hidden beside its final name, and held by
// a second handle that may rename and delete it. Its deletion is pending
// from its first moment until just before the rename, so that it goes
// however the program ends, TerminateProcess and the end of a job included.
// The destructor removes it unless it has been renamed into place.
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
      std::swprintf(suffix, 32, L"%ls%08x", kTempInfix, static_cast<unsigned>(random()));
      const std::wstring path = final_path + suffix;
      if (path.size() >= sizeof g_temp_path / sizeof g_temp_path[0]) {
        errno = ENAMETOOLONG;
        return false;
      }
      TempLockHeld held;
      // CREATE_NEW: never reuse a name that someone else's file holds.
      writer_ = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
      if (writer_ != INVALID_HANDLE_VALUE) {
        std::wmemcpy(g_temp_path, path.c_str(), path.size() + 1);
        g_temp_armed = true;
        // The second handle first: a file whose deletion is pending cannot
        // be opened again. The instant until the deletion is pending is
        // all a sudden end can leave behind (and the next write of the
        // same output removes).
        namer_ = ReOpenFile(writer_, kNamerAccess, FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
        if (namer_ == INVALID_HANDLE_VALUE) return SetErrno();
        delete_pending_ = SetDeletePending(namer_, true);
        return true;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return SetErrno();
    }
    errno = EEXIST;
    return false;
  }

  // Writes all of `bytes`. Returns false with errno set when it cannot.
  bool Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(writer_, bytes.data(), chunk, &written, nullptr)) return SetErrno();
      if (written == 0) {
        errno = EIO;
        return false;
      }
      bytes = bytes.subspan(written);
    }
    return true;
  }

  // Closes the writing handle; the last write errors of some file systems
  // come here. The file stays, held by the other handle.
  bool Close() {
    const HANDLE writer = writer_;
    writer_ = INVALID_HANDLE_VALUE;
    return CloseHandle(writer) || SetErrno();
  }

  // Renames the closed file to `final_path`, replacing what stands there,
  // shown and no longer pending deletion. Returns false with errno set when
  // it cannot; the file is then still ours to remove.
  bool RenameTo(const std::wstring& final_path) {
    TempLockHeld held;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(namer_, FileBasicInfo, &basic, sizeof basic)) {
      return SetErrno();
    }
    basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(namer_, FileBasicInfo, &basic, sizeof basic)) {
      return SetErrno();
    }
    if (delete_pending_ && !SetDeletePending(namer_, false)) return SetErrno();
    delete_pending_ = false;
    const std::size_t name_bytes = final_path.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::wmemcpy(rename->FileName, final_path.c_str(), final_path.size() + 1);
    if (!SetFileInformationByHandle(namer_, FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))) {
      const DWORD error = GetLastError();
      delete_pending_ = SetDeletePending(namer_, true);
      SetLastError(error);
      return SetErrno();
    }
    g_temp_armed = false;
    return true;
  }

 private:
  // Leave to rename and delete the file and to change its attributes.
  static constexpr DWORD kNamerAccess =
      DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

  void Remove() {
    const int saved_errno = errno;
    if (writer_ != INVALID_HANDLE_VALUE) CloseHandle(writer_);
    writer_ = INVALID_HANDLE_VALUE;
    TempLockHeld held;
    // Where deletion could not be made pending, the name is removed.
    if (g_temp_armed && !delete_pending_) DeleteFileW(g_temp_path);
    g_temp_armed = false;
    if (namer_ != INVALID_HANDLE_VALUE) CloseHandle(namer_);
    namer_ = INVALID_HANDLE_VALUE;
    errno = saved_errno;
  }

  HANDLE writer_ = INVALID_HANDLE_VALUE;
  HANDLE namer_ = INVALID_HANDLE_VALUE;
  bool delete_pending_ = false;
};

class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  ~HandleCloser() { CloseHandle(handle_); }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;

 private:
  HANDLE handle_;
};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string CannotRead(const std::string& path, const std::string& cause) {
  return "cannot read " + Quoted(path) + ": " + cause;
}

std::string CannotRead(const std::string& path, DWORD error) {
  return CannotRead(path, std::strerror(ErrnoOf(error)));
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
  const std::wstring wide = Win32Path(path);
  // Looked at before opening: a folder or a device (CON, NUL, a pipe) is
  // not a database, and opening one could wait.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD failure = GetLastError();
    if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND &&
        failure != ERROR_INVALID_NAME && failure != ERROR_BAD_NETPATH) {
      // A device has no attributes to show.
      *error = NotRegular(path);
    } else {
      *error = CannotRead(path, failure);
    }
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    *error = NotRegular(path);
    return false;
  }
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = CannotRead(path, GetLastError());
    return false;
  }
  HandleCloser closer(file);
  // What was opened is tested again: the name may have changed meanwhile.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = NotRegular(path);
    return false;
  }

  const std::uintmax_t size = std::uintmax_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  if (!Allocate(data, size)) {
    *error = "cannot hold " + Quoted(path) + " in memory (" + std::to_string(size) +
             " bytes)";
    return false;
  }
  std::size_t got = 0;
  while (got < data->size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data->size() - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(file, data->data() + got, chunk, &n, nullptr)) {
      *error = CannotRead(path, GetLastError());
      return false;
    }
    if (n == 0) {
      *error = CannotRead(path, "it shrank from " + std::to_string(size) + " to " +
                                    std::to_string(got) + " bytes while being read");
      return false;
    }
    got += n;
  }
  std::uint8_t extra;
  DWORD n = 0;
  if (!ReadFile(file, &extra, 1, &n, nullptr)) {
    *error = CannotRead(path, GetLastError());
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
  const std::wstring wide = Win32Path(path);
  RemoveLeftovers(wide);
  TempFile temp;
  const bool written =
      temp.Create(wide) && temp.Write(bytes) && temp.Close() && temp.RenameTo(wide);
  if (!written) *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
  return written;
}

}  // namespace tarncrypt
