#include "whole_file/pending_file_win32.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "whole_file/write_all.h"

namespace whole_file {
namespace {

// Leave to rename and delete the file and to change its attributes.
constexpr DWORD kNamerAccess =
    DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
// The writer's handle, open meanwhile, writes; others may rename or delete
// the file only through a handle that shares that leave.
constexpr DWORD kNamerSharing = FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool Valid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }

bool SetDeletePending(HANDLE file, bool pending) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = pending;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                    sizeof disposition);
}

}  // namespace

PendingFile::~PendingFile() {
  if (Valid(writer_)) CloseHandle(writer_);
  if (!Holds()) return;
  // Where deletion could not be made pending (a file system that has no
  // such thing), the name is removed instead.
  if (!named_ && !delete_pending_) DeleteFileW(path_.c_str());
  CloseHandle(namer_);
}

bool PendingFile::Holds() const { return Valid(namer_); }

unsigned long PendingFile::NameCount() const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!Holds() || !GetFileInformationByHandle(namer_, &info)) return 0;
  return info.nNumberOfLinks;
}

SystemError PendingFile::Create(const std::wstring& path) {
  path_ = path;
  const HANDLE writer = CreateFileW(path_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (writer == INVALID_HANDLE_VALUE) return GetLastError();
  created_hidden_ = true;
  // The second handle first: a file whose deletion is pending cannot be
  // opened again. The instant until the deletion is pending is all a
  // sudden end can leave behind (and the next run removes).
  namer_ = ReOpenFile(writer, kNamerAccess, kNamerSharing, 0);
  if (!Holds()) {
    const DWORD error = GetLastError();
    SetDeletePending(writer, true);
    CloseHandle(writer);
    return error;
  }
  writer_ = writer;
  delete_pending_ = SetDeletePending(namer_, true);
  return 0;
}

SystemError PendingFile::Write(const void* data, std::size_t size) {
  return WriteAll(writer_, data, size);
}

SystemError PendingFile::Write(std::span<const std::string_view> pieces) {
  return WriteAll(writer_, pieces);
}

SystemError PendingFile::CloseWriter() {
  const HANDLE writer = writer_;
  writer_ = INVALID_HANDLE_VALUE;
  return CloseHandle(writer) ? 0 : GetLastError();
}

SystemError PendingFile::Adopt(const std::wstring& temp_path) {
  path_ = temp_path;
  namer_ = CreateFileW(path_.c_str(), kNamerAccess,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (!Holds()) return GetLastError();
  delete_pending_ = SetDeletePending(namer_, true);
  return 0;
}

SystemError PendingFile::Name(const std::wstring& target, bool replace) {
  if (created_hidden_) {
    if (const SystemError error = Show()) return error;
  }
  if (delete_pending_) {
    if (!SetDeletePending(namer_, false)) return GetLastError();
    delete_pending_ = false;
  }
  SystemError error = Rename(target, replace);
  if (error == 0) {
    // Closed at once: a name cannot be replaced while its file is open,
    // and a second name of the earlier file is one of its names.
    named_ = true;
    CloseHandle(namer_);
    namer_ = INVALID_HANDLE_VALUE;
    return 0;
  }
  // A folder at the name refuses the move with "access denied".
  if (!replace && error == ERROR_ACCESS_DENIED &&
      GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    error = ERROR_ALREADY_EXISTS;
  }
  delete_pending_ = SetDeletePending(namer_, true);
  return error;
}

SystemError PendingFile::Keep() {
  if (created_hidden_) {
    if (const SystemError error = Show()) return error;
  }
  if (delete_pending_) {
    if (!SetDeletePending(namer_, false)) return GetLastError();
    delete_pending_ = false;
  }
  named_ = true;
  CloseHandle(namer_);
  namer_ = INVALID_HANDLE_VALUE;
  return 0;
}

// Clears the hidden attribute that the file was made with.
SystemError PendingFile::Show() {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(namer_, FileBasicInfo, &basic, sizeof basic)) {
    return GetLastError();
  }
  basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(namer_, FileBasicInfo, &basic, sizeof basic)) {
    return GetLastError();
  }
  created_hidden_ = false;
  return 0;
}

SystemError PendingFile::Rename(const std::wstring& target, bool replace) {
  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::wmemcpy(rename->FileName, target.c_str(), target.size() + 1);
  if (!SetFileInformationByHandle(namer_, FileRenameInfo, rename,
                                  static_cast<DWORD>(buffer.size()))) {
    return GetLastError();
  }
  return 0;
}

void RemoveUnlessHeld(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetDeletePending(file, true);
  CloseHandle(file);
}

void RemoveLeftovers(const std::wstring& folder, const std::wstring& pattern,
                     const std::function<bool(const wchar_t* name)>& is_ours) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    if (is_ours(found.cFileName)) RemoveUnlessHeld(folder + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace whole_file
