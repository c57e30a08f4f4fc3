// tarncrypt's arguments in one encoding, UTF-8 on Windows too.
#ifndef TARN2LUMORA_TOOLS_TARNCRYPT_ARGUMENTS_H_
#define TARN2LUMORA_TOOLS_TARNCRYPT_ARGUMENTS_H_

#include <string>
#include <vector>

namespace tarncrypt {

// The arguments after the program's name. On Windows they are read as
// UTF-16 from the system and converted to UTF-8, so that a path in any
// script arrives whole; elsewhere they are main's `argv` as given.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace tarncrypt

#endif  // TARN2LUMORA_TOOLS_TARNCRYPT_ARGUMENTS_H_
