/*
 * Windows: errors are GetLastError codes. SystemErrorText asks FormatMessage for the system's
 * wording, while ErrnoText maps a code through ErrnoOf to an errno value so that messages read the
 * same as on POSIX.
 */
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "whole_file/messages.h"
#include "whole_file/utf16_win32.h"

namespace whole_file {

SystemError LastSystemError() { return GetLastError(); }

std::string SystemErrorText(SystemError error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // With no system text, the message falls back to "error N", for example "error 1234".
  std::string message = length > 0 ? NarrowUtf16(std::wstring(text, length))
                                   : "error " + std::to_string(error);
  // FormatMessage allocated this buffer itself, so it is freed here once it has been copied into
  // message.
  LocalFree(text);
  // System texts end in ".\r\n". Trailing full stops, spaces and line breaks are stripped, so
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

std::string ErrnoText(SystemError error) { return std::strerror(ErrnoOf(error)); }

int ErrnoOf(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

}  // namespace whole_file
