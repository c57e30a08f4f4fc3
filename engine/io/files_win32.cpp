#include <windows.h>

#include <array>
#include <memory>
#include <string_view>

#include "engine/io/files.h"
#include "engine/io/os_error.h"
#include "engine/io/system_names.h"
#include "tarn2lumora/platform.h"
#include "whole_file/utf16_win32.h"

namespace tarn2lumora {

std::wstring Win32Path(const std::string& utf8) {
  // Room for an 8.3 file name after a folder's path (CreateDirectory's
  // limit is MAX_PATH less that).
  return whole_file::Win32Path(utf8, 12);
}

namespace {

// The characters of the ANSI code page's bytes, one a byte; 0 where the
// code page has no character for the byte alone.
std::array<wchar_t, 256> MakeAnsiCharacters() {
  std::array<wchar_t, 256> characters{};
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    wchar_t wide = 0;
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &c, 1, &wide, 1) == 1) {
      characters[byte] = wide;
    }
  }
  return characters;
}

const std::array<wchar_t, 256>& AnsiCharacters() {
  static const std::array<wchar_t, 256> characters = MakeAnsiCharacters();
  return characters;
}

std::array<std::uint8_t, 256> MakeCaseFolding() {
  const std::array<wchar_t, 256>& characters = AnsiCharacters();
  std::array<std::uint8_t, 256> folding{};
  for (int byte = 0; byte < 256; ++byte) {
    folding[byte] = static_cast<std::uint8_t>(byte);
    if (characters[byte] == 0) continue;
    wchar_t upper[2] = {characters[byte], 0};
    CharUpperW(upper);
    for (int other = 0; other < 256; ++other) {
      if (characters[other] == upper[0]) {
        folding[byte] = static_cast<std::uint8_t>(other);
        break;
      }
    }
  }
  return folding;
}

}  // namespace

std::wstring WidenFileName(const std::string& name) {
  const std::array<wchar_t, 256>& characters = AnsiCharacters();
  std::wstring wide;
  wide.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      wide += static_cast<wchar_t>(byte);
    } else {
      wide += characters[byte] != 0 ? characters[byte] : L'_';
    }
  }
  return wide;
}

std::uint8_t FoldNameCase(std::uint8_t c) {
  static const std::array<std::uint8_t, 256> folding = MakeCaseFolding();
  return folding[c];
}

namespace {

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  // The entry itself, a link or a folder too: no access to its content.
  ScopedHandle entry(CreateFileW(
      Win32Path(path).c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!entry.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(entry.get(), &info)) return std::nullopt;
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  // File times count 100 ns since 1601; only differences matter here.
  const auto nanoseconds = [](std::int64_t ticks) { return ticks * 100; };
  identity.modified_ns = nanoseconds(
      std::int64_t{info.ftLastWriteTime.dwHighDateTime} << 32 | info.ftLastWriteTime.dwLowDateTime);
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof basic)) {
    identity.changed_ns = nanoseconds(basic.ChangeTime.QuadPart);
  }
  identity.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  return identity;
}

Status ListFolder(const std::string& folder,
                  const std::function<void(FolderEntry&& entry)>& take) {
  // The folder's path with room for "\\*" after it.
  std::wstring pattern = whole_file::Win32Path(folder, 2);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE listing = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                          FindExSearchNameMatch, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder with no entry at all, not even ".", as a drive's root may be.
    if (error == ERROR_FILE_NOT_FOUND) return Status::Ok();
    return OsError("cannot list the folder", folder, error);
  }
  // Closed however `take` ends.
  const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closer(listing, FindClose);
  DWORD error = ERROR_NO_MORE_FILES;
  for (;;) {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") {
      using Kind = FolderEntry::Kind;
      const DWORD attributes = found.dwFileAttributes;
      const Kind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Kind::kLink
                        : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? Kind::kFolder
                        : (attributes & FILE_ATTRIBUTE_DEVICE)      ? Kind::kOther
                                                                    : Kind::kRegular;
      take({NarrowPath(std::wstring(name)), kind});
    }
    if (!FindNextFileW(listing, &found)) {
      error = GetLastError();
      break;
    }
  }
  if (error != ERROR_NO_MORE_FILES) return OsError("cannot list the folder", folder, error);
  return Status::Ok();
}

bool IsExecutableFile(const std::string& path) {
  // Windows has no permission bit for running a file: a regular file will do.
  const DWORD attributes = GetFileAttributesW(Win32Path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Not kept on Windows: a console control event ends the deciphering
// program and this process; the copy then stays in the temporary folder,
// where the system's clean-up finds it.
struct TemporaryFileNote::Record {};

TemporaryFileNote::TemporaryFileNote(const std::string&) {}

TemporaryFileNote::~TemporaryFileNote() = default;

bool FolderCanBeWritten(const std::string& folder) {
  // Windows tells a folder's rights only by trying: a file of no size,
  // hidden, that the system removes when it is closed, however this
  // process ends.
  const std::string probe =
      (folder.empty() ? std::string(".") : folder) + "\\.tarn2lumora-probe-" +
      std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
  const HANDLE handle = CreateFileW(
      Win32Path(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
  CloseHandle(handle);
  return true;
}

std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return ".";
  std::wstring folder(buffer, length);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) {
    folder.pop_back();
  }
  return whole_file::NarrowUtf16(folder);
}

}  // namespace tarn2lumora
