/*
 * Tests CheatFileWriter, which builds a cheat file's text in its own buffer as Folder, Cheat and
 * GameInfo are called in file order, and CheatFileName, which names a file from a game's code and
 * id. Output is checked byte for byte: CR LF line ends, values as 'ffffffff' then lowercase hex
 * bytes, and name bytes that would break the layout where they stand turned into spaces. Names may
 * be views into a source given by SetSource and read a block at a time, and must give what reading
 * one byte at a time gives. Clear and Reserve must keep the text right as the buffer is reused or
 * grown.
 */
#include "engine/lumora/cheat_file_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/worked_example.h"

namespace tarn2lumora {
namespace {

// Takes the four letters of a literal, dropping its terminating zero.
std::array<std::uint8_t, 4> Code(const char (&text)[5]) {
  return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
          static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])};
}

TEST(CheatFileTest, WorkedExampleByteForByte) {
  CheatFileWriter writer;
  const std::vector<std::uint8_t> max_hp = {2, 0, 0, 0, 0x34, 0x12, 0x00, 0x02, 0xE7, 0x03, 0x00, 0x00};
  const std::vector<std::uint8_t> moon_jump = {1, 0, 0, 0, 0, 0, 0, 0};
  writer.Folder("Items");
  // A cheat in a folder: its '=' would end the key, so it becomes a space, giving 'Max HP'.
  writer.Cheat("Max=HP", max_hp, false);
  // A top-level cheat: its name becomes the heading, with both brackets turned into spaces.
  writer.Cheat("[Moon] jump", moon_jump, true);
  writer.GameInfo("Sample Game", Code("ABCD"), 0x2A1F);
  EXPECT_EQ(writer.text(), testing::kWorkedExampleText);
  EXPECT_EQ(CheatFileName(Code("ABCD"), 0x2A1F), testing::kWorkedExampleFileName);
}

TEST(CheatFileTest, NamesAreTreatedByWhereTheyStand) {
  // Only a zero count word, written as ',0,0,0,0'.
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

// Names that lie within the writer's source are copied a block at a time,
// and a block may reach past the name's end; others byte by byte. A byte
// that is not copied as it stands may fall at any place in a block, a name
// may end at any place in one, and the source may end anywhere after the
// name. The expected text comes from one byte at a time.
TEST(CheatFileTest, NamesAreTreatedTheSameAtEveryPlaceOfEveryByteHoweverTheyAreRead) {
  const std::vector<std::uint8_t> none = {0, 0, 0, 0};
  // The reference result, built one byte at a time: LF becomes CR LF, and each byte found in
  // spaced becomes a space.
  auto replaced = [](std::string_view name, const std::string& spaced) {
    std::string text;
    for (char c : name) {
      if (c == '\n') {
        text += "\r\n";
      } else {
        text += spaced.find(c) != std::string::npos ? ' ' : c;
      }
    }
    return text;
  };
  // The zero byte and 0x80 are copied as they stand in every position, so they check that bytes
  // needing no change pass through unchanged.
  for (const char special : {'\n', '[', ']', '=', '\r', '\0', '\x80'}) {
    for (std::size_t length = 1; length <= 70; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        // A second one further on, where there is room; then what follows
        // the name in the source, bytes that a name would not copy as they
        // stand: none, a few, or more than a block.
        std::string source;
        for (std::size_t i = 0; i < length; ++i) source += static_cast<char>('a' + i % 26);
        // After the name the source holds only bytes that a name would replace, so a copy that
        // took bytes past the name's end would show in the output.
        for (std::size_t i = 0; i < 40; ++i) source += "[]=\n"[i % 4];
        source[at] = special;
        if (at + 9 < length) source[at + 9] = special;
        for (const std::size_t after : {std::size_t{0}, std::size_t{5}, std::size_t{40}}) {
          for (const bool within_source : {true, false}) {
            const std::string copy = source.substr(0, length);
            // The name is either a view into the source or a separate string outside it.
            const std::string_view name =
                within_source ? std::string_view(source).substr(0, length) : copy;
            CheatFileWriter writer;
            if (within_source) {
              // The source span ends 'after' bytes past the name, so with 0 the name ends exactly
              // where the source does.
              writer.SetSource({reinterpret_cast<const std::uint8_t*>(source.data()),
                                length + after});
            }
            writer.Folder(name);
            writer.Cheat(name, none, false);
            writer.Cheat(name, none, true);
            writer.GameInfo(name, Code("ABCD"), 1);
            // Headings replace brackets, folder cheat keys replace '=', and the game name replaces
            // nothing; all turn LF into CR LF.
            const std::string heading = replaced(name, "[]");
            std::string expected;
            expected.append("[").append(heading).append("]\r\n");
            expected.append(replaced(name, "=")).append("=ffffffff,0,0,0,0;\r\n");
            expected.append("[").append(heading).append("]\r\nON=ffffffff,0,0,0,0;\r\n");
            expected.append("[GameInfo]\r\nName=").append(replaced(name, ""));
            expected.append("\r\ngamecode=ABCD\r\ngameid=0x00000001\r\n");
            ASSERT_EQ(writer.text(), expected)
                << "byte " << static_cast<int>(special) << " at " << at << " of " << length
                << (within_source ? ", within the source, " : ", outside it, ") << after
                << " bytes after it";
          }
        }
      }
    }
  }
}

TEST(CheatFileTest, EveryByteValueIsLowercaseHexWithoutLeadingZeros) {
  std::vector<std::uint8_t> values;
  std::string expected = "[x]\r\nON=ffffffff";
  for (int value = 0; value < 256; ++value) {
    values.push_back(static_cast<std::uint8_t>(value));
    char text[8];
    // %x is lowercase without padding: 10 gives ',a', 255 gives ',ff'.
    std::snprintf(text, sizeof text, ",%x", value);
    expected += text;
  }
  expected += ";\r\n";
  CheatFileWriter writer;
  writer.Cheat("x", values, true);
  EXPECT_EQ(writer.text(), expected);
}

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
  // The code is written up to its first zero byte, so A,B,0,D gives 'AB' and a leading zero gives
  // nothing; LF in name or code becomes CR LF, and the id is eight lowercase hex digits.
  for (const Case& c : cases) {
    CheatFileWriter writer;
    writer.GameInfo(c.game_name, c.code, c.id);
    EXPECT_EQ(writer.text(), c.expected) << c.name;
  }
}

TEST(CheatFileTest, ClearStartsTheNextFileEmpty) {
  CheatFileWriter writer;
  // A long name makes the buffer grow before Clear.
  writer.Folder(std::string(10000, 'x'));
  writer.Clear();
  writer.Folder("y");
  EXPECT_EQ(writer.text(), "[y]\r\n");
}

// The buffer grows step by step, or at once to a size given beforehand
// (past 2 MiB, of large pages where the system has them).
TEST(CheatFileTest, LongTextGrowsTheBufferWithoutLosingEarlierText) {
  // No reservation, one below what is written, and 5 MiB, past 2 MiB.
  for (const std::size_t reserved : {std::size_t{0}, std::size_t{100}, std::size_t{5} << 20}) {
    CheatFileWriter writer;
    std::string expected;
    for (std::size_t i = 0; i < 2000; ++i) {
      // Reserving after 100 folders must keep the text already written.
      if (i == 100) writer.Reserve(reserved);
      // Lengths step by 37 modulo 7000, from 0 up to 6999: i = 190 gives 7030 % 7000 = 30.
      const std::string name(i * 37 % 7000, static_cast<char>('a' + i % 26));
      writer.Folder(name);
      expected.append("[").append(name).append("]\r\n");
    }
    EXPECT_EQ(writer.text(), expected) << reserved;
  }
}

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
  // Zero bytes, slash, backslash and bytes below 0x20 become '_'; the space 0x20, 0x7F and high
  // bytes stay; the id is eight lowercase hex digits.
  for (const Case& c : cases) {
    EXPECT_EQ(CheatFileName(c.code, c.id), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tarn2lumora
