#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <random>
#include <vector>

#include "engine/io/system_names.h"
#include "engine/io/windows_error.h"
#include "engine/platform.h"
#include "engine/store/folder_store.h"

namespace tarn2lumora {

struct FolderStore::Handle {
  // Held open, without leave to delete or rename it, for as long as the
  // store lives: the folder stays the one that was opened.
  HANDLE folder = INVALID_HANDLE_VALUE;
  // The folder's full path with the "\\?\" prefix (no length limit) and the
  // separator, in UTF-16, before every name.
  std::wstring prefix;
  // A run may store from two threads at once: the source of temporary
  // names is theirs by turns.
  std::mutex random_mutex;
  std::mt19937_64 random{std::random_device{}()};
};

namespace {

// A file's temporary name: ".tarn2lumora-", 16 lower-case hex digits,
// ".tmp". Nothing else of the folder is ever taken for one.
constexpr wchar_t kTempPrefix[] = L".tarn2lumora-";
constexpr std::size_t kTempDigits = 16;
constexpr wchar_t kTempSuffix[] = L".tmp";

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
  std::swprintf(name, sizeof name / sizeof name[0], L"%ls%016llx%ls", kTempPrefix,
                static_cast<unsigned long long>(number), kTempSuffix);
  return name;
}

bool IsTempName(const wchar_t* name) {
  const std::size_t prefix = std::wcslen(kTempPrefix);
  const std::size_t suffix = std::wcslen(kTempSuffix);
  if (std::wcslen(name) != prefix + kTempDigits + suffix) return false;
  if (std::wcsncmp(name, kTempPrefix, prefix) != 0) return false;
  for (std::size_t i = prefix; i < prefix + kTempDigits; ++i) {
    const wchar_t c = name[i];
    if (!(c >= L'0' && c <= L'9') && !(c >= L'a' && c <= L'f')) return false;
  }
  return std::wcscmp(name + prefix + kTempDigits, kTempSuffix) == 0;
}

bool SetDeletePending(HANDLE file, bool pending) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = pending;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                    sizeof disposition);
}

// Removes the file at `path` unless a live run holds it: every run holds the
// files it writes with leave to delete them, which this open, sharing no
// such leave, is refused while they do. A link is removed, not followed.
void RemoveUnlessHeld(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetDeletePending(file, true);
  CloseHandle(file);
}

// Removes the files an earlier run left under temporary names of ours: one
// ended outright in the instant between a file's last step and its naming.
// Never a folder or a link, never a name that only looks like ours.
void RemoveLeftovers(const std::wstring& prefix) {
  const std::wstring pattern = prefix + kTempPrefix + L"*" + kTempSuffix;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    if (IsTempName(found.cFileName)) RemoveUnlessHeld(prefix + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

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

// A file under a temporary name in the folder, held by a handle that may
// rename and delete it. Its deletion is pending from its first moment until
// just before it is named: should the process end on the way, however it
// ends (even by TerminateProcess), the system removes it. The destructor
// removes it unless it was named.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile() {
    if (!Holds()) return;
    // Where deletion could not be made pending (a file system that has no
    // such thing), the name is removed instead.
    if (!named_ && !delete_pending_) DeleteFileW(temp_path_.c_str());
    CloseHandle(namer_);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Makes the whole file under a fresh temporary name, hidden: created only
  // where no entry stands (CREATE_NEW), written and closed. The handle that
  // names it later is opened first, so that the file outlives the close.
  WriteFailure Write(FolderStore::Handle& handle, std::string_view bytes) {
    HANDLE writer = INVALID_HANDLE_VALUE;
    for (int attempt = 0;; ++attempt) {
      temp_path_ = handle.prefix + TempName(handle);
      writer = CreateFileW(temp_path_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
      if (writer != INVALID_HANDLE_VALUE) break;
      const DWORD error = GetLastError();
      if (IsNameTaken(error) && attempt < 16) continue;
      return {"cannot create", error};
    }
    created_hidden_ = true;
    // The second handle first: a file whose deletion is pending cannot be
    // opened again. The instant until the deletion is pending is all a
    // sudden end can leave behind (and the next run removes).
    namer_ = ReOpenFile(writer, kNamerAccess, kNamerSharing, 0);
    if (!Holds()) {
      const DWORD error = GetLastError();
      SetDeletePending(writer, true);
      CloseHandle(writer);
      return {"cannot create", error};
    }
    delete_pending_ = SetDeletePending(namer_, true);
    const bool ok = WriteAll(writer, bytes);
    const DWORD write_error = GetLastError();
    if (!CloseHandle(writer) && ok) return {"cannot write", GetLastError()};
    if (!ok) return {"cannot write", write_error};
    return {};
  }

  // Takes the entry at `temp_path`, a temporary name this store has just
  // given an existing file, as the pending file: it is that name that goes
  // should anything fail, never the file's other names. Returns false, with
  // GetLastError() telling why, when it cannot be held.
  bool Adopt(std::wstring temp_path) {
    temp_path_ = std::move(temp_path);
    namer_ = CreateFileW(temp_path_.c_str(), kNamerAccess,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!Holds()) return false;
    delete_pending_ = SetDeletePending(namer_, true);
    return true;
  }

  // Gives the file the name `target` (a full path), replacing what stands
  // there when `replace` is set, else only where no entry has the name in
  // any letter case. The file is shown again and its deletion no longer
  // pending just before; once named it is let go. Returns false, with
  // GetLastError() telling why (ERROR_ALREADY_EXISTS: the name is taken),
  // and the file still pending.
  bool Name(const std::wstring& target, bool replace) {
    if (created_hidden_ && !Show()) return false;
    if (delete_pending_) {
      if (!SetDeletePending(namer_, false)) return false;
      delete_pending_ = false;
    }
    if (Rename(target, replace)) {
      // Closed at once: a name cannot be replaced while its file is open,
      // and a second name of the earlier file is one of its names.
      named_ = true;
      CloseHandle(namer_);
      namer_ = INVALID_HANDLE_VALUE;
      return true;
    }
    DWORD error = GetLastError();
    // A folder at the name refuses the move with "access denied".
    if (!replace && error == ERROR_ACCESS_DENIED &&
        GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
      error = ERROR_ALREADY_EXISTS;
    }
    delete_pending_ = SetDeletePending(namer_, true);
    SetLastError(error);
    return false;
  }

 private:
  // Leave to rename and delete the file and to change its attributes.
  static constexpr DWORD kNamerAccess =
      DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
  // The writer's handle, open meanwhile, writes; others may rename or
  // delete the file only through a handle that shares that leave.
  static constexpr DWORD kNamerSharing = FILE_SHARE_WRITE | FILE_SHARE_DELETE;

  bool Holds() const { return namer_ != INVALID_HANDLE_VALUE && namer_ != nullptr; }

  // Clears the hidden attribute that the file was made with.
  bool Show() {
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(namer_, FileBasicInfo, &basic, sizeof basic)) {
      return false;
    }
    basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(namer_, FileBasicInfo, &basic, sizeof basic)) return false;
    created_hidden_ = false;
    return true;
  }

  bool Rename(const std::wstring& target, bool replace) {
    const std::size_t name_bytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::wmemcpy(rename->FileName, target.c_str(), target.size() + 1);
    return SetFileInformationByHandle(namer_, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size()));
  }

  HANDLE namer_ = INVALID_HANDLE_VALUE;
  std::wstring temp_path_;
  bool created_hidden_ = false;
  bool delete_pending_ = false;
  bool named_ = false;
};

// Gives the pending file the name `target`, replacing the entry that stands
// there (a link itself, never what it points at).
Status PlaceReplacing(PendingFile& file, const std::wstring& target, const std::string& path) {
  if (!file.Name(target, /*replace=*/true)) {
    return OsError("cannot replace", path, GetLastError());
  }
  return Status::Ok();
}

// True when `a` and `b` are two names of one file (hard links).
bool AreOneFile(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const std::wstring* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const HANDLE entry = CreateFileW(
        paths[i]->c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE) return false;
    const BOOL got = GetFileInformationByHandle(entry, &info[i]);
    CloseHandle(entry);
    if (!got) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

}  // namespace

FolderStore::FolderStore(std::string prefix, std::unique_ptr<Handle> handle)
    : prefix_(std::move(prefix)), handle_(std::move(handle)) {}

FolderStore::~FolderStore() {
  if (handle_->folder != INVALID_HANDLE_VALUE) CloseHandle(handle_->folder);
}

Status FolderStore::Open(const std::string& folder, std::unique_ptr<FolderStore>* store) {
  if (folder.empty()) return Status::Error("the output folder is empty");
  const std::wstring wide = ExtendedFullPath(WidenPath(folder));
  if (wide.empty()) return OsError("cannot open the output folder", folder, GetLastError());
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
  handle->prefix = wide;
  if (handle->prefix.back() != L'\\') handle->prefix += L'\\';
  RemoveLeftovers(handle->prefix);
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
  PendingFile file;
  if (const WriteFailure failed = file.Write(*handle_, bytes)) return failed.For(path);
  if (file.Name(handle_->prefix + WidenFileName(name), /*replace=*/false)) return Status::Ok();
  const DWORD error = GetLastError();
  if (IsNameTaken(error)) {
    *taken = true;
    return Status::Ok();
  }
  return OsError("cannot create", path, error);
}

Status FolderStore::StoreReplacing(const std::string& name, std::string_view bytes) {
  const std::string path = PathOf(name);
  PendingFile file;
  if (const WriteFailure failed = file.Write(*handle_, bytes)) return failed.For(path);
  return PlaceReplacing(file, handle_->prefix + WidenFileName(name), path);
}

Status FolderStore::StoreNewElseReplacing(const std::string& name, const std::string& fallback,
                                          std::string_view bytes, bool* at_fallback) {
  *at_fallback = false;
  const std::wstring target = handle_->prefix + WidenFileName(name);
  PendingFile file;
  if (const WriteFailure failed = file.Write(*handle_, bytes)) {
    // Said of the file it was for; which one that is, a look tells.
    const bool taken = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    return failed.For(PathOf(taken ? fallback : name));
  }
  if (file.Name(target, /*replace=*/false)) return Status::Ok();
  const DWORD error = GetLastError();
  if (!IsNameTaken(error)) return OsError("cannot create", PathOf(name), error);
  *at_fallback = true;
  return PlaceReplacing(file, handle_->prefix + WidenFileName(fallback), PathOf(fallback));
}

Status FolderStore::StoreMovingAside(const std::string& name, const std::string& backup,
                                     std::string_view bytes, bool* moved) {
  *moved = false;
  const std::string path = PathOf(name);
  const std::wstring target = handle_->prefix + WidenFileName(name);
  PendingFile file;
  if (const WriteFailure failed = file.Write(*handle_, bytes)) return failed.For(path);
  if (file.Name(target, /*replace=*/false)) return Status::Ok();
  DWORD error = GetLastError();
  if (!IsNameTaken(error)) return OsError("cannot create", path, error);

  const std::string backup_path = PathOf(backup);
  const std::wstring backup_target = handle_->prefix + WidenFileName(backup);
  // Two names of one file already: the earlier file is under `backup` as it
  // is. (Moving a second name over it would do nothing and leave that name.)
  if (AreOneFile(target, backup_target)) {
    *moved = true;
    return PlaceReplacing(file, target, path);
  }

  // The earlier file gets a second name, which then moves to `backup`: it
  // stays under `name` all the while. Where the file system has no hard
  // links (FAT), the second name is a whole copy. Should the process end
  // before the move, the system removes that second name.
  PendingFile second;
  for (int attempt = 0;; ++attempt) {
    const std::wstring second_path = handle_->prefix + TempName(*handle_);
    bool made = CreateHardLinkW(second_path.c_str(), target.c_str(), nullptr);
    if (!made) {
      error = GetLastError();
      if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) {
        made = CopyFileW(target.c_str(), second_path.c_str(), TRUE);
        if (!made) error = GetLastError();
      }
    }
    if (made) {
      if (second.Adopt(second_path)) break;
      error = GetLastError();
      DeleteFileW(second_path.c_str());
      return OsError("cannot keep the earlier file as", backup_path, error);
    }
    if (!IsNameTaken(error) || attempt >= 16) {
      return OsError("cannot keep the earlier file as", backup_path, error);
    }
  }
  if (!second.Name(backup_target, /*replace=*/true)) {
    return OsError("cannot keep the earlier file as", backup_path, GetLastError());
  }
  *moved = true;
  return PlaceReplacing(file, target, path);
}

}  // namespace tarn2lumora
