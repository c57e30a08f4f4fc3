// Reading cheat files and laying out their games' records, on two threads
// where there are two cores.
#ifndef TARN2LUMORA_ENGINE_RUN_FILE_PACKER_H_
#define TARN2LUMORA_ENGINE_RUN_FILE_PACKER_H_

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "engine/io/files.h"
#include "engine/lumora/cheat_file_reader.h"
#include "engine/run/input_files.h"
#include "engine/tarn/database_writer.h"
#include "tarn2lumora/status.h"

namespace tarn2lumora {

// What packing one file gave: its game's record, or the fault that leaves
// it out.
struct PackedFile {
  Status fault;
  std::vector<std::string> warnings;
  std::array<std::uint8_t, 4> code{};
  std::uint32_t id = 0;
  // In the blocks of the FilePacker that packed it.
  std::span<const std::uint8_t> record;
};

// Reads cheat files and lays out their games' records, one file after
// another, keeping its storage from one to the next. The records stay in
// its blocks for as long as it lives.
class FilePacker {
 public:
  void Pack(const InputFile& file, PackedFile* packed);

 private:
  CheatFileReader reader_;
  FileBytes bytes_;
  PackedGame game_;
  RecordBlocks blocks_;
};

// Packs `files` into *packed, one for each, on two threads where there are
// two cores: each takes the next run of files not yet taken. Without
// `keep_going`, no file is packed after one is faulty but those before it,
// so that the first fault in the files' order is the one reported, however
// the threads went; those after it are left as they were. *packers holds the records until it
// goes. Throws std::bad_alloc when memory runs out.
void PackFiles(const std::vector<InputFile>& files, bool keep_going,
               std::deque<FilePacker>* packers, std::vector<PackedFile>* packed);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_FILE_PACKER_H_
