// Telling a file of another kind that is given as a database: the opening
// bytes that common kinds of file begin with, and text.
#ifndef TARN2LUMORA_ENGINE_RUN_FILE_KIND_H_
#define TARN2LUMORA_ENGINE_RUN_FILE_KIND_H_

#include <cstdint>
#include <span>

namespace tarn2lumora {

// What kind of file `data` is, such as "a PNG image" or "a text file", when
// it is plainly one that is no cheat database; nullptr otherwise. A
// database's first 256 bytes are a header that nothing reads, so this is
// asked only of a file whose enciphered flag is set, before it is handed
// to the deciphering program: an enciphered database is bytes of no kind,
// with zero and control bytes throughout.
const char* OtherKindOfFile(std::span<const std::uint8_t> data);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_FILE_KIND_H_
