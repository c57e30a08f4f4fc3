// A file written whole over its name: the bytes go to a new file beside it,
// which is renamed over the name only once every byte is written and the
// file closed. No temporary file outlives the program, however it ends
// short of SIGKILL (on Windows, however it ends); one that SIGKILL left is
// removed by the next run that writes the same name.
#ifndef TARN2LUMORA_WHOLE_FILE_REPLACE_FILE_H_
#define TARN2LUMORA_WHOLE_FILE_REPLACE_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace whole_file {

// Sets the process's signal dispositions, the one set-up of every program
// of the tool; call once, first thing in main. SIGXFSZ and SIGPIPE are
// ignored, so that a file-size limit or a closed pipe makes a write fail
// with an error instead of ending the program. SIGINT, SIGTERM and SIGHUP,
// one at a time (each blocks the others in its handler), call
// `before_ending` when it is given (it must be async-signal-safe), remove
// the temporary files being written at that moment (those of
// ReplaceWholeFile and those recorded by temp_record_posix.h), and then end
// the program as they would have; any of them that is ignored when the
// program starts (nohup, a background job) stays ignored. On Windows the
// console's Ctrl+C, Ctrl+Break and close do the same, and a drive without a
// disk is an error instead of a dialog.
void PrepareSignals(void (*before_ending)() = nullptr);

// Writes the `size` bytes at `data` to a new file beside `path` (UTF-8 on
// Windows), named `path`, `mark`, on POSIX the maker tag of
// temp_names_posix.h, then 8 random lower-case hex digits; and renames it
// over `path`.
// `path` is replaced, never written through: a link there becomes a plain
// file. First removes the temporary files of `mark` beside `path` that
// earlier runs left when they were killed (POSIX: those of this user whose
// writer no longer runs on this machine and holds no lock on them; nothing
// else is touched). Returns 0, or on failure an errno value, the new file
// removed and `path` left as it was.
// REQUIRES: PrepareSignals has been called.
int ReplaceWholeFile(const std::string& path, const void* data,
                     std::size_t size, std::string_view mark);

}  // namespace whole_file

#endif  // TARN2LUMORA_WHOLE_FILE_REPLACE_FILE_H_
