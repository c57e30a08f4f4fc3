/*
 * Converts paths between UTF-8 and UTF-16 with the Win32 conversion calls, and resolves a folder
 * given relative to a drive's current folder into the full path it names.
 */
#include <windows.h>

#include "engine/io/system_names.h"
#include "engine/platform.h"

namespace tarn2lumora {

std::wstring WidenPath(const std::string& utf8) {
  // An empty string returns at once, since the conversion calls fail on a length of zero.
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  // The first call only measures the result; the second fills a string of that length.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string NarrowPath(const std::wstring& utf16) {
  if (utf16.empty()) return std::string();
  const int size = static_cast<int>(utf16.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

std::string ResolveDriveRelative(const std::string& folder) {
  // True for "D:" or "D:sub", false for "D:\sub", "D:/sub" and names without a drive letter.
  const bool drive_relative =
      folder.size() >= 2 && folder[1] == ':' &&
      ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
      (folder.size() == 2 || (folder[2] != '\\' && folder[2] != '/'));
  if (!drive_relative) return folder;
  std::wstring full = FullPathName(WidenPath(folder));
  if (full.empty()) return folder;
  // "D:\games\" for "D:" in D:\games: the separator is the caller's to add.
  if (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return NarrowPath(full);
}

}  // namespace tarn2lumora
