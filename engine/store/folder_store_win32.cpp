#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <random>

#include "engine/io/os_error.h"
#include "engine/io/system_names.h"
#include "engine/store/folder_calls.h"
#include "engine/store/folder_store.h"
#include "tarn2lumora/platform.h"
#include "whole_file/pending_file_win32.h"
#include "whole_file/utf16_win32.h"

namespace tarn2lumora {

struct FolderStore::Handle {
  // Held open, without leave to delete or rename it, for as long as the
  // store lives: the folder stays the one that was opened.
  HANDLE folder = INVALID_HANDLE_VALUE;
  // The folder's full path with the "\\?\" prefix (no length limit) and the
  // separator, in UTF-16, before every name.
  std::wstring prefix;
  FolderWays ways;

  std::wstring PathOf(const std::string& name) const { return prefix + WidenFileName(name); }
};

const SystemError kNameTaken = ERROR_ALREADY_EXISTS;

namespace {

// A file's temporary name: ".tarn2lumora-", 16 lower-case hex digits (the
// store's random tag and a count), ".tmp". Nothing else of the folder is
// ever taken for one.
constexpr wchar_t kTempPrefix[] = L".tarn2lumora-";
constexpr std::size_t kTempDigits = 16;
constexpr wchar_t kTempSuffix[] = L".tmp";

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

SystemError ErrorUnless(bool done) { return done ? 0 : GetLastError(); }

}  // namespace

// A file under a temporary name, hidden and pending deletion until it is
// named (whole_file/pending_file_win32.h). Windows has no unnamed files.
class NewFile {
 public:
  whole_file::PendingFile pending;
};

void NewFileDeleter::operator()(NewFile* file) const { delete file; }

FolderWays& WaysOf(FolderStore::Handle& handle) { return handle.ways; }

bool IsNameTaken(SystemError error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

SystemError CreateUnnamed(FolderStore::Handle&, NewFilePtr*) { return kNotOffered; }

SystemError CreateTemporary(FolderStore::Handle& handle, const std::string& temp,
                            NewFilePtr* file) {
  if (const SystemError fault = InjectedFault(FolderCall::kCreate, temp)) return fault;
  NewFilePtr made(new NewFile);
  if (const SystemError error = made->pending.Create(handle.PathOf(temp))) return error;
  *file = std::move(made);
  return 0;
}

bool IsUnnamed(const NewFile&) { return false; }

SystemError KeepTemporary(NewFile& file) { return file.pending.Keep(); }

SystemError WriteTo(NewFile& file, FolderStore::Pieces pieces) {
  if (const SystemError fault = InjectedFault(FolderCall::kWrite, "")) return fault;
  return file.pending.Write(pieces);
}

SystemError CloseWriting(NewFile& file) {
  if (const SystemError fault = InjectedFault(FolderCall::kClose, "")) return fault;
  return file.pending.CloseWriter();
}

SystemError LinkUnnamed(FolderStore::Handle&, NewFile&, const std::string&, bool) {
  return ERROR_NOT_SUPPORTED;
}

SystemError LinkTemporary(FolderStore::Handle&, NewFile&, const std::string&) {
  return kNotOffered;
}

SystemError RenameFile(FolderStore::Handle& handle, NewFile& file, const std::string& name,
                       bool replace) {
  if (const SystemError fault = InjectedFault(FolderCall::kRename, name)) return fault;
  return file.pending.Name(handle.PathOf(name), replace);
}

SystemError LinkEntry(FolderStore::Handle& handle, const std::string& name,
                      const std::string& temp, NewFilePtr* second) {
  if (const SystemError fault = InjectedFault(FolderCall::kLink, temp)) return fault;
  const std::wstring target = handle.PathOf(name);
  const std::wstring second_path = handle.PathOf(temp);
  // Where the file system has no hard links (FAT), the second name is a
  // whole copy. Should the process end before it is named, the system
  // removes it.
  if (!CreateHardLinkW(second_path.c_str(), target.c_str(), nullptr)) {
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED) return error;
    if (!CopyFileW(target.c_str(), second_path.c_str(), TRUE)) return GetLastError();
  }
  NewFilePtr held(new NewFile);
  if (const SystemError error = held->pending.Adopt(second_path)) {
    DeleteFileW(second_path.c_str());
    return error;
  }
  *second = std::move(held);
  return 0;
}

SystemError RenameEntry(FolderStore::Handle& handle, const std::string& from,
                        const std::string& to, bool replace) {
  if (const SystemError fault = InjectedFault(FolderCall::kRename, to)) return fault;
  return ErrorUnless(MoveFileExW(handle.PathOf(from).c_str(), handle.PathOf(to).c_str(),
                                 replace ? MOVEFILE_REPLACE_EXISTING : 0));
}

// The earlier file's name and the second name make two; more, or a count
// that cannot be told, may be the backup's.
bool MayHaveOtherNames(NewFile& second) { return second.pending.NameCount() != 2; }

SystemError RemoveEntry(FolderStore::Handle& handle, const std::string& name) {
  if (const SystemError fault = InjectedFault(FolderCall::kRemove, name)) return fault;
  return ErrorUnless(DeleteFileW(handle.PathOf(name).c_str()));
}

// A temporary file here is pending deletion from its first moment, and goes
// with its handle: there is no name to remove.
void RemoveTemporary(FolderStore::Handle&, const std::string&) {}

// A second name whose deletion was cleared for a rename that did nothing
// (the backup was a name of the same file by then) is one to remove.
void RemoveOwnTemporaryNames(FolderStore::Handle& handle) {
  const std::wstring tag = WidenFileName(handle.ways.temp_tag);
  whole_file::RemoveLeftovers(handle.prefix, handle.prefix + tag + L"*" + kTempSuffix,
                              [&tag](const wchar_t* name) {
                                return IsTempName(name) &&
                                       std::wcsncmp(name, tag.c_str(), tag.size()) == 0;
                              });
}

SystemError LookAt(FolderStore::Handle& handle, const std::string& name, EntryLook* look) {
  *look = {};
  if (const SystemError fault = InjectedFault(FolderCall::kLook, name)) return fault;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(handle.PathOf(name).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    look->kind = EntryLook::Kind::kOther;
  } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    look->kind = EntryLook::Kind::kFolder;
  } else {
    look->kind = EntryLook::Kind::kFile;
    look->size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    // The count of names needs a handle, which the attributes do not: it is
    // asked of the second name's handle (MayHaveOtherNames).
    look->more_names = false;
  }
  return 0;
}

bool HoldsBytes(FolderStore::Handle& handle, const std::string& name, std::string_view bytes) {
  if (InjectedFault(FolderCall::kRead, name) != 0) return false;
  // Not through a link; shared, so that no other program is kept from the
  // file meanwhile.
  const HANDLE file = CreateFileW(
      handle.PathOf(name).c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool same = SameBytes(bytes, [file](char* into, std::size_t size) -> std::ptrdiff_t {
    DWORD read = 0;
    if (!ReadFile(file, into, static_cast<DWORD>(size), &read, nullptr)) return -1;
    return static_cast<std::ptrdiff_t>(read);
  });
  CloseHandle(file);
  return same;
}

bool EntryExists(FolderStore::Handle& handle, const std::string& name) {
  return GetFileAttributesW(handle.PathOf(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolderEntry(FolderStore::Handle& handle, const std::string& name) {
  const DWORD attributes = GetFileAttributesW(handle.PathOf(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool AreOneFile(FolderStore::Handle& handle, const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const std::wstring paths[2] = {handle.PathOf(a), handle.PathOf(b)};
  for (int i = 0; i < 2; ++i) {
    const HANDLE entry = CreateFileW(
        paths[i].c_str(), FILE_READ_ATTRIBUTES,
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

FolderStore::FolderStore(std::string prefix, std::unique_ptr<Handle> handle)
    : prefix_(std::move(prefix)), handle_(std::move(handle)) {}

FolderStore::~FolderStore() {
  if (handle_->folder != INVALID_HANDLE_VALUE) CloseHandle(handle_->folder);
}

Status FolderStore::Open(const std::string& folder, std::unique_ptr<FolderStore>* store) {
  if (folder.empty()) return Status::Error("the output folder is empty");
  const std::wstring wide = whole_file::ExtendedFullPath(WidenPath(folder));
  if (wide.empty()) return OsError("cannot open the output folder", folder, GetLastError());
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return Status::Error("output folder " + whole_file::Quoted(folder) + " does not exist");
    }
    return OsError("cannot open the output folder", folder, error);
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Status::Error("output folder " + whole_file::Quoted(folder) + " is not a folder");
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
  char tag[32];
  std::snprintf(tag, sizeof tag, ".tarn2lumora-%08x",
                static_cast<unsigned>(std::random_device{}()));
  handle->ways.temp_tag = tag;
  handle->ways.path_prefix = folder + kPathSeparator;
  // A new file is named by a rename that will not replace, which Windows
  // offers everywhere; there are no unnamed files.
  handle->ways.unnamed_files = false;
  handle->ways.link_to_name = false;
  // What an earlier run left that ended outright in the instant between a
  // file's last step and its naming.
  whole_file::RemoveLeftovers(handle->prefix,
                              handle->prefix + kTempPrefix + L"*" + kTempSuffix, IsTempName);
  store->reset(new FolderStore(folder + kPathSeparator, std::move(handle)));
  return Status::Ok();
}

std::string FolderStore::PathOf(const std::string& name) const {
  return prefix_ + NarrowPath(WidenFileName(name));
}

// Windows takes names that differ only in letter case for one.
bool FolderStore::FoldsCase() const { return true; }

}  // namespace tarn2lumora
