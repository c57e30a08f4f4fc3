// Laying out a Tarn cheat database from games read out of cheat files, in
// the layout engine/reader/database.h reads:
//
//   0x000  header, 256 bytes: zero, or copied from another database
//   0x100  game index, 16 bytes an entry, in the order the games came:
//            code, identifier, record position, zero (in the first entry
//            the enciphered flag, so the database is plain)
//          then an entry of 16 zero bytes that ends the index
//   records, one a game, each starting on a multiple of 4:
//     name\0  pad to 4  item count  32 zero bytes
//     items: header (type << 24 | a folder's cheat count)  name\0  \0 (the
//            note, empty)  pad to 4  cheats only: the values as read
#ifndef TARN2LUMORA_ENGINE_PACK_DATABASE_WRITER_H_
#define TARN2LUMORA_ENGINE_PACK_DATABASE_WRITER_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/io/files.h"
#include "engine/pack/cheat_file_reader.h"
#include "engine/status.h"

namespace tarn2lumora {

// The database header's size: the index starts right after it.
inline constexpr std::size_t kDatabaseHeaderSize = 0x100;

class DatabaseWriter {
 public:
  // A header of zero bytes.
  DatabaseWriter() = default;

  // Uses the first kDatabaseHeaderSize bytes of `header` as the file header.
  // REQUIRES: header.size() >= kDatabaseHeaderSize.
  void SetHeader(std::span<const std::uint8_t> header);

  // Leaves room for the index of `games` games before the first record, so
  // that the records need not move when the index is written. Any number
  // of games may be added all the same. REQUIRES: no game added yet.
  void ReserveGames(std::uint64_t games);

  // Makes room for records of `bytes` in all at once, rather than a step at
  // a time as games come: every step copies what is there, and fresh
  // memory is dear (engine/io/large_memory.h).
  void ReserveRecordBytes(std::size_t bytes);
  // The bytes of the records added so far, and the room there is for them.
  std::size_t record_bytes() const {
    return database_.empty() ? 0 : database_.size() - RecordsStart();
  }
  std::size_t record_capacity() const {
    return database_.capacity() > RecordsStart() ? database_.capacity() - RecordsStart() : 0;
  }

  // Lays out the game's record after those added before. `game` comes from
  // ReadCheatFile, so its item and folder counts fit in 24 bits and no name
  // holds a zero byte.
  void Add(const PackedGame& game);

  std::uint64_t games() const { return index_.size(); }

  // The whole database: header, index, records, handed over; the writer is
  // empty afterwards. Fails, with *database left empty, when a record would
  // start past what a 32-bit position can reach.
  Status Finish(FileBytes* database);

 private:
  struct IndexEntry {
    std::array<std::uint8_t, 4> code;
    std::uint32_t id;
    std::uint64_t record_offset;  // from the start of the records
  };

  // Where the records start in database_, after the room for the index.
  std::size_t RecordsStart() const {
    return kDatabaseHeaderSize + 16 * (reserved_games_ + 1);
  }
  void PutU32Le(std::uint32_t value);
  void PutText(std::string_view text);
  void PadTo4();

  std::array<std::uint8_t, kDatabaseHeaderSize> header_{};
  std::vector<IndexEntry> index_;
  std::uint64_t reserved_games_ = 0;
  // The header's and the index's room, then the records as they are added.
  FileBytes database_;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_PACK_DATABASE_WRITER_H_
