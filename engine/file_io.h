// Whole-file reads and single-write stores, with errors that name the file
// and the operating system's reason.
#ifndef TARN2LUMORA_ENGINE_FILE_IO_H_
#define TARN2LUMORA_ENGINE_FILE_IO_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/status.h"

namespace tarn2lumora {

// The platform's path separator: "\" on Windows, "/" elsewhere.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Reads the whole regular file at `path` with one read into `*data`
// (replacing its content). Fails, leaving `*data` empty, when the file cannot
// be opened, is not a regular file (found before opening it, so that a named
// pipe is never waited on), cannot be measured, cannot be allocated for, or
// yields fewer bytes than measured (it shrank meanwhile).
Status ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* data);

// True when a directory entry named `path` exists, of any kind, readable or
// not: a regular file, a directory, a dangling symbolic link.
bool EntryExists(const std::string& path);

// Creates the file `path` and stores `bytes` in it with one write, but only
// when no entry of that name exists, of any kind, readable or not; then
// sets *taken to false. When the name is taken, nothing is opened or written,
// *taken is set to true and the result is ok. Errors as for WriteWholeFile.
Status WriteNewFile(const std::string& path, std::string_view bytes,
                    bool* taken);

// Creates or empties the file at `path` and stores `bytes` with one write.
// Write and close errors are detected; on failure the partly written file is
// removed and the error names the file and the reason. A named pipe at `path`
// is refused without being opened, since opening it would wait for a reader.
Status WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_FILE_IO_H_
