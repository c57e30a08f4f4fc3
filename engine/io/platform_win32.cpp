/*
 * Converts paths between the UTF-8 the engine keeps and the UTF-16 that Win32 calls take, and
 * turns a drive-relative folder such as "D:" or "D:games" into a full path.
 */
#include <windows.h>

#include "tarn2lumora/platform.h"
#include "whole_file/utf16_win32.h"

namespace tarn2lumora {

std::wstring WidenPath(const std::string& utf8) { return whole_file::WidenUtf8(utf8); }

std::string NarrowPath(const std::wstring& utf16) { return whole_file::NarrowUtf16(utf16); }

std::string ResolveDriveRelative(const std::string& folder) {
  // A letter, a colon, then nothing or no separator: "C:\x", "C:/x" and paths without a drive
  // letter come back unchanged.
  const bool drive_relative =
      folder.size() >= 2 && folder[1] == ':' &&
      ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
      (folder.size() == 2 || (folder[2] != '\\' && folder[2] != '/'));
  if (!drive_relative) return folder;
  std::wstring full = whole_file::FullPathName(WidenPath(folder));
  if (full.empty()) return folder;
  // "D:\games\" for "D:" in D:\games: the separator is the caller's to add.
  if (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return NarrowPath(full);
}

}  // namespace tarn2lumora
