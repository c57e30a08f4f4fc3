#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <memory>
#include <random>

#include "whole_file/messages.h"
#include "whole_file/pending_file_win32.h"
#include "whole_file/replace_file.h"
#include "whole_file/utf16_win32.h"

namespace whole_file {
namespace {

constexpr std::size_t kTempDigits = 8;
// Room for the temporary suffix: a path near the old limit with it is
// given the long form.
constexpr std::size_t kSuffixRoom = 32;

// The temporary file of the write in progress, for the console's control
// handler (Ctrl+C, Ctrl+Break, a closed console), which runs on a thread of
// its own: the lock keeps the name and the file in step. Armed exactly while
// a file of ours exists under that name. (The system removes the file when
// the process ends in any case, but where the file system cannot make its
// deletion pending.)
CRITICAL_SECTION g_temp_lock;
wchar_t g_temp_path[32768];
bool g_temp_armed = false;

// Set once, before the handler is installed.
void (*g_before_ending)() = nullptr;

BOOL WINAPI RemoveTempFileAndEnd(DWORD) {
  if (g_before_ending != nullptr) g_before_ending();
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

bool IsTempNameOf(const std::wstring& final_name, const std::wstring& mark,
                  const wchar_t* name) {
  const std::wstring expected = final_name + mark;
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
// is writing is kept; never a name that only looks like ours.
void RemoveLeftoversOf(const std::wstring& final_path, const std::wstring& mark) {
  const std::size_t slash = final_path.find_last_of(L"\\/:");
  const std::wstring folder =
      slash == std::wstring::npos ? std::wstring() : final_path.substr(0, slash + 1);
  const std::wstring final_name =
      slash == std::wstring::npos ? final_path : final_path.substr(slash + 1);
  RemoveLeftovers(folder, final_path + mark + L"*", [&](const wchar_t* name) {
    return IsTempNameOf(final_name, mark, name);
  });
}

// The one temporary file, hidden beside its final name and pending deletion
// until the rename; armed for the control handler while it exists.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() {
    const int saved_errno = errno;
    TempLockHeld held;
    g_temp_armed = false;
    file_.reset();
    errno = saved_errno;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates a new file named `final_path` plus a random suffix and opens it
  // for writing. Returns 0 or the errno value of the failure.
  int Create(const std::wstring& final_path, const std::wstring& mark) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
      wchar_t digits[16];
      std::swprintf(digits, 16, L"%08x", static_cast<unsigned>(random()));
      const std::wstring path = final_path + mark + digits;
      if (path.size() >= sizeof g_temp_path / sizeof g_temp_path[0]) return ENAMETOOLONG;
      TempLockHeld held;
      file_ = std::make_unique<PendingFile>();
      const SystemError error = file_->Create(path);
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      if (error != 0) return ErrnoOf(error);
      std::wmemcpy(g_temp_path, path.c_str(), path.size() + 1);
      g_temp_armed = true;
      return 0;
    }
    return EEXIST;
  }

  int Write(const void* data, std::size_t size) {
    if (const SystemError error = file_->Write(data, size)) return ErrnoOf(error);
    if (const SystemError error = file_->CloseWriter()) return ErrnoOf(error);
    return 0;
  }

  // Renames the closed file to `final_path`, replacing what stands there.
  int RenameTo(const std::wstring& final_path) {
    TempLockHeld held;
    if (const SystemError error = file_->Name(final_path, /*replace=*/true)) {
      return ErrnoOf(error);
    }
    g_temp_armed = false;
    return 0;
  }

 private:
  std::unique_ptr<PendingFile> file_;
};

}  // namespace

void PrepareSignals(void (*before_ending)()) {
  g_before_ending = before_ending;
  InitializeCriticalSection(&g_temp_lock);
  SetConsoleCtrlHandler(&RemoveTempFileAndEnd, TRUE);
  // A drive without a disk is an ordinary error, not a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

int ReplaceWholeFile(const std::string& path, const void* data, std::size_t size,
                     std::string_view mark) {
  const std::wstring wide = Win32Path(path, kSuffixRoom);
  const std::wstring wide_mark(mark.begin(), mark.end());
  RemoveLeftoversOf(wide, wide_mark);
  TempFile temp;
  int error = temp.Create(wide, wide_mark);
  if (error == 0) error = temp.Write(data, size);
  if (error == 0) error = temp.RenameTo(wide);
  return error;
}

}  // namespace whole_file
