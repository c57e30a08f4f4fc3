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
#ifndef TARN2LUMORA_ENGINE_LUMORA_CHEAT_FILE_WRITER_H_
#define TARN2LUMORA_ENGINE_LUMORA_CHEAT_FILE_WRITER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "engine/game/items.h"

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

  // Makes room for `capacity` bytes of text in all, at once rather than a
  // step at a time as text comes. Large room is made of large pages where
  // the system has them (engine/io/large_memory.h).
  void Reserve(std::size_t capacity);

  // Names given to the writer that lie within `source` (the database) are
  // read from it in blocks that may reach past their end, as far as the end
  // of `source`; `source` must outlive their writing. Others are read byte
  // by byte.
  void SetSource(std::span<const std::uint8_t> source) { source_ = source; }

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
  char* MakeRoom(std::size_t extra) {
    if (capacity_ - size_ < extra) Grow(extra);
    return buffer_.get() + size_;
  }
  void Grow(std::size_t extra);
  // The end of the source when `name` lies within it, else null.
  const char* ReadableEnd(std::string_view name) const;

  // Frees a buffer with the alignment it was made with.
  struct FreeText {
    std::align_val_t alignment;
    void operator()(char* text) const { ::operator delete[](text, alignment); }
  };

  // Raw storage rather than std::string: growing it does not zero-fill.
  std::unique_ptr<char[], FreeText> buffer_{nullptr, FreeText{std::align_val_t{1}}};
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::span<const std::uint8_t> source_;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_LUMORA_CHEAT_FILE_WRITER_H_
