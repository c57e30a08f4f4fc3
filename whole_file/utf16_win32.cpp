/*
 * Converts between UTF-8 and UTF-16 and prepares paths for the wide Win32 calls. Each conversion
 * calls the system converter twice, first to measure and then to fill. Win32Path leaves a short or
 * already prefixed path as it is and otherwise turns it into an absolute "\\?\" path, so a suffix
 * the caller adds later cannot push it past MAX_PATH. The command-line helpers rebuild the
 * arguments from the wide command line, so non-ASCII arguments reach the program as UTF-8.
 */
#include "whole_file/utf16_win32.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace whole_file {
namespace {

bool HasPrefix(const std::wstring& path, const wchar_t* prefix) {
  return path.compare(0, std::wcslen(prefix), prefix) == 0;
}

// "\\?\" and "\\.\" paths go to the system as they are.
bool IsPrefixed(const std::wstring& path) {
  return HasPrefix(path, L"\\\\?\\") || HasPrefix(path, L"\\\\.\\");
}

}  // namespace

std::wstring WidenUtf8(const std::string& utf8) {
  // Empty input returns at once, because the converter fails on a zero length.
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string NarrowUtf16(const std::wstring& utf16) {
  if (utf16.empty()) return std::string();
  const int size = static_cast<int>(utf16.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

std::vector<std::wstring> Utf16CommandLine() {
  int count = 0;
  // The array comes as one block that LocalFree releases, so the strings are copied out before it
  // is freed.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {};
  std::vector<std::wstring> args(wide, wide + count);
  LocalFree(wide);
  return args;
}

std::vector<std::string> Utf8CommandLine(int argc, char** argv) {
  const std::vector<std::wstring> wide = Utf16CommandLine();
  // If the wide command line cannot be parsed, the narrow argv is used unchanged.
  if (wide.empty()) {
    return argc > 0 ? std::vector<std::string>(argv, argv + argc)
                    : std::vector<std::string>();
  }
  std::vector<std::string> args;
  args.reserve(wide.size());
  for (const std::wstring& arg : wide) args.push_back(NarrowUtf16(arg));
  return args;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> args = Utf8CommandLine(argc, argv);
  // Drops the program name.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::wstring FullPathName(const std::wstring& path) {
  // With no buffer, the call returns the size needed including the terminator. With a buffer, it
  // returns the length without the terminator, so a result as large as the buffer is treated as
  // failure.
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
  // A UNC path "\\server\share\f" becomes "\\?\UNC\server\share\f".
  if (HasPrefix(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring Win32Path(const std::string& utf8, std::size_t room) {
  std::wstring wide = WidenUtf8(utf8);
  // Example: a 250-character path with room 12 gives 262, which is not below 260, so it gets the
  // long form. With room 0 the same path passes unchanged.
  if (wide.size() + room < MAX_PATH || IsPrefixed(wide)) return wide;
  std::wstring extended = ExtendedFullPath(wide);
  // When the full path cannot be found, the path goes out as it came in.
  return extended.empty() ? wide : extended;
}

}  // namespace whole_file
