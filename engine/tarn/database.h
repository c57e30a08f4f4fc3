// Reading a Tarn cheat database: the game index and the game records, laid
// out as engine/tarn/layout.h shows. Every read is bounds-checked: what lies
// past the end of the data is never read, and ends what needed it.
#ifndef TARN2LUMORA_ENGINE_TARN_DATABASE_H_
#define TARN2LUMORA_ENGINE_TARN_DATABASE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/game/items.h"
#include "engine/tarn/byte_reader.h"
#include "engine/tarn/layout.h"

namespace tarn2lumora {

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

#endif  // TARN2LUMORA_ENGINE_TARN_DATABASE_H_
