// The engine's failure of a system call on a file, as a Status whose
// message names the step, the file and the system's reason:
// "cannot create 'PATH': No space left on device".
#ifndef TARN2LUMORA_ENGINE_IO_OS_ERROR_H_
#define TARN2LUMORA_ENGINE_IO_OS_ERROR_H_

#include <string>

#include "tarn2lumora/status.h"
#include "whole_file/messages.h"

namespace tarn2lumora {

using SystemError = whole_file::SystemError;

inline Status OsError(const std::string& what, const std::string& path,
                      SystemError error) {
  return Status::Error(whole_file::FailureText(what, path, error));
}

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_IO_OS_ERROR_H_
