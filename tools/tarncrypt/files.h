// tarncrypt's input and output files, in its words: the input is read in one
// measured read, and the output appears under its name only when every byte
// of it is written (whole_file/replace_file.h tells how, and what becomes of
// temporary files).
//
// Error texts name the file and the cause, lower-case, without the
// program's name.
#ifndef TARN2LUMORA_TOOLS_TARNCRYPT_FILES_H_
#define TARN2LUMORA_TOOLS_TARNCRYPT_FILES_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarncrypt {

// Reads the file at `path` whole into `*data`. REQUIRES: data and error are
// not null. Fails when `path` is not a regular file (a folder, a device, a
// named pipe: refused before it is opened, so it never waits), cannot be
// opened or read, changes size while it is read, or is larger than this
// process can hold; then returns false, sets `*error` and leaves `*data`
// unspecified.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* data,
                   std::string* error);

// True when `path` may be written whole (WriteWholeFile): it names a file
// (not a folder by its trailing separator, ".", ".." or nothing) and what
// stands there, if anything, is a regular file or a link, which is then
// replaced. A folder, a device, a named pipe or a socket there is never
// replaced by a file. Otherwise returns false and sets `*error`, which
// names the path and what is there. REQUIRES: error is not null.
bool OutputCanBeWritten(const std::string& path, std::string* error);

// Writes `bytes` to a new file beside `path` and renames it over `path` once
// every byte is written and the file closed; first removes what killed runs
// for the same `path` left. REQUIRES: error is not null, and
// whole_file::PrepareSignals has been called. On failure returns false,
// sets `*error`, removes the new file and leaves `path` as it was.
bool WriteWholeFile(const std::string& path,
                    std::span<const std::uint8_t> bytes, std::string* error);

}  // namespace tarncrypt

#endif  // TARN2LUMORA_TOOLS_TARNCRYPT_FILES_H_
