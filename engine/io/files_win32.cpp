#include <windows.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <new>
#include <stdexcept>

#include "engine/io/files.h"
#include "engine/io/system_names.h"
#include "engine/io/windows_error.h"
#include "engine/platform.h"

namespace tarn2lumora {

namespace {

bool HasPrefix(const std::wstring& path, const wchar_t* prefix) {
  return path.compare(0, std::wcslen(prefix), prefix) == 0;
}

// "\\?\" and "\\.\" paths go to the system as they are.
bool IsPrefixed(const std::wstring& path) {
  return HasPrefix(path, L"\\\\?\\") || HasPrefix(path, L"\\\\.\\");
}

// Paths this long or longer may pass MAX_PATH (260) once a name is added:
// CreateDirectory's limit, MAX_PATH less room for an 8.3 file name.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

}  // namespace

std::wstring FullPathName(const std::wstring& path) {
  DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return std::wstring();
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return std::wstring();
  full.resize(length);
  return full;
}

std::wstring ExtendedFullPath(const std::wstring& path) {
  if (IsPrefixed(path)) return path;
  const std::wstring full = FullPathName(path);
  if (full.empty()) return full;
  if (IsPrefixed(full)) return full;
  if (HasPrefix(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring Win32Path(const std::string& utf8) {
  std::wstring wide = WidenPath(utf8);
  if (wide.size() < kShortPathLimit || IsPrefixed(wide)) return wide;
  std::wstring extended = ExtendedFullPath(wide);
  return extended.empty() ? wide : extended;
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

std::string WindowsErrorText(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? NarrowPath(std::wstring(text, length))
                                   : "error " + std::to_string(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

Status OsError(const std::string& what, const std::string& path, DWORD error) {
  return Status::Error(what + " " + Quoted(path) + ": " + WindowsErrorText(error));
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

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

Status ReadWholeFile(const std::string& path, FileBytes* data,
                     bool no_follow) {
  data->clear();
  if (path.empty()) return Status::Error("the input path is empty");
  const std::wstring wide = Win32Path(path);
  // Looked at before opening: a folder, a link (when not followed) or a
  // device is refused without being opened.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A device (NUL, CON) has no attributes to show: the open tells more.
    const DWORD error = GetLastError();
    if (IsMissing(error)) return Status::Error(Quoted(path) + " does not exist");
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return Status::Error(Quoted(path) + " is a folder, not a database");
  }
  if (no_follow && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return Status::Error("cannot read " + Quoted(path) + ": not a regular file");
  }

  ScopedHandle file(CreateFileW(
      wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_SEQUENTIAL_SCAN | (no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
  if (!file.valid()) return OsError("cannot open", path, GetLastError());
  // The entry may have been swapped between the look and the open.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return Status::Error("cannot read " + Quoted(path) + ": not a regular file");
  }
  LARGE_INTEGER measured;
  if (!GetFileSizeEx(file.get(), &measured)) {
    return OsError("cannot measure", path, GetLastError());
  }

  const auto size = static_cast<std::uint64_t>(measured.QuadPart);
  if (Status sized = SizeBufferFor(path, size, data); !sized.ok()) {
    return sized;
  }

  std::size_t got = 0;
  while (got < data->size()) {
    // ReadFile counts in 32 bits.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data->size() - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(file.get(), data->data() + got, chunk, &n, nullptr)) {
      const DWORD error = GetLastError();
      data->clear();
      data->shrink_to_fit();
      return OsError("cannot read", path, error);
    }
    if (n == 0) break;
    got += n;
  }
  if (got != data->size()) {
    data->clear();
    data->shrink_to_fit();
    return Status::Error("cannot read " + Quoted(path) + ": it shrank from " +
                         std::to_string(size) + " to " + std::to_string(got) +
                         " bytes while being read");
  }
  return Status::Ok();
}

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

bool IsExecutableFile(const std::string& path) {
  // Windows has no permission bit for running a file: a regular file will do.
  const DWORD attributes = GetFileAttributesW(Win32Path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace tarn2lumora
