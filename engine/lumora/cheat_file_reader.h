// Reading a Lumora cheat file back into the game it was written from: the
// inverse of CheatFileWriter (engine/lumora/cheat_file_writer.h).
//
//   [Items]                                       a folder: a heading, then
//   Max HP=ffffffff,2,0,0,0,34,12,0,2,e7,3,0,0;   its cheats, key = name
//   [ Moon  jump]                                 a cheat at top level: a
//   ON=ffffffff,1,0,0,0,0,0,0,0;                  section whose only entry is ON
//   [GameInfo]                                    always the last section
//   Name=Sample Game
//   gamecode=ABCD                                 1 to 4 bytes
//   gameid=0x00002a1f
//
// Lines end in CR LF or LF; blank lines, and lines of spaces and tabs, are
// passed over, as are a UTF-8 byte-order mark at the start, and spaces and
// tabs after a heading's ']' and after a value's ';'. Names, keys and the
// game information's values are taken byte for byte. A value is
// "ffffffff", then the four bytes of the code count word and the 4N code
// bytes, each as ",x" in hexadecimal of either case, then ";". A section
// named GameInfo before the last one is a folder or a cheat of that name.
#ifndef TARN2LUMORA_ENGINE_LUMORA_CHEAT_FILE_READER_H_
#define TARN2LUMORA_ENGINE_LUMORA_CHEAT_FILE_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game/items.h"
#include "tarn2lumora/status.h"

namespace tarn2lumora {

// Reads cheat files, one after another, keeping its storage (and that of
// the games it fills) from one file to the next.
class CheatFileReader {
 public:
  // Reads the cheat file `text`; `file_name` is how errors and warnings
  // name it. On success fills *game (replacing its content; its names view
  // `text`) and appends a warning to *warnings for every name longer than
  // kMaxTextField bytes, and for a section that holds ON= among other
  // lines. On failure returns an error of the form "FILE:LINE:COLUMN: what
  // was expected", with the line and the byte column counted from 1 (after
  // a byte-order mark), followed by what stands there when an editor would
  // not show it (", found a tab"); *game is then unspecified. Text in
  // UTF-16 is refused as such. Never reads outside `text`.
  Status Read(std::string_view file_name, std::string_view text,
              PackedGame* game, std::vector<std::string>* warnings);

  // A line that is a heading or an entry, as the first pass finds it. The
  // first pass also reads every value that is a cheat's values into
  // PackedGame::values, in the order of the lines.
  struct Line {
    std::string_view key;    // the heading's name, or the entry's key
    std::string_view value;  // entries only
    std::size_t number;
    // Entries whose value read: where its bytes lie in PackedGame::values.
    // Headings: how many bytes the values before them hold.
    std::size_t values_begin;
    std::size_t values_size;
    bool heading;
    bool values_read;
    // The key is known to hold no zero byte.
    bool key_without_zero;
  };

 private:
  std::vector<Line> lines_;
};

// CheatFileReader::Read with a reader of its own.
Status ReadCheatFile(std::string_view file_name, std::string_view text,
                     PackedGame* game, std::vector<std::string>* warnings);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_LUMORA_CHEAT_FILE_READER_H_
