/*
 * Checks CheatFileWriter's text byte for byte: the worked example, how a name is rewritten
 * depending on whether it is a folder, a top-level cheat or a cheat inside a folder, the hex form
 * of values, the GameInfo section, Clear and buffer growth. It also checks how CheatFileName
 * cleans the four code bytes. Each case uses its own writer, so text() holds only that case's
 * output. The items appear in the text in the order the calls are made.
 */
#include "engine/writer/cheat_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/worked_example.h"

namespace tarn2lumora {
namespace {

// The array-reference parameter accepts only a five-char literal, so any code that is not four
// characters fails to compile. The terminator is dropped.
std::array<std::uint8_t, 4> Code(const char (&text)[5]) {
  return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
          static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])};
}

TEST(CheatFileTest, WorkedExampleByteForByte) {
  CheatFileWriter writer;
  // The value bytes are the count 2 as a little-endian word, then the words 0x02001234 and
  // 0x000003E7 (34 12 00 02, e7 03 00 00). moon_jump is the count 1 followed by one zero word.
  const std::vector<std::uint8_t> max_hp = {2, 0, 0, 0, 0x34, 0x12, 0x00, 0x02, 0xE7, 0x03, 0x00, 0x00};
  const std::vector<std::uint8_t> moon_jump = {1, 0, 0, 0, 0, 0, 0, 0};
  writer.Folder("Items");
  writer.Cheat("Max=HP", max_hp, false);
  writer.Cheat("[Moon] jump", moon_jump, true);
  writer.GameInfo("Sample Game", Code("ABCD"), 0x2A1F);
  EXPECT_EQ(writer.text(), testing::kWorkedExampleText);
  EXPECT_EQ(CheatFileName(Code("ABCD"), 0x2A1F), testing::kWorkedExampleFileName);
}

TEST(CheatFileTest, NamesAreTreatedByWhereTheyStand) {
  // Four zero bytes, so each cheat line in the table ends in ",0,0,0,0" after ffffffff.
  const std::vector<std::uint8_t> none = {0, 0, 0, 0};
  struct Case {
    const char* name;
    std::string item_name;
    enum { kFolder, kTopCheat, kFolderCheat } kind;
    std::string expected;
  } cases[] = {
      {"folder brackets become spaces", "[Best] codes", Case::kFolder, "[ Best  codes]\r\n"},
      {"folder keeps its equals sign", "a=b", Case::kFolder, "[a=b]\r\n"},
      {"cheat in a folder loses its equals signs", "a=b=c", Case::kFolderCheat,
       "a b c=ffffffff,0,0,0,0;\r\n"},
      {"cheat in a folder keeps its brackets", "[a]", Case::kFolderCheat,
       "[a]=ffffffff,0,0,0,0;\r\n"},
      {"top-level cheat keeps its equals sign", "a=b", Case::kTopCheat,
       "[a=b]\r\nON=ffffffff,0,0,0,0;\r\n"},
      {"top-level cheat loses its brackets", "]x[", Case::kTopCheat,
       "[ x ]\r\nON=ffffffff,0,0,0,0;\r\n"},
      {"line feed becomes CR LF", "a\nb", Case::kFolder, "[a\r\nb]\r\n"},
      {"carriage return stays alone", "a\rb", Case::kFolderCheat,
       "a\rb=ffffffff,0,0,0,0;\r\n"},
      {"second byte of a double-byte character is replaced too",
       "\x83[\x83]", Case::kFolder, "[\x83 \x83 ]\r\n"},
      {"high bytes pass unchanged", "\xff\x80\x7f", Case::kFolderCheat,
       "\xff\x80\x7f=ffffffff,0,0,0,0;\r\n"},
      {"empty name", "", Case::kTopCheat, "[]\r\nON=ffffffff,0,0,0,0;\r\n"},
  };
  for (const Case& c : cases) {
    CheatFileWriter writer;
    switch (c.kind) {
      case Case::kFolder: writer.Folder(c.item_name); break;
      case Case::kTopCheat: writer.Cheat(c.item_name, none, true); break;
      case Case::kFolderCheat: writer.Cheat(c.item_name, none, false); break;
    }
    EXPECT_EQ(writer.text(), c.expected) << c.name;
  }
}

// snprintf's "%x" gives the expected form: 0 becomes "0", 10 becomes "a" and 255 becomes "ff".
// Eight chars hold ",ff" and its terminator.
TEST(CheatFileTest, EveryByteValueIsLowercaseHexWithoutLeadingZeros) {
  std::vector<std::uint8_t> values;
  // A top-level cheat named x, followed by one ",value" for each of the 256 bytes.
  std::string expected = "[x]\r\nON=ffffffff";
  for (int value = 0; value < 256; ++value) {
    values.push_back(static_cast<std::uint8_t>(value));
    char text[8];
    std::snprintf(text, sizeof text, ",%x", value);
    expected += text;
  }
  expected += ";\r\n";
  CheatFileWriter writer;
  writer.Cheat("x", values, true);
  EXPECT_EQ(writer.text(), expected);
}

// The cases show GameInfo leaving brackets and "=" in the name, stopping the code at its first
// zero byte and writing the id as 0x with eight lowercase hex digits. Line feeds in the name and
// code still become CR LF.
TEST(CheatFileTest, GameInfoKeepsTheNameAndCutsTheCodeAtItsFirstZero) {
  struct Case {
    const char* name;
    std::string game_name;
    std::array<std::uint8_t, 4> code;
    std::uint32_t id;
    std::string expected;
  } cases[] = {
      {"name keeps brackets and equals", "[a]=b", Code("WXYZ"), 0xFFFFFFFF,
       "[GameInfo]\r\nName=[a]=b\r\ngamecode=WXYZ\r\ngameid=0xffffffff\r\n"},
      {"zero byte inside the code", "g", {'A', 'B', 0, 'D'}, 0,
       "[GameInfo]\r\nName=g\r\ngamecode=AB\r\ngameid=0x00000000\r\n"},
      {"zero first byte", "g", {0, 'B', 'C', 'D'}, 1,
       "[GameInfo]\r\nName=g\r\ngamecode=\r\ngameid=0x00000001\r\n"},
      {"line feeds in name and code", "a\nb", {'\n', 'B', 'C', 'D'}, 2,
       "[GameInfo]\r\nName=a\r\nb\r\ngamecode=\r\nBCD\r\ngameid=0x00000002\r\n"},
  };
  for (const Case& c : cases) {
    CheatFileWriter writer;
    writer.GameInfo(c.game_name, c.code, c.id);
    EXPECT_EQ(writer.text(), c.expected) << c.name;
  }
}

TEST(CheatFileTest, ClearStartsTheNextFileEmpty) {
  CheatFileWriter writer;
  // A long first text, so Clear has to drop a large filled buffer.
  writer.Folder(std::string(10000, 'x'));
  writer.Clear();
  writer.Folder("y");
  EXPECT_EQ(writer.text(), "[y]\r\n");
}

TEST(CheatFileTest, LongTextGrowsTheBufferWithoutLosingEarlierText) {
  CheatFileWriter writer;
  std::string expected;
  for (std::size_t i = 0; i < 200; ++i) {
    // Lengths i*37%700 range from 0 to 699 (for example i=19 gives 703%700=3), with letters
    // cycling a to z. The whole text runs to tens of thousands of bytes.
    const std::string name(i * 37 % 700, static_cast<char>('a' + i % 26));
    writer.Folder(name);
    expected += "[" + name + "]\r\n";
  }
  EXPECT_EQ(writer.text(), expected);
}

// In the expected names, zero, "/", "\" and bytes below 0x20 each become "_", while space, 0x7F
// and high bytes stay. Then come "_", the id as eight lowercase hex digits, and ".cht". "...." is
// kept because the id suffix keeps the name from ever being "." or "..".
TEST(CheatFileTest, FileNamesNeverHoldASeparatorOrControlByte) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> code;
    std::uint32_t id;
    std::string expected;
  } cases[] = {
      {"printable code", Code("ABCD"), 0x2A1F, "ABCD_00002a1f.cht"},
      {"zero bytes", {0, 'B', 0, 'D'}, 1, "_B_D_00000001.cht"},
      {"slash and backslash", Code("../\\"), 2, "..___00000002.cht"},
      {"control bytes", {'\n', '\r', 0x1F, 0x20}, 3, "___ _00000003.cht"},
      {"dots alone stay inside the folder", Code("...."), 4, "...._00000004.cht"},
      {"high and delete bytes pass", {0x7F, 0x80, 0xFF, 'a'}, 5, "\x7f\x80\xff" "a_00000005.cht"},
      {"largest identifier", Code("ABCD"), 0xFFFFFFFF, "ABCD_ffffffff.cht"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheatFileName(c.code, c.id), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tarn2lumora
