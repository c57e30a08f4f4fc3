// Windows: text is UTF-8 inside the programs and UTF-16 at the Win32 calls;
// these convert at that boundary, and give a path the form the calls take
// whatever its length.
#ifndef TARN2LUMORA_WHOLE_FILE_UTF16_WIN32_H_
#define TARN2LUMORA_WHOLE_FILE_UTF16_WIN32_H_

#include <cstddef>
#include <string>
#include <vector>

namespace whole_file {

// Bytes that are not UTF-8, or UTF-16 that is not whole, become U+FFFD.
std::wstring WidenUtf8(const std::string& utf8);
std::string NarrowUtf16(const std::wstring& utf16);

// The program's name and arguments as the system holds them, in UTF-16;
// none when its command line cannot be read.
std::vector<std::wstring> Utf16CommandLine();
// The program's name and arguments, read as UTF-16 from the system and
// given in UTF-8, so that a path in any script arrives whole (the narrow
// `argv` holds only what the ANSI code page can spell); main's `argv` when
// the system's command line cannot be read.
std::vector<std::string> Utf8CommandLine(int argc, char** argv);
// The same after the program's name.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// GetFullPathName's answer for `path` as it stands (from the current
// folder, or a drive's current folder for "D:sub"); empty when the system
// cannot make it (GetLastError() tells why).
std::wstring FullPathName(const std::wstring& path);

// The full path of `path` with the "\\?\" prefix ("\\?\UNC\" for a share),
// which lifts the old limit of 260 characters; a path that has a prefix of
// its own stays as it is. Empty when the full path cannot be made.
std::wstring ExtendedFullPath(const std::wstring& path);

// `utf8` as the Win32 calls take it: in UTF-16 and, when it is long enough
// to meet the old limit of 260 characters once `room` more characters are
// added to it, in the extended form above. A path whose full path cannot be
// had stays as it is.
std::wstring Win32Path(const std::string& utf8, std::size_t room);

}  // namespace whole_file

#endif  // TARN2LUMORA_WHOLE_FILE_UTF16_WIN32_H_
