// The system's words for a Win32 error code, for messages that name a file
// and the reason.
#ifndef TARN2LUMORA_ENGINE_IO_WINDOWS_ERROR_H_
#define TARN2LUMORA_ENGINE_IO_WINDOWS_ERROR_H_

#include <string>

namespace tarn2lumora {

// The system's message for `error` (a GetLastError() code) in UTF-8,
// without the line break and full stop it ends with, e.g. "The system
// cannot find the file specified"; "error N" when the system has none.
std::string WindowsErrorText(unsigned long error);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_IO_WINDOWS_ERROR_H_
