// Inputs given the wrong way to the conversion, named by what they are: a
// cheat file given as the database, a file given as the output folder, and
// the two given the other way round.
#ifndef TARN2LUMORA_ENGINE_RUN_WRONG_WAY_H_
#define TARN2LUMORA_ENGINE_RUN_WRONG_WAY_H_

#include <cstdint>
#include <span>
#include <string>

#include "tarn2lumora/status.h"

namespace tarn2lumora {

// Fails, saying so, when something that is no folder stands at
// `output_folder`: a file, or the database when `input_path` is a folder
// (the two look swapped).
Status CheckOutputFolderKind(const std::string& input_path,
                             const std::string& output_folder);

// Fails, naming the program that packs cheat files, when the file `path`
// with the bytes `data` is a Lumora cheat file rather than a database: its
// name ends in .cht or .cht.bak, or its text opens with a section heading.
Status CheckNotCheatFile(const std::string& path,
                         std::span<const std::uint8_t> data);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_WRONG_WAY_H_
