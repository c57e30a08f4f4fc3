// What differs between the systems the tool runs on, in one place: the
// path separator, the programs' suffix, the output folder a window offers
// first, the bytes a file name must not hold, and the conversion of paths
// at the system's boundary.
#ifndef TARN2LUMORA_ENGINE_PLATFORM_H_
#define TARN2LUMORA_ENGINE_PLATFORM_H_

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace tarn2lumora {

#ifdef _WIN32
inline constexpr bool kWindows = true;
inline constexpr char kPathSeparator = '\\';
inline constexpr char kProgramSuffix[] = ".exe";
// The folder the window offers before the user chooses one.
inline constexpr char kDefaultOutputFolder[] = "c:\\";
#else
inline constexpr bool kWindows = false;
inline constexpr char kPathSeparator = '/';
inline constexpr char kProgramSuffix[] = "";
// Empty: the window offers the user's home folder instead.
inline constexpr char kDefaultOutputFolder[] = "";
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
// Paths are UTF-8 inside the tool and UTF-16 at the Win32 calls. Bytes that
// are not UTF-8 become U+FFFD.
std::wstring WidenPath(const std::string& utf8);
std::string NarrowPath(const std::wstring& utf16);

// `path` as the Win32 calls take it whatever its length: in UTF-16 and,
// when it is long enough to meet the old limit of 260 characters (with room
// for a file name after a folder's path), made full and given the "\\?\"
// prefix ("\\?\UNC\" for a share), which lifts that limit. A path that
// has a prefix of its own, or whose full path cannot be had, stays as it is.
std::wstring Win32Path(const std::string& utf8);

// The full path of `path` (GetFullPathName: from the current folder, or a
// drive's current folder for "D:sub"), with the "\\?\" prefix; empty when
// the system cannot make it (GetLastError() tells why).
std::wstring ExtendedFullPath(const std::wstring& path);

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

// A folder given relative to a drive's current folder ("D:", "D:sub") as the
// full path it names now ("D:\games\sub"), without a closing separator
// but for a drive's root: appending a separator to "D:" would name the
// drive's root instead. Any other path, and every path where drives have
// no current folders, is returned as it is, as is one whose full path the
// system cannot make.
#ifdef _WIN32
std::string ResolveDriveRelative(const std::string& folder);
#else
inline std::string ResolveDriveRelative(const std::string& folder) { return folder; }
#endif

// A path as the tool holds it (UTF-8 on Windows, the system's bytes
// elsewhere) as the standard library's path, and back.
inline std::filesystem::path ToFsPath(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(WidenPath(path));
#else
  return std::filesystem::path(path);
#endif
}

inline std::string FromFsPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return NarrowPath(path.native());
#else
  return path.native();
#endif
}

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_PLATFORM_H_
