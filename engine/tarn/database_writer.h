// Laying out a Tarn cheat database from games read out of cheat files, in
// the layout of engine/tarn/layout.h:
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
#ifndef TARN2LUMORA_ENGINE_TARN_DATABASE_WRITER_H_
#define TARN2LUMORA_ENGINE_TARN_DATABASE_WRITER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/game/items.h"
#include "engine/io/files.h"
#include "engine/tarn/layout.h"
#include "tarn2lumora/status.h"

namespace tarn2lumora {

// Room for records, in blocks of memory that are asked for and readied one
// at a time, as the records laid out need them: what it holds grows with
// the records put in it, whatever their sizes and order, and is at most one
// block ahead of them. A record's room stays where it is until the blocks
// go.
class RecordBlocks {
 public:
  RecordBlocks() = default;
  RecordBlocks(RecordBlocks&&) = default;
  RecordBlocks& operator=(RecordBlocks&&) = default;

  // Room for `size` bytes in one piece, not yet written.
  std::span<std::uint8_t> Take(std::size_t size);
  // Room for at least `size` bytes more, asked for at once.
  void Reserve(std::size_t size);
  void Clear();

 private:
  // Blocks of 2 MiB, in the system's ordinary pages, each met as it is
  // first written. Readied as large pages in one call, the memory comes
  // fresh, and on a virtual machine clearing it costs more than all the
  // page faults it saves.
  static constexpr std::size_t kBlockSize = std::size_t{2} << 20;

  struct FreeBlock {
    void operator()(std::uint8_t* block) const;
  };
  std::vector<std::unique_ptr<std::uint8_t, FreeBlock>> blocks_;
  std::uint8_t* free_ = nullptr;
  std::size_t left_ = 0;
};

class DatabaseWriter {
 public:
  // A header of zero bytes.
  DatabaseWriter() = default;

  // Uses the first kDatabaseHeaderSize bytes of `header` as the file header.
  // REQUIRES: header.size() >= kDatabaseHeaderSize.
  void SetHeader(std::span<const std::uint8_t> header);

  // Hints at how many games and how many bytes of records are to come.
  // Neither changes the database; any number of games and bytes may be
  // added all the same.
  void ReserveGames(std::uint64_t games);
  void ReserveRecordBytes(std::size_t bytes);

  // The size of `game`'s record, and the record laid out at `out`, which
  // has room for that many bytes. `game` comes from ReadCheatFile, so its
  // item and folder counts fit in 24 bits and no name holds a zero byte.
  // A record's size is a multiple of 4, and its bytes do not depend on
  // where it will stand in the database.
  static std::size_t RecordSize(const PackedGame& game);
  static void LayOutRecord(const PackedGame& game, std::span<std::uint8_t> out);

  // Lays out the game's record after those added before.
  void Add(const PackedGame& game);
  // Adds a game whose record, laid out by LayOutRecord, lies at `record`
  // and stays there, unchanged, until Finish.
  void AddRecord(const std::array<std::uint8_t, 4>& code, std::uint32_t id,
                 std::span<const std::uint8_t> record);

  std::uint64_t games() const { return index_.size(); }

  // The whole database: header, index, records, in a buffer of its exact
  // size; the writer is empty afterwards. Fails, with *database left empty,
  // when a record would start past what a 32-bit position can reach.
  Status Finish(FileBytes* database);

  // The whole database as pieces to be written one after another, without
  // a copy of the records: *head holds the header and the index, and
  // *pieces views *head, then the records where they lie, records that lie
  // one after another in memory in one piece. The writer is empty of games
  // afterwards; the records of Add stay in its blocks until the next
  // Finish or until it goes. Fails as Finish does, with *pieces empty.
  Status FinishInPieces(FileBytes* head,
                        std::vector<std::span<const std::uint8_t>>* pieces);

 private:
  struct IndexEntry {
    std::array<std::uint8_t, 4> code;
    std::uint32_t id;
    std::span<const std::uint8_t> record;
  };

  std::array<std::uint8_t, kDatabaseHeaderSize> header_{};
  std::vector<IndexEntry> index_;
  // The records of the games added by Add.
  RecordBlocks blocks_;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_TARN_DATABASE_WRITER_H_
