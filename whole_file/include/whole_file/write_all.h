// Writing every byte of a buffer to an open file.
#ifndef TARN2LUMORA_WHOLE_FILE_WRITE_ALL_H_
#define TARN2LUMORA_WHOLE_FILE_WRITE_ALL_H_

#include <cstddef>
#include <span>
#include <string_view>

#include "whole_file/messages.h"

namespace whole_file {

// An open file as the system holds it: a descriptor, or a HANDLE on Windows.
#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// Writes all `size` bytes at `data` to `file`, however many calls that
// takes; a call interrupted by a signal is made again. Returns 0, or the
// system's error once a write fails (EIO, ERROR_WRITE_FAULT on Windows,
// when one takes no byte). REQUIRES: `file` is open for writing.
SystemError WriteAll(NativeFile file, const void* data, std::size_t size);

// Writes all the bytes of `pieces`, one after another, as WriteAll does,
// several pieces a call where the system takes them so.
SystemError WriteAll(NativeFile file, std::span<const std::string_view> pieces);

}  // namespace whole_file

#endif  // TARN2LUMORA_WHOLE_FILE_WRITE_ALL_H_
