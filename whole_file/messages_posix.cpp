/*
 * POSIX: errno is the system error, so SystemErrorText and ErrnoText both give strerror's words.
 */
#include <cerrno>
#include <cstring>

#include "whole_file/messages.h"

namespace whole_file {

SystemError LastSystemError() { return errno; }

std::string SystemErrorText(SystemError error) { return std::strerror(error); }

std::string ErrnoText(SystemError error) { return std::strerror(error); }

}  // namespace whole_file
