// What differs between the systems the tool runs on, in one place: the
// path separator, the programs' suffix, the output folder a window offers
// first, the bytes a file name must not hold, and the conversion of paths
// at the system's boundary.
#ifndef TARN2LUMORA_ENGINE_PLATFORM_H_
#define TARN2LUMORA_ENGINE_PLATFORM_H_

#include <cstdint>
#include <cstring>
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
// Paths are UTF-8 inside the tool and UTF-16 at the Win32 calls.
std::wstring WidenPath(const std::string& utf8);
std::string NarrowPath(const std::wstring& utf16);
#endif

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_PLATFORM_H_
