// Whole files for tarncrypt: the input is read in one measured read, the
// output appears under its name only when every byte of it is written, and
// no temporary file outlives the program, however it ends short of SIGKILL;
// one that SIGKILL left is removed by the next run that writes the same
// output.
//
// Error texts name the file and the cause, lower-case, without the
// program's name.
#ifndef TARN2LUMORA_TOOLS_TARNCRYPT_WHOLE_FILE_H_
#define TARN2LUMORA_TOOLS_TARNCRYPT_WHOLE_FILE_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarncrypt {

// Sets the process's signal dispositions; call once, first thing in main.
// SIGXFSZ and SIGPIPE are ignored, so that a file-size limit or a closed
// pipe makes a write fail with an error instead of ending the program.
// SIGINT, SIGTERM and SIGHUP remove the temporary file of a write in
// progress and then end the program as they would have; any of them that is
// ignored when the program starts (nohup, a background job) stays ignored.
void PrepareSignals();

// Reads the file at `path` whole into `*data`. REQUIRES: data and error are
// not null. Fails when `path` is not a regular file (a folder, a device, a
// named pipe: refused before it is opened, so it never waits), cannot be
// opened or read, changes size while it is read, or is larger than this
// process can hold; then returns false, sets `*error` and leaves `*data`
// unspecified.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* data,
                   std::string* error);

// Writes `bytes` to a new file beside `path` and renames it over `path` once
// every byte is written and the file closed. `path` is replaced, never
// written through: a link there becomes a plain file. First removes the
// temporary files beside `path` that earlier runs for the same `path` left
// when they were killed (POSIX: those of this user whose writer no longer
// runs on this machine and holds no lock on them; nothing else is touched).
// REQUIRES: error is not null, and PrepareSignals has been called. On
// failure returns false, sets `*error`, removes the new file and leaves
// `path` as it was.
bool WriteWholeFile(const std::string& path,
                    std::span<const std::uint8_t> bytes, std::string* error);

}  // namespace tarncrypt

#endif  // TARN2LUMORA_TOOLS_TARNCRYPT_WHOLE_FILE_H_
