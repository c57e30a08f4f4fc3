// Lays out Tarn cheat databases for tests, seed corpora, benchmarks and the
// example: games, folders and cheats in, database bytes out.
//
//   DatabaseBuilder db;
//   db.Game("ABCD", 0x2a1f, "Sample Game")
//       .Folder("Items", 1)
//       .Cheat("Max=HP", {0x02001234, 0x000003e7})
//       .Cheat("[Moon] jump", {0});
//   std::vector<std::uint8_t> bytes = db.Build();
//
// The layout is the one the converter reads: a 256-byte header, the game
// index at 0x100 (16 bytes an entry, ended by a zero entry), then the game
// records, each item starting on a multiple of 4.
#ifndef TARN2LUMORA_TESTS_SUPPORT_DATABASE_BUILDER_H_
#define TARN2LUMORA_TESTS_SUPPORT_DATABASE_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tarn2lumora::testing {

class DatabaseBuilder {
 public:
  // Starts a game; the items added next belong to it. `code` is taken as its
  // first four bytes, padded with zero bytes when shorter.
  DatabaseBuilder& Game(const std::string& code, std::uint32_t id,
                        const std::string& name);
  // A folder of `count` cheats (type 0x10, or `type` such as 0x11).
  DatabaseBuilder& Folder(const std::string& name, std::uint32_t count,
                          const std::string& note = "",
                          std::uint8_t type = 0x10);
  // A cheat whose code words are stored little-endian.
  DatabaseBuilder& Cheat(const std::string& name,
                         const std::vector<std::uint32_t>& code_words,
                         const std::string& note = "");
  // An item of any type: header word, name and note, no code.
  DatabaseBuilder& RawItem(std::uint32_t header, const std::string& name,
                           const std::string& note = "");
  // Overrides the item count written in the current game's count word
  // (normally the number of items added).
  DatabaseBuilder& ItemCount(std::uint32_t count_word);
  // Sets the word at 0x10C, the enciphered flag (for tests of the flag only:
  // the bytes stay plain).
  DatabaseBuilder& EncipheredFlag(std::uint32_t flag);

  std::vector<std::uint8_t> Build() const;

 private:
  struct GameSpec {
    std::uint8_t code[4] = {0, 0, 0, 0};
    std::uint32_t id = 0;
    std::string name;
    std::vector<std::uint8_t> items;  // laid out from an aligned position
    std::uint32_t item_count = 0;
    bool count_overridden = false;
  };
  GameSpec& Current();

  std::vector<GameSpec> games_;
  std::uint32_t flag_ = 0;
};

// Little-endian helpers for tests that patch database bytes.
std::uint32_t LoadU32Le(const std::vector<std::uint8_t>& data, std::size_t pos);
void StoreU32Le(std::vector<std::uint8_t>& data, std::size_t pos,
                std::uint32_t value);

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_SUPPORT_DATABASE_BUILDER_H_
