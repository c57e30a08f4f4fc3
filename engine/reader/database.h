// Reading a Tarn cheat database: the game index and the game records.
//
// Every number is a 32-bit little-endian word; every position is a byte
// offset from the start of the file; text is zero-terminated and copied
// byte for byte.
//
//   0x000  header, 256 bytes, not read
//   0x100  game index, 16 bytes an entry, ended by a zero game code:
//            +0 game code (4 characters)  +4 identifier
//            +8 record position           +12 not read, except in the first
//                                              entry: the enciphered flag
//   game record, at its record position:
//     name\0  pad to 4  count word (low 24 bits: items)  32 reserved bytes
//     items, each starting on a multiple of 4:
//       header (high 8 bits: type; low 24 bits: a folder's cheat count)
//       name\0  note\0  pad to 4
//       cheats only: code count N, then 4*N code bytes
//   item types: 0x00 cheat, 0x10 and 0x11 folder; any other ends the items.
#ifndef TARN2LUMORA_ENGINE_READER_DATABASE_H_
#define TARN2LUMORA_ENGINE_READER_DATABASE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/reader/byte_reader.h"

namespace tarn2lumora {

// The game index follows the 256-byte file header.
inline constexpr std::uint64_t kIndexOffset = 0x100;
inline constexpr std::uint64_t kIndexEntrySize = 16;
// The fourth word of the first index entry.
inline constexpr std::uint64_t kEncipheredFlagOffset = 0x10C;
// The header and the first index entry, which holds the enciphered flag.
inline constexpr std::uint64_t kMinDatabaseSize = 0x110;
// A game record's count word and the 32 reserved bytes after it.
inline constexpr std::uint64_t kRecordHeadSize = 36;

inline constexpr std::uint8_t kCheatType = 0x00;
inline constexpr std::uint8_t kFolderType = 0x10;
inline constexpr std::uint8_t kFolderTypeAlt = 0x11;

struct IndexEntry {
  std::array<std::uint8_t, 4> code;
  std::uint32_t id;
  std::uint32_t record_position;
  // The entry's place in the index, 0 for the first.
  std::uint32_t number = 0;

  // The game code read as one word; zero marks the end of the index.
  std::uint32_t code_word() const;
};

// The index entry at `offset`, or nullopt when its 16 bytes do not lie whole
// within `data`.
std::optional<IndexEntry> ReadIndexEntry(std::span<const std::uint8_t> data,
                                         std::uint64_t offset);

// Walks the game index from 0x100, one entry a call.
class IndexReader {
 public:
  explicit IndexReader(std::span<const std::uint8_t> data) : data_(data) {}

  // The next game's entry, or nullopt at the end of the index: the entry
  // with a zero game code, or one that does not lie whole within the data
  // (then truncated() is true). Stays at the end once there.
  std::optional<IndexEntry> Next();

  bool truncated() const { return truncated_; }
  // The offset of the entry that Next will read, or that ended the index.
  std::uint64_t offset() const { return offset_; }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t offset_ = kIndexOffset;
  bool done_ = false;
  bool truncated_ = false;
};

// The enciphered flag is set. REQUIRES: data.size() >= kMinDatabaseSize.
bool IsEnciphered(std::span<const std::uint8_t> data);

// Receives a game's items in file order.
class ItemVisitor {
 public:
  virtual ~ItemVisitor() = default;
  virtual void Folder(std::string_view name) = 0;
  // `values` is the code count word followed by the 4*N code bytes, as they
  // stand in the file. `top_level` is false while the cheat belongs to the
  // most recent folder.
  virtual void Cheat(std::string_view name,
                     std::span<const std::uint8_t> values, bool top_level) = 0;
};

struct GameWalk {
  enum class End {
    kComplete,        // every counted item was handed over
    kNameUnreadable,  // no name: nothing was handed over
    kCountUnreadable, // the item count reaches past the data: no items
    kItemTruncated,   // an item reaches past the data; it and the rest skipped
    kUnknownType,     // an item of an unknown type ends the items
  };
  End end = End::kComplete;
  // The game's name, valid while the data is; empty unless the name was read.
  std::string_view name;
  std::uint32_t item_count = 0;
  // For kItemTruncated and kUnknownType: the item that ended the walk
  // (counting from 0), its position and, for kUnknownType, its type.
  std::uint32_t failed_item = 0;
  std::uint64_t failed_position = 0;
  std::uint8_t failed_type = 0;
};

// Walks the game record at `record_position`, handing each folder and cheat
// to `visitor`. A cheat or folder is handed over only when it lies whole
// within `data`; the first that does not ends the walk.
// REQUIRES: `zeros` was built over `data`.
GameWalk WalkGame(std::span<const std::uint8_t> data, const ZeroIndex& zeros,
                  std::uint32_t record_position, ItemVisitor& visitor);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_READER_DATABASE_H_
