// How this system names files and programs, as the engine needs it: the
// programs' suffix, the bytes a file name must not hold, letter case in
// names, and on Windows the forms of a path the Win32 calls take.
#ifndef TARN2LUMORA_ENGINE_IO_SYSTEM_NAMES_H_
#define TARN2LUMORA_ENGINE_IO_SYSTEM_NAMES_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "tarn2lumora/platform.h"

namespace tarn2lumora {

#ifdef _WIN32
inline constexpr char kProgramSuffix[] = ".exe";
#else
inline constexpr char kProgramSuffix[] = "";
#endif

// The deciphering program's file name.
inline std::string DecipherProgramName() {
  return std::string("tarncrypt") + kProgramSuffix;
}

// A byte of a game code that a file name must not hold: a control byte,
// the separators, and on Windows also < > : " | ? *. It becomes "_", so the
// name never leaves the output folder.
inline bool IsForbiddenInFileName(std::uint8_t c) {
  if (c < 0x20 || c == '/' || c == '\\') return true;
  return kWindows && c != 0 && std::strchr("<>:\"|?*", c) != nullptr;
}

#ifdef _WIN32
// `path` as the Win32 calls take it whatever its length, with room for a
// file name after a folder's path: whole_file::Win32Path
// (whole_file/utf16_win32.h).
std::wstring Win32Path(const std::string& utf8);

// A cheat file's name as Windows names the file: each byte of 0x80 or more
// is the character of the system's ANSI code page (Windows-1252 on a
// Western system), one character a byte, as the system's own ANSI programs
// name files; a byte the code page has no character for becomes "_". The
// other bytes stand for themselves.
std::wstring WidenFileName(const std::string& name);

// The byte of the ANSI code page whose character is the upper case of
// `c`'s, or `c` when it has none: names that differ only here name one file.
std::uint8_t FoldNameCase(std::uint8_t c);
#else
// Names that differ in letter case name different files.
inline std::uint8_t FoldNameCase(std::uint8_t c) { return c; }
#endif

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_IO_SYSTEM_NAMES_H_
