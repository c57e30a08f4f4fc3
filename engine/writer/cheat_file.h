// Formatting a Lumora cheat file in memory.
//
// A cheat file is a text of sections; every line ends with CR LF on every
// platform. For the game of the worked example it reads:
//
//   [Items]
//   Max HP=ffffffff,2,0,0,0,34,12,0,2,e7,3,0,0;
//   [ Moon  jump]
//   ON=ffffffff,1,0,0,0,0,0,0,0;
//   [GameInfo]
//   Name=Sample Game
//   gamecode=ABCD
//   gameid=0x00002a1f
//
// A folder is a section heading; a cheat inside a folder is an entry keyed by
// its name; a cheat at top level is a section of its own with the key ON.
// Names go out byte for byte, except that "[" and "]" in headings and "=" in
// keys become spaces. Every LF byte written becomes CR LF; a CR byte stays.
#ifndef TARN2LUMORA_ENGINE_WRITER_CHEAT_FILE_H_
#define TARN2LUMORA_ENGINE_WRITER_CHEAT_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/reader/database.h"

namespace tarn2lumora {

// The cheat file name of a game: the four code bytes, "_", the identifier in
// eight lowercase hex digits, ".cht". A code byte that a file name must not
// hold on this platform (IsForbiddenInFileName) becomes "_", so the name
// never leaves the output folder.
std::string CheatFileName(const std::array<std::uint8_t, 4>& code,
                          std::uint32_t id);

// Collects cheat file text, item by item, then the game information block.
// Several games' files may follow each other in one writer; Clear starts
// afresh and keeps the storage for reuse.
class CheatFileWriter : public ItemVisitor {
 public:
  // Drops all text written so far.
  void Clear() { size_ = 0; }

  void Folder(std::string_view name) override;
  void Cheat(std::string_view name, std::span<const std::uint8_t> values,
             bool top_level) override;
  // The [GameInfo] block: the name as read, the code up to its first zero
  // byte, the identifier.
  void GameInfo(std::string_view name, const std::array<std::uint8_t, 4>& code,
                std::uint32_t id);

  std::string_view text() const { return {buffer_.get(), size_}; }
  std::size_t size() const { return size_; }

 private:
  // Appends the pieces (see cheat_file.cpp), with room made once for the
  // most that all of them together can write.
  template <typename... Pieces>
  void Append(const Pieces&... pieces);
  // Makes room for `extra` more bytes and returns where they start.
  char* Reserve(std::size_t extra);

  // Raw storage rather than std::string: growing it does not zero-fill.
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_WRITER_CHEAT_FILE_H_
