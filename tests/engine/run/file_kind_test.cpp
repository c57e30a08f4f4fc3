/*
 * Tests OtherKindOfFile, which takes a file's bytes and returns either a phrase naming a
 * recognised kind of file or nullptr. The first test pads fixed headers to full size with Bytes
 * and compares the phrase for each. The second builds random databases with DatabaseBuilder, fills
 * their first 0x100 bytes with letters and enciphers them. Every one of those must come back as
 * nullptr.
 */
#include "engine/run/file_kind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tools/tarncrypt/cipher.h"

namespace tarn2lumora {
namespace {

using testing::DatabaseBuilder;

// Copies opening, then pads with fill up to size. For example, Bytes("MZ", 0x100, 0) gives 'M',
// 'Z' and 254 zero bytes; an opening longer than size would be cut short by resize.
std::vector<std::uint8_t> Bytes(const std::string& opening, std::size_t size, std::uint8_t fill) {
  std::vector<std::uint8_t> bytes(opening.begin(), opening.end());
  bytes.resize(size, fill);
  return bytes;
}

TEST(OtherKindOfFileTest, NamesCommonFilesAndText) {
  std::vector<std::uint8_t> exe = Bytes("MZ", 0x100, 0);
  // The word at 0x3c points to offset 0x80, where "PE" is written. The "two letters of a header"
  // case below has "MZ" alone and expects nullptr, so those two letters are not enough to name a
  // Windows program.
  exe[0x3c] = 0x80;
  exe[0x80] = 'P';
  exe[0x81] = 'E';
  const struct {
    const char* name;
    std::vector<std::uint8_t> data;
    const char* kind;  // nullptr: no kind is named
  } cases[] = {
      {"png", Bytes("\x89PNG\r\n\x1a\n", 0x200, 0), "a PNG image"},
      {"jpeg", Bytes("\xff\xd8\xff\xe0", 0x200, 0), "a JPEG image"},
      {"zip", Bytes("PK\x03\x04", 0x200, 0), "a ZIP archive"},
      {"pdf", Bytes("%PDF-1.7", 0x200, 0), "a PDF document"},
      {"windows program", exe, "a Windows program"},
      {"text", Bytes("[GameInfo]\r\nName=x\r\n", 0x200, ' '), "a text file"},
      {"utf-8 text", Bytes("caf\xc3\xa9\n", 0x200, 'a'), "a text file"},
      {"two letters of a header", Bytes("MZ", 0x200, 0), nullptr},
      {"zero bytes", std::vector<std::uint8_t>(0x200, 0), nullptr},
      {"text with a zero byte", Bytes("abc", 0x200, 0), nullptr},
  };
  for (const auto& c : cases) {
    const char* kind = OtherKindOfFile(c.data);
    EXPECT_STREQ(kind, c.kind) << c.name;
  }
}

// However its names and header read, an enciphered database is taken for
// no other kind of file: it must reach the deciphering program.
TEST(OtherKindOfFileTest, EncipheredDatabasesAreOfNoOtherKind) {
  // A fixed seed draws the same 200 databases on every run, so a failing round number can be
  // repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    DatabaseBuilder builder;
    const auto draw = [&random] { return static_cast<std::uint32_t>(random()); };
    // From 0 to 3 games, so some rounds encipher a database holding no game at all.
    const std::uint32_t games = draw() % 4;
    for (std::uint32_t game = 0; game < games; ++game) {
      std::string name = "name ";
      name += std::to_string(draw());
      builder.Game("GAME", draw(), name).Cheat("c", {draw()});
    }
    std::vector<std::uint8_t> data = builder.Build();
    // A header of text, which nothing reads and anything may fill.
    for (std::size_t i = 0; i < 0x100; ++i) data[i] = static_cast<std::uint8_t>('a' + i % 26);
    std::string error;
    // Encipher works on data itself, and the later check reads that same vector; on failure its
    // message lands in error.
    ASSERT_TRUE(tarncrypt::Encipher(data, &error)) << error;
    EXPECT_EQ(OtherKindOfFile(data), nullptr) << "round " << round;
  }
}

}  // namespace
}  // namespace tarn2lumora
