#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

#include "engine/io/windows_error.h"
#include "engine/platform.h"
#include "engine/store/folder_store.h"

namespace tarn2lumora {

struct FolderStore::Handle {
  // Held open, without leave to delete or rename it, for as long as the
  // store lives: the folder stays the one that was opened.
  HANDLE folder = INVALID_HANDLE_VALUE;
  // The folder's path and the separator, in UTF-16, before every name.
  std::wstring prefix;
  // A run may store from two threads at once: the source of temporary
  // names is theirs by turns.
  std::mutex random_mutex;
  std::mt19937_64 random{std::random_device{}()};
};

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

Status OsError(const std::string& what, const std::string& path, DWORD error) {
  return Status::Error(what + " " + Quoted(path) + ": " + WindowsErrorText(error));
}

bool IsNameTaken(DWORD error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

std::wstring TempName(FolderStore::Handle& handle) {
  std::uint64_t number;
  {
    std::lock_guard lock(handle.random_mutex);
    number = handle.random();
  }
  wchar_t name[48];
  std::swprintf(name, sizeof name / sizeof name[0], L".tarn2lumora-%016llx.tmp",
                static_cast<unsigned long long>(number));
  return name;
}

// A file that has been written whole under a temporary name and has no name
// of its own yet. The destructor removes it unless it was renamed away.
class PendingFile {
 public:
  explicit PendingFile(std::wstring temp_path) : temp_path_(std::move(temp_path)) {}
  ~PendingFile() {
    if (!temp_path_.empty()) DeleteFileW(temp_path_.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::wstring& temp_path() const { return temp_path_; }
  void ForgetTempPath() { temp_path_.clear(); }

 private:
  std::wstring temp_path_;
};

// Why a file could not be made: the step and the system's error code.
struct WriteFailure {
  const char* what = nullptr;  // null when nothing failed
  DWORD error = 0;

  explicit operator bool() const { return what != nullptr; }
  Status For(const std::string& path) const { return OsError(what, path, error); }
};

// Writes all of `bytes` to `file`; GetLastError() tells why not.
bool WriteAll(HANDLE file, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(file, data, chunk, &n, nullptr)) return false;
    if (n == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += n;
    left -= n;
  }
  return true;
}

// Makes the whole file under a fresh temporary name in the folder: created
// only where no entry stands (CREATE_NEW), written, closed.
WriteFailure WriteWhole(FolderStore::Handle& handle, std::string_view bytes,
                        std::unique_ptr<PendingFile>* pending) {
  for (int attempt = 0;; ++attempt) {
    const std::wstring temp = handle.prefix + TempName(handle);
    const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (IsNameTaken(error) && attempt < 16) continue;
      return {"cannot create", error};
    }
    auto written = std::make_unique<PendingFile>(temp);
    const bool ok = WriteAll(file, bytes);
    const DWORD write_error = GetLastError();
    if (!CloseHandle(file) && ok) return {"cannot write", GetLastError()};
    if (!ok) return {"cannot write", write_error};
    *pending = std::move(written);
    return {};
  }
}

// Gives the pending file the name `target` when no entry has it, in any
// letter case; GetLastError() tells ERROR_ALREADY_EXISTS when one has.
bool NameNew(PendingFile& file, const std::wstring& target) {
  if (!MoveFileExW(file.temp_path().c_str(), target.c_str(), 0)) {
    const DWORD error = GetLastError();
    // A folder at the name refuses the move with "access denied".
    if (error == ERROR_ACCESS_DENIED &&
        GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
      SetLastError(ERROR_ALREADY_EXISTS);
    } else {
      SetLastError(error);
    }
    return false;
  }
  file.ForgetTempPath();
  return true;
}

// Gives the pending file the name `target`, replacing the entry that stands
// there (a link itself, never what it points at).
Status PlaceReplacing(PendingFile& file, const std::wstring& target,
                      const std::string& path) {
  if (!MoveFileExW(file.temp_path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return OsError("cannot replace", path, GetLastError());
  }
  file.ForgetTempPath();
  return Status::Ok();
}

}  // namespace

FolderStore::FolderStore(std::string prefix, std::unique_ptr<Handle> handle)
    : prefix_(std::move(prefix)), handle_(std::move(handle)) {}

FolderStore::~FolderStore() {
  if (handle_->folder != INVALID_HANDLE_VALUE) CloseHandle(handle_->folder);
}

Status FolderStore::Open(const std::string& folder, std::unique_ptr<FolderStore>* store) {
  if (folder.empty()) return Status::Error("the output folder is empty");
  const std::wstring wide = WidenPath(folder);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return Status::Error("output folder " + Quoted(folder) + " does not exist");
    }
    return OsError("cannot open the output folder", folder, error);
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Status::Error("output folder " + Quoted(folder) + " is not a folder");
  }
  auto handle = std::make_unique<Handle>();
  handle->folder = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle->folder == INVALID_HANDLE_VALUE) {
    return OsError("cannot open the output folder", folder, GetLastError());
  }
  handle->prefix = wide + static_cast<wchar_t>(kPathSeparator);
  store->reset(new FolderStore(folder + kPathSeparator, std::move(handle)));
  return Status::Ok();
}

std::string FolderStore::PathOf(const std::string& name) const {
  return prefix_ + NarrowPath(WidenFileName(name));
}

// Windows takes names that differ only in letter case for one.
bool FolderStore::FoldsCase() const { return true; }

Status FolderStore::StoreNew(const std::string& name, std::string_view bytes, bool* taken) {
  *taken = false;
  const std::string path = PathOf(name);
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) return failed.For(path);
  if (NameNew(*file, handle_->prefix + WidenFileName(name))) return Status::Ok();
  const DWORD error = GetLastError();
  if (IsNameTaken(error)) {
    *taken = true;
    return Status::Ok();
  }
  return OsError("cannot create", path, error);
}

Status FolderStore::StoreReplacing(const std::string& name, std::string_view bytes) {
  const std::string path = PathOf(name);
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) return failed.For(path);
  return PlaceReplacing(*file, handle_->prefix + WidenFileName(name), path);
}

Status FolderStore::StoreNewElseReplacing(const std::string& name, const std::string& fallback,
                                          std::string_view bytes, bool* at_fallback) {
  *at_fallback = false;
  const std::wstring target = handle_->prefix + WidenFileName(name);
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) {
    // Said of the file it was for; which one that is, a look tells.
    const bool taken = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    return failed.For(PathOf(taken ? fallback : name));
  }
  if (NameNew(*file, target)) return Status::Ok();
  const DWORD error = GetLastError();
  if (!IsNameTaken(error)) return OsError("cannot create", PathOf(name), error);
  *at_fallback = true;
  return PlaceReplacing(*file, handle_->prefix + WidenFileName(fallback), PathOf(fallback));
}

Status FolderStore::StoreMovingAside(const std::string& name, const std::string& backup,
                                     std::string_view bytes, bool* moved) {
  *moved = false;
  const std::string path = PathOf(name);
  const std::wstring target = handle_->prefix + WidenFileName(name);
  std::unique_ptr<PendingFile> file;
  if (const WriteFailure failed = WriteWhole(*handle_, bytes, &file)) return failed.For(path);
  if (NameNew(*file, target)) return Status::Ok();
  DWORD error = GetLastError();
  if (!IsNameTaken(error)) return OsError("cannot create", path, error);

  // The earlier file gets a second name, which then moves to `backup`: it
  // stays under `name` all the while. Where the file system has no hard
  // links (FAT), the second name is a whole copy.
  const std::string backup_path = PathOf(backup);
  std::wstring second;
  for (int attempt = 0;; ++attempt) {
    second = handle_->prefix + TempName(*handle_);
    if (CreateHardLinkW(second.c_str(), target.c_str(), nullptr)) break;
    error = GetLastError();
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) {
      if (CopyFileW(target.c_str(), second.c_str(), TRUE)) break;
      error = GetLastError();
    }
    if (!IsNameTaken(error) || attempt >= 16) {
      return OsError("cannot keep the earlier file as", backup_path, error);
    }
  }
  if (!MoveFileExW(second.c_str(), (handle_->prefix + WidenFileName(backup)).c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    error = GetLastError();
    DeleteFileW(second.c_str());
    return OsError("cannot keep the earlier file as", backup_path, error);
  }
  *moved = true;
  return PlaceReplacing(*file, target, path);
}

}  // namespace tarn2lumora
