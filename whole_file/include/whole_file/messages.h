// Messages that name a file and the system's reason for a failure, in the
// words every program of the project uses: "cannot write 'PATH': REASON".
#ifndef TARN2LUMORA_WHOLE_FILE_MESSAGES_H_
#define TARN2LUMORA_WHOLE_FILE_MESSAGES_H_

#include <string>
#include <string_view>

namespace whole_file {

// The system's error number: errno, or a GetLastError() code on Windows.
#ifdef _WIN32
using SystemError = unsigned long;
#else
using SystemError = int;
#endif

// The error the last failed system call of this thread left.
SystemError LastSystemError();

// The system's words for `error`: strerror's, or on Windows FormatMessage's
// in UTF-8 without the line break and full stop it ends with ("error N"
// when the system has none).
std::string SystemErrorText(SystemError error);

// `text` byte for byte, but with control bytes, DEL and (unless `backslash`
// is false) the backslash as "\xNN": text from outside (a game's name,
// another program's words) stays one line in a message, and nothing of it
// reaches a terminal as a control sequence. The backslash is kept where it
// is a path's separator, such as in a Windows program's words.
std::string EscapeControls(std::string_view text, bool backslash = true);

// `path` between single quotes, as every message shows a file.
std::string Quoted(const std::string& path);

// "WHAT 'PATH': " and the system's words for `error`.
std::string FailureText(const std::string& what, const std::string& path,
                        SystemError error);

// The C library's words (strerror's) for `error`, on Windows for the errno
// value that ErrnoOf gives it: the same words on every system.
std::string ErrnoText(SystemError error);

#ifdef _WIN32
// errno for the Win32 errors that file calls meet, for messages in the C
// library's words on every system; EIO for any other.
int ErrnoOf(unsigned long error);
#endif

}  // namespace whole_file

#endif  // TARN2LUMORA_WHOLE_FILE_MESSAGES_H_
