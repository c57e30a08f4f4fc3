/*
 * Decodes the game index and walks one game record into visitor calls. IndexReader reads 16-byte
 * entries until a zero code or the data's end. WalkGame reads a record's name and item count, then
 * hands folders and cheats over in order, stopping at the first item that cannot be read whole.
 */
#include "engine/tarn/database.h"

#include "engine/tarn/byte_reader.h"

namespace tarn2lumora {

std::uint32_t IndexEntry::code_word() const { return DecodeU32Le(code.data()); }

std::optional<IndexEntry> ReadIndexEntry(std::span<const std::uint8_t> data,
                                         std::uint64_t offset) {
  ByteReader reader(data, offset);
  auto bytes = reader.ReadBytes(kIndexEntrySize);
  if (!bytes) return std::nullopt;
  const std::uint8_t* p = bytes->data();
  IndexEntry entry;
  entry.code = {p[0], p[1], p[2], p[3]};
  entry.id = DecodeU32Le(p + 4);
  entry.record_position = DecodeU32Le(p + 8);
  // The number counts entries from kIndexOffset: an entry 3 * kIndexEntrySize past it gets 3.
  entry.number = static_cast<std::uint32_t>((offset - kIndexOffset) / kIndexEntrySize);
  return entry;
}

std::optional<IndexEntry> IndexReader::Next() {
  if (done_) return std::nullopt;
  auto entry = ReadIndexEntry(data_, offset_);
  if (!entry || entry->code_word() == 0) {
    done_ = true;
    // offset_ stays on the entry that ended the index, so offset() reports it.
    truncated_ = !entry;
    return std::nullopt;
  }
  offset_ += kIndexEntrySize;
  return entry;
}

bool IsEnciphered(std::span<const std::uint8_t> data) {
  return DecodeU32Le(data.data() + kEncipheredFlagOffset) != 0;
}

GameWalk WalkGame(std::span<const std::uint8_t> data, const ZeroIndex& zeros,
                  std::uint32_t record_position, ItemVisitor& visitor) {
  GameWalk walk;
  ByteReader reader(data, record_position, &zeros);
  auto name = reader.ReadZeroTerminated();
  if (!name) {
    walk.end = GameWalk::End::kNameUnreadable;
    return walk;
  }
  walk.name = *name;
  reader.AlignTo4();

  const std::uint64_t count_position = reader.position();
  auto count_word = reader.ReadU32Le();
  if (!count_word) {
    walk.end = GameWalk::End::kCountUnreadable;
    return walk;
  }
  // Only the low 24 bits count items. The top byte is not read.
  walk.item_count = *count_word & 0xFFFFFF;
  // The items start kRecordHeadSize past the count word, not right after it.
  ByteReader items(data, count_position + kRecordHeadSize, &zeros);

  // Cheats still expected in the current folder; folders do not nest.
  std::uint32_t folder_left = 0;
  for (std::uint32_t i = 0; i < walk.item_count; ++i) {
    const std::uint64_t item_position = items.position();
    // Each item is read through a copy, and items moves only once the item is whole. A failure
    // therefore reports the item's own start.
    ByteReader item = items;
    auto fail = [&](GameWalk::End end) {
      walk.end = end;
      walk.failed_item = i;
      walk.failed_position = item_position;
      return walk;
    };
    auto header = item.ReadU32Le();
    if (!header) return fail(GameWalk::End::kItemTruncated);
    const std::uint8_t type = static_cast<std::uint8_t>(*header >> 24);
    const bool top_level = folder_left == 0;

    if (type == kCheatType) {
      auto cheat_name = item.ReadZeroTerminated();
      if (!cheat_name || !item.ReadZeroTerminated()) {
        return fail(GameWalk::End::kItemTruncated);
      }
      item.AlignTo4();
      ByteReader values_reader = item;
      auto code_count = item.ReadU32Le();
      if (!code_count) return fail(GameWalk::End::kItemTruncated);
      // The values run from the count word itself: 4 bytes for the count plus 4 per code, so 3
      // codes give 16 bytes. The 64-bit product cannot wrap.
      auto values =
          values_reader.ReadBytes(4 + std::uint64_t{*code_count} * 4);
      if (!values) return fail(GameWalk::End::kItemTruncated);
      visitor.Cheat(*cheat_name, *values, top_level);
      // Once a folder's counted cheats are used up, the cheats after it are top level again.
      if (folder_left != 0) --folder_left;
      items = values_reader;
    } else if (type == kFolderType || type == kFolderTypeAlt) {
      auto folder_name = item.ReadZeroTerminated();
      if (!folder_name || !item.ReadZeroTerminated()) {
        return fail(GameWalk::End::kItemTruncated);
      }
      item.AlignTo4();
      // A new folder replaces any remaining count rather than nesting. A count of zero leaves the
      // following cheats at the top level.
      folder_left = *header & 0xFFFFFF;
      visitor.Folder(*folder_name);
      items = item;
    } else {
      walk.failed_type = type;
      return fail(GameWalk::End::kUnknownType);
    }
  }
  return walk;
}

}  // namespace tarn2lumora
