// What both formats hold of a game: its items, folders and cheats in
// order, with the limits the database sets them. The database's reader
// hands them to an ItemVisitor (the cheat file's writer is one); the cheat
// file's reader fills a PackedGame, which the database's writer takes. Both
// formats' folders include this header, and neither includes the other's.
#ifndef TARN2LUMORA_ENGINE_GAME_ITEMS_H_
#define TARN2LUMORA_ENGINE_GAME_ITEMS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/io/large_memory.h"

namespace tarn2lumora {

// What the database format holds: text fields of at most 255 bytes and a
// terminator, and 24-bit item and folder counts.
inline constexpr std::size_t kMaxTextField = 255;
inline constexpr std::uint32_t kMaxItemCount = 0xFFFFFF;

// A folder or a cheat of a game, in the order of the database's items.
// Names view the text the game was read from.
struct PackedItem {
  bool folder = false;
  std::string_view name;
  // Folders: how many of the cheats right after it belong to it.
  std::uint32_t folder_count = 0;
  // Cheats: where their values lie in PackedGame::values.
  std::size_t values_begin = 0;
  std::size_t values_size = 0;
};

// A game read from a cheat file; valid while the text it was read from is.
struct PackedGame {
  // Padded with zero bytes when the file gives fewer than four.
  std::array<std::uint8_t, 4> code{};
  std::uint32_t id = 0;
  std::string_view name;
  std::vector<PackedItem> items;
  // Every cheat's values, one after another: the code count word (little-
  // endian) and the 4N code bytes, as the database holds them. Room made
  // for them is not first filled with zeros.
  std::vector<std::uint8_t, FillAllocator<std::uint8_t>> values;

  std::span<const std::uint8_t> ValuesOf(const PackedItem& cheat) const {
    return std::span<const std::uint8_t>(values).subspan(cheat.values_begin,
                                                         cheat.values_size);
  }
};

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

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_GAME_ITEMS_H_
