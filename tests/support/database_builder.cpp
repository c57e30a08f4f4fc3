/*
 * Builds Tarn database bytes for tests. Game starts a GameSpec, and each item call appends that
 * item's encoded bytes to the latest game's buffer. Build then lays out the header, the index and
 * the records in one vector. Item calls need a Game first, or Current throws std::logic_error.
 * Build is const and can run any number of times.
 */
#include "tests/support/database_builder.h"

#include <cstring>
#include <stdexcept>

namespace tarn2lumora::testing {
namespace {

// Sizes used by Build: a 0x100 header, 16-byte index entries, and 32 zero bytes after each
// record's count word.
constexpr std::size_t kHeaderSize = 0x100;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kReservedSize = 32;

// Appends a word little-endian: 0x02001234 becomes 34 12 00 02.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The text followed by a terminating zero byte.
void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// Adds zero bytes until the size is a multiple of 4, and adds nothing when it already is.
void PadTo4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

}  // namespace

DatabaseBuilder::GameSpec& DatabaseBuilder::Current() {
  if (games_.empty()) throw std::logic_error("add a game before its items");
  return games_.back();
}

DatabaseBuilder& DatabaseBuilder::Game(const std::string& code, std::uint32_t id,
                                       const std::string& name) {
  GameSpec game;
  // Copies at most four bytes and never a terminator. Shorter codes keep the zero bytes they start
  // with, so "AB" becomes 'A','B',0,0.
  std::memcpy(game.code, code.data(), code.size() < 4 ? code.size() : 4);
  game.id = id;
  game.name = name;
  games_.push_back(std::move(game));
  return *this;
}

DatabaseBuilder& DatabaseBuilder::Folder(const std::string& name,
                                         std::uint32_t count,
                                         const std::string& note,
                                         std::uint8_t type) {
  GameSpec& game = Current();
  // The type goes in the top byte and the count in the low 24 bits, with any higher count bits
  // masked off. For example, type 0x10 with count 2 gives 0x10000002.
  PutU32(game.items, std::uint32_t{type} << 24 | (count & 0xFFFFFF));
  PutText(game.items, name);
  PutText(game.items, note);
  PadTo4(game.items);
  // One per item. After ItemCount, later items count on from the overridden value.
  ++game.item_count;
  return *this;
}

DatabaseBuilder& DatabaseBuilder::Cheat(
    const std::string& name, const std::vector<std::uint32_t>& code_words,
    const std::string& note) {
  GameSpec& game = Current();
  // A cheat's header word is zero. Because of the padding, its word count and code words always
  // start on a multiple of 4.
  PutU32(game.items, 0);
  PutText(game.items, name);
  PutText(game.items, note);
  PadTo4(game.items);
  PutU32(game.items, static_cast<std::uint32_t>(code_words.size()));
  for (std::uint32_t word : code_words) PutU32(game.items, word);
  ++game.item_count;
  return *this;
}

DatabaseBuilder& DatabaseBuilder::RawItem(std::uint32_t header,
                                          const std::string& name,
                                          const std::string& note) {
  GameSpec& game = Current();
  PutU32(game.items, header);
  PutText(game.items, name);
  PutText(game.items, note);
  PadTo4(game.items);
  ++game.item_count;
  return *this;
}

// Replaces the running total. Items added afterwards still add one each.
DatabaseBuilder& DatabaseBuilder::ItemCount(std::uint32_t count_word) {
  GameSpec& game = Current();
  game.count_overridden = true;
  game.item_count = count_word;
  return *this;
}

DatabaseBuilder& DatabaseBuilder::EncipheredFlag(std::uint32_t flag) {
  flag_ = flag;
  return *this;
}

std::vector<std::uint8_t> DatabaseBuilder::Build() const {
  // One entry per game plus the ending zero entry, all zero-filled. Two games give 48 bytes, so
  // the first record starts at 0x130.
  const std::size_t index_size = (games_.size() + 1) * kEntrySize;
  std::vector<std::uint8_t> out(kHeaderSize + index_size, 0);
  const char kSignature[] = "tarn2lumora test database";
  // sizeof includes the literal's terminator. The rest of the header stays zero.
  std::memcpy(out.data(), kSignature, sizeof kSignature);

  for (std::size_t i = 0; i < games_.size(); ++i) {
    const GameSpec& game = games_[i];
    // Index sizes are multiples of 16, so this pads only from the second record on, after the
    // previous game's items.
    PadTo4(out);
    // The record's start is taken before anything is written, and that offset goes into the entry
    // at +8.
    const std::size_t record = out.size();
    PutText(out, game.name);
    PadTo4(out);
    PutU32(out, game.item_count);
    // The count word ends on a multiple of 4 and 32 is a multiple of 4, so the items start
    // aligned.
    out.resize(out.size() + kReservedSize, 0);
    out.insert(out.end(), game.items.begin(), game.items.end());

    const std::size_t entry = kHeaderSize + i * kEntrySize;
    // Code at +0, id at +4, record offset at +8. The word at +12 stays zero, except that 0x10C is
    // set below.
    std::memcpy(&out[entry], game.code, 4);
    StoreU32Le(out, entry + 4, game.id);
    StoreU32Le(out, entry + 8, static_cast<std::uint32_t>(record));
  }
  // Written after the entries, into the first entry's fourth word. With no games the index is one
  // zero entry ending at 0x110, so 0x10C is still in range.
  StoreU32Le(out, 0x10C, flag_);
  return out;
}

// at() throws std::out_of_range for a word that runs past the end instead of reading beyond it.
std::uint32_t LoadU32Le(const std::vector<std::uint8_t>& data, std::size_t pos) {
  return std::uint32_t{data.at(pos)} | std::uint32_t{data.at(pos + 1)} << 8 |
         std::uint32_t{data.at(pos + 2)} << 16 |
         std::uint32_t{data.at(pos + 3)} << 24;
}

// Writes in place through at(), so the vector never grows and a position too close to the end
// throws.
void StoreU32Le(std::vector<std::uint8_t>& data, std::size_t pos,
                std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    data.at(pos + i) = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace tarn2lumora::testing
