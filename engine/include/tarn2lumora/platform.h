// What differs between the systems the tool runs on and that a front-end
// meets too: the path separator, and the conversion of paths at the
// system's boundary. What only the engine needs (the programs' suffix, the
// bytes a file name must not hold, the Win32 forms of a path) is in
// engine/io/system_names.h.
#ifndef TARN2LUMORA_PLATFORM_H_
#define TARN2LUMORA_PLATFORM_H_

#include <filesystem>
#include <string>
#include <system_error>

namespace tarn2lumora {

#ifdef _WIN32
inline constexpr bool kWindows = true;
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr bool kWindows = false;
inline constexpr char kPathSeparator = '/';
#endif

#ifdef _WIN32
// Paths are UTF-8 inside the tool and UTF-16 at the Win32 calls. Bytes that
// are not UTF-8 become U+FFFD.
std::wstring WidenPath(const std::string& utf8);
std::string NarrowPath(const std::wstring& utf16);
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

// The folder that is current, in the tool's paths' form: where a program
// that was started looks for what it is given by a relative path, and the
// deciphering program after the running program's folder. Empty when it
// cannot be read (it was removed, or is out of reach).
inline std::string StartupDirectory() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string() : FromFsPath(current);
}

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_PLATFORM_H_
