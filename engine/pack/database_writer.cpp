/*
 * Builds a database file in memory: a header, an index with one entry per game closed by a zero
 * entry, then each game's record. Add appends records after room kept for the index and notes each
 * record's offset from where records start. Finish resizes that room to fit the games actually
 * added, then writes the header and the index with positions from the file's start. It hands the
 * bytes over and leaves the writer empty for another database.
 */
#include "engine/pack/database_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/reader/database.h"

namespace tarn2lumora {

void DatabaseWriter::SetHeader(std::span<const std::uint8_t> header) {
  std::copy_n(header.begin(), kDatabaseHeaderSize, header_.begin());
}

void DatabaseWriter::ReserveGames(std::uint64_t games) {
  // This also drops any records already added, so it must come before Add.
  reserved_games_ = games;
  database_.clear();
}

void DatabaseWriter::ReserveRecordBytes(std::size_t bytes) {
  // When nothing is written yet, the index's room is laid down first so the reserve counts record
  // bytes past it.
  if (database_.empty()) database_.resize(RecordsStart(), 0);
  database_.reserve(RecordsStart() + bytes);
}

// Little-endian: 0x12345678 goes out as 78 56 34 12.
void DatabaseWriter::PutU32Le(std::uint32_t value) {
  const std::size_t at = database_.size();
  database_.resize(at + 4);
  for (int i = 0; i < 4; ++i) {
    database_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

void DatabaseWriter::PutText(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  database_.insert(database_.end(), bytes, bytes + text.size());
  database_.push_back(0);
}

// Records start on a multiple of 16 (the index's room ends there), so
// padding from the start of the file is padding from there.
void DatabaseWriter::PadTo4() {
  // Rounds up to a multiple of 4: a size of 13 becomes 16, and 16 stays 16.
  database_.resize((database_.size() + 3) & ~std::size_t{3}, 0);
}

void DatabaseWriter::Add(const PackedGame& game) {
  if (database_.empty()) database_.resize(RecordsStart(), 0);
  // The offset is relative because the index's final size is known only in Finish.
  index_.push_back({game.code, game.id, database_.size() - RecordsStart()});
  PutText(game.name);
  PadTo4();
  PutU32Le(static_cast<std::uint32_t>(game.items.size()));
  // The count fills the first 4 bytes of the record head, and the rest is zeroed.
  database_.resize(database_.size() + kRecordHeadSize - 4, 0);
  for (const PackedItem& item : game.items) {
    const std::uint32_t type = item.folder ? kFolderType : kCheatType;
    // The type goes in the top byte; a folder keeps its count in the low bits, a cheat 0.
    PutU32Le(type << 24 | (item.folder ? item.folder_count : 0));
    PutText(item.name);
    // An empty text, so one more zero byte follows the name's own.
    PutText("");
    PadTo4();
    if (!item.folder) {
      const std::span<const std::uint8_t> values = game.ValuesOf(item);
      database_.insert(database_.end(), values.begin(), values.end());
    }
  }
}

Status DatabaseWriter::Finish(FileBytes* database) {
  database->clear();
  if (database_.empty()) database_.resize(RecordsStart(), 0);
  // The index's room, made to fit the games that came.
  const std::size_t room = RecordsStart();
  // One entry per game, plus the zero entry that ends the index.
  const std::size_t records_start =
      kDatabaseHeaderSize + kIndexEntrySize * (index_.size() + 1);
  // Records come in order, so the last one starts furthest, and its position must fit the index's
  // 32 bits.
  if (!index_.empty() && records_start + index_.back().record_offset >
                             std::numeric_limits<std::uint32_t>::max()) {
    return Status::Error(
        "the database would pass 4 GiB, past what its 32-bit record "
        "positions reach");
  }
  // Shifts the records to begin right after the resized index; their relative offsets stay valid.
  if (records_start > room) {
    database_.insert(database_.begin() + static_cast<std::ptrdiff_t>(room),
                     records_start - room, 0);
  } else if (records_start < room) {
    database_.erase(database_.begin() + static_cast<std::ptrdiff_t>(records_start),
                    database_.begin() + static_cast<std::ptrdiff_t>(room));
  }
  std::copy(header_.begin(), header_.end(), database_.begin());
  std::uint8_t* entry = database_.data() + kDatabaseHeaderSize;
  const auto put = [&entry](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) *entry++ = static_cast<std::uint8_t>(value >> (8 * i));
  };
  for (const IndexEntry& game : index_) {
    std::memcpy(entry, game.code.data(), 4);
    entry += 4;
    put(game.id);
    // The relative offset becomes a position from the file's start.
    put(static_cast<std::uint32_t>(records_start + game.record_offset));
    put(0);
  }
  std::fill_n(entry, kIndexEntrySize, 0);
  *database = std::move(database_);
  // Reset so the writer is ready for another database.
  database_ = {};
  index_.clear();
  reserved_games_ = 0;
  return Status::Ok();
}

}  // namespace tarn2lumora
