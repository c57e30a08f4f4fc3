/*
 * Tests ReadCheatFile, which parses the text of a cheat file into a PackedGame holding the game's
 * name, a four-byte code, a numeric id and a flat list of items, and appends any warnings to a
 * vector. A folder item carries the count of cheats that follow it, and a cheat item's value bytes
 * are reached through PackedGame::ValuesOf. Cases cover the worked example, the layouts the format
 * allows, what text editors add, and failures, whose messages give the file name as passed, a
 * line, usually a column, and what was expected. Byte-level cases put a zero byte at every place
 * in keys and cut a valid file at every length.
 */
#include "engine/lumora/cheat_file_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/worked_example.h"

namespace tarn2lumora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace std::string_literals;

// A minimal game information block giving name G, code ABCD and id 1; cases append it because the
// file must end with [GameInfo].
constexpr char kInfo[] = "[GameInfo]\nName=G\ngamecode=ABCD\ngameid=0x00000001\n";

// Narrows each int to a byte so expected values can be written as a plain list.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

// Copies an item's value bytes out of the game so gtest can compare and print them.
std::vector<std::uint8_t> ValuesOf(const PackedGame& game, std::size_t item) {
  const std::span<const std::uint8_t> values = game.ValuesOf(game.items[item]);
  return std::vector<std::uint8_t>(values.begin(), values.end());
}

TEST(CheatFileReaderTest, ReadsTheWorkedExample) {
  PackedGame game;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ReadCheatFile("x.cht", testing::kWorkedExampleText, &game, &warnings).ok());
  EXPECT_EQ(game.name, "Sample Game");
  EXPECT_EQ(game.code, (std::array<std::uint8_t, 4>{'A', 'B', 'C', 'D'}));
  EXPECT_EQ(game.id, 0x2a1fu);
  ASSERT_EQ(game.items.size(), 3u);
  // The folder's count of 1 covers only Max HP; the next section holds ON= alone and so is a
  // top-level cheat, not part of the folder.
  EXPECT_TRUE(game.items[0].folder);
  EXPECT_EQ(game.items[0].name, "Items");
  EXPECT_EQ(game.items[0].folder_count, 1u);
  EXPECT_FALSE(game.items[1].folder);
  // Written from 'Max=HP', whose '=' the writer replaced with a space, and reading keeps the
  // space.
  EXPECT_EQ(game.items[1].name, "Max HP");
  // The first four bytes are the code count, little-endian, here 2; each code is four bytes, so 4
  // + 2 × 4 = 12 bytes; the ffffffff that opens the value is not stored.
  EXPECT_EQ(ValuesOf(game, 1),
            Bytes({2, 0, 0, 0, 0x34, 0x12, 0, 2, 0xe7, 3, 0, 0}));
  EXPECT_FALSE(game.items[2].folder);
  // Written from '[Moon] jump': the brackets became spaces in the heading and stay spaces when
  // read.
  EXPECT_EQ(game.items[2].name, " Moon  jump");
  // Count 1 and one code of four zero bytes.
  EXPECT_EQ(ValuesOf(game, 2), Bytes({1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_THAT(warnings, IsEmpty());
}

// Files that read, and the items they give: F for a folder with its count,
// C for a cheat with its name, G for the game's code, id and name.
TEST(CheatFileReaderTest, ReadsWhatTheFormatAllows) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // A section whose only line is ON= becomes one top-level cheat named by its heading; any other
  // section is a folder counting its entries. Each value 'ffffffff,0,0,0,0;' holds only a zero
  // count word, hence size 4. Only the last [GameInfo] is game information; an earlier one is read
  // as an ordinary section, and a CR not followed by LF stays as a byte of a name.
  const Case cases[] = {
      {"only_the_game_information", kInfo, "G ABCD 1 G;"},
      {"lf_line_ends", std::string("[F]\na=ffffffff,0,0,0,0;\n") + kInfo,
       "F F 1;C a 4;G ABCD 1 G;"},
      {"blank_lines_anywhere",
       std::string("\r\n[F]\r\n\r\na=ffffffff,0,0,0,0;\r\n\n") + kInfo + "\n\n",
       "F F 1;C a 4;G ABCD 1 G;"},
      {"no_line_break_at_the_end",
       "[GameInfo]\nName=G\ngamecode=ABCD\ngameid=0x1", "G ABCD 1 G;"},
      {"uppercase_hex", std::string("[c]\nON=FFFFFFFF,1,0,0,0,AB,Cd,0,FF;\n") + kInfo,
       "C c 8;G ABCD 1 G;"},
      {"leading_zeros_in_a_byte", std::string("[c]\nON=ffffffff,01,0,000,0,0ff,0,0,0;\n") + kInfo,
       "C c 8;G ABCD 1 G;"},
      {"an_empty_folder", std::string("[F]\n[c]\nON=ffffffff,0,0,0,0;\n") + kInfo,
       "F F 0;C c 4;G ABCD 1 G;"},
      {"a_heading_with_an_equals_sign", std::string("[a=b]\nON=ffffffff,0,0,0,0;\n") + kInfo,
       "C a=b 4;G ABCD 1 G;"},
      {"a_key_in_brackets", std::string("[F]\n[k]=ffffffff,0,0,0,0;\n") + kInfo,
       "F F 1;C [k] 4;G ABCD 1 G;"},
      {"empty_names", std::string("[]\n=ffffffff,0,0,0,0;\n[GameInfo]\nName=\ngamecode=A\ngameid=0x0\n"),
       "F  1;C  4;G A 0 ;"},
      {"a_carriage_return_inside_a_name",
       std::string("[a\rb]\nON=ffffffff,0,0,0,0;\n[GameInfo]\nName=x\r\r\ngamecode=AB\ngameid=0xFFFFFFFF\r\n"),
       "C a\rb 4;G AB 4294967295 x\r;"},
      {"an_earlier_gameinfo_is_a_folder",
       std::string("[GameInfo]\nName=ffffffff,0,0,0,0;\n[GameInfo]\nON=ffffffff,0,0,0,0;\n") + kInfo,
       "F GameInfo 1;C Name 4;C GameInfo 4;G ABCD 1 G;"},
      {"game_information_in_any_order",
       "[GameInfo]\ngameid=0x2\ngamecode=AB\nName=n=[x]\n", "G AB 2 n=[x];"},
  };
  for (const Case& c : cases) {
    PackedGame game;
    std::vector<std::string> warnings;
    const Status status = ReadCheatFile("f.cht", c.text, &game, &warnings);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
    std::string items;
    for (const PackedItem& item : game.items) {
      // One entry per item: a folder shows its count, a cheat the size of its values.
      items += (item.folder ? "F " : "C ") + std::string(item.name) + " " +
               std::to_string(item.folder ? item.folder_count : item.values_size);
      items += ";";
    }
    // The code is padded with zero bytes, so it is shown up to its first zero: A,B,0,0 gives 'AB'.
    const std::string code(reinterpret_cast<const char*>(game.code.data()),
                           std::find(game.code.begin(), game.code.end(), 0) - game.code.begin());
    // The id is printed in decimal, so 0xFFFFFFFF appears as 4294967295.
    items += "G " + code + " " + std::to_string(game.id) + " " + std::string(game.name) + ";";
    EXPECT_EQ(items, c.expected) << c.name;
    EXPECT_THAT(warnings, IsEmpty()) << c.name;
  }
}

// What editors save reads as the file they were given: the worked example
// with a byte-order mark, blanks at line ends, and lines of blanks.
TEST(CheatFileReaderTest, ReadsWhatEditorsSave) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::string example = testing::kWorkedExampleText;
  // Each text is the worked example reshaped; the last inserts a line holding one tab after the
  // first nine bytes, the '[Items]' heading and its CR LF.
  const Case cases[] = {
      {"utf8_byte_order_mark", "\xEF\xBB\xBF" + example},
      {"blanks_after_a_heading",
       "[Items] \t\r\nMax HP=ffffffff,2,0,0,0,34,12,0,2,e7,3,0,0;\r\n[ Moon  jump]  \r\n"
       "ON=ffffffff,1,0,0,0,0,0,0,0;\r\n[GameInfo] \r\nName=Sample Game\r\n"
       "gamecode=ABCD\r\ngameid=0x00002a1f\r\n"},
      {"blanks_after_a_value",
       "[Items]\r\nMax HP=ffffffff,2,0,0,0,34,12,0,2,e7,3,0,0; \r\n[ Moon  jump]\r\n"
       "ON=ffffffff,1,0,0,0,0,0,0,0;\t \r\n[GameInfo]\r\nName=Sample Game\r\n"
       "gamecode=ABCD\r\ngameid=0x00002a1f\r\n"},
      {"lines_of_blanks", " \r\n" + example.substr(0, 9) + "\t\n" + example.substr(9) + "  \n"},
  };
  PackedGame expected;
  std::vector<std::string> warnings;
  // The plain example gives the items to compare against; warnings is shared by every read, so the
  // one check at the end covers them all.
  ASSERT_TRUE(ReadCheatFile("x.cht", example, &expected, &warnings).ok());
  for (const Case& c : cases) {
    PackedGame game;
    const Status status = ReadCheatFile("x.cht", c.text, &game, &warnings);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
    EXPECT_EQ(game.name, expected.name) << c.name;
    EXPECT_EQ(game.code, expected.code) << c.name;
    EXPECT_EQ(game.id, expected.id) << c.name;
    ASSERT_EQ(game.items.size(), expected.items.size()) << c.name;
    for (std::size_t i = 0; i < game.items.size(); ++i) {
      EXPECT_EQ(game.items[i].name, expected.items[i].name) << c.name;
      EXPECT_EQ(ValuesOf(game, i), ValuesOf(expected, i)) << c.name;
    }
  }
  EXPECT_THAT(warnings, IsEmpty());
}

// Blanks are tolerated only where no byte of a name or value stands: in
// keys and in the game information, every byte stays, for an exact round
// trip.
TEST(CheatFileReaderTest, BlanksInNamesAndGameInformationStay) {
  PackedGame game;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ReadCheatFile("f.cht",
                            "[ F \t]\n a\t=ffffffff,0,0,0,0;\n[GameInfo]\nName= G \t\n"
                            "gamecode=A B\ngameid=0x1\n",
                            &game, &warnings)
                  .ok());
  // Blanks around a heading's name are kept, tab included, though blanks after its ']' are
  // ignored.
  EXPECT_EQ(game.items[0].name, " F \t");
  EXPECT_EQ(game.items[1].name, " a\t");
  EXPECT_EQ(game.name, " G \t");
  // The space is a byte of the code, and the fourth byte is zero padding.
  EXPECT_EQ(game.code, (std::array<std::uint8_t, 4>{'A', ' ', 'B', 0}));
}

TEST(CheatFileReaderTest, ASectionWithOnAmongOtherLinesIsAFolderWithAWarning) {
  // The game's names view the text.
  const std::string text = std::string(
                               "[c]\nON=ffffffff,0,0,0,0;\n[Moon jump]\n"
                               "ON=ffffffff,0,0,0,0;\nb=ffffffff,0,0,0,0;\n") +
                           kInfo;
  PackedGame game;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ReadCheatFile("f.cht", text, &game, &warnings).ok());
  // Items in order: cheat c, folder 'Moon jump', then its cheats ON and b.
  ASSERT_EQ(game.items.size(), 4u);
  EXPECT_FALSE(game.items[0].folder);
  EXPECT_TRUE(game.items[1].folder);
  EXPECT_EQ(game.items[1].folder_count, 2u);
  EXPECT_EQ(game.items[2].name, "ON");
  // The warning gives only the line of the heading, 3, without a column.
  EXPECT_THAT(warnings,
              ElementsAre("f.cht:3: this section holds ON= among other lines, so it is "
                          "packed as a folder with a cheat named ON; a top-level cheat's "
                          "section holds its ON= line alone: was a line added to it?"));
}

// A fault on a byte that an editor does not show, or shows as another,
// names that byte; a file in UTF-16 is named so, with what to do.
TEST(CheatFileReaderTest, AFaultNamesTheByteThatCannotBeSeen) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // UTF-16 is reported at 1:1 whether found by a byte-order mark in either order or by zero bytes
  // between ASCII ones.
  const std::string kUtf16 =
      "f.cht:1:1: expected 8-bit text, found UTF-16 (what Notepad calls \"Unicode\"); "
      "save the file as UTF-8 or ANSI";
  const std::string kLoneCr =
      "expected a line feed (LF) after the carriage return (CR): the lines seem to end "
      "in a CR alone; save the file with CR LF or LF line ends";
  // Columns count bytes from 1: 'ON=ffffffff,1,0,0,0' is 19 bytes, so the no-break space starts at
  // 20, whether it is the two bytes C2 A0 or the single A0; '[Items]' is 7 bytes, so its lone CR
  // is at column 8.
  const Case cases[] = {
      {"utf16_little_endian", "\xFF\xFE[\0G\0]\0"s, kUtf16},
      {"utf16_big_endian", "\xFE\xFF\0[\0G\0]"s, kUtf16},
      {"utf16_without_a_mark", "[\0G\0]\0\r\0\n\0"s, kUtf16},
      {"lone_cr_line_ends", "[Items]\rMax HP=ffffffff,0,0,0,0;\r[GameInfo]\rName=G\r",
       "f.cht:1:8: " + kLoneCr},
      {"lone_cr_after_gameinfo", "[GameInfo]\rName=G\rgamecode=A\rgameid=0x1\r",
       "f.cht:1:11: " + kLoneCr},
      {"tab_after_a_comma", "[c]\nON=ffffffff,\t1,0,0,0;\n" + std::string(kInfo),
       "f.cht:2:13: expected a hexadecimal byte after ',', found a tab"},
      {"no_break_space_in_a_value", "[c]\nON=ffffffff,1,0,0,0\xC2\xA0;\n" + std::string(kInfo),
       "f.cht:2:20: expected ',' or ';', found a non-breaking space (C2 A0)"},
      {"latin1_no_break_space", "[c]\nON=ffffffff,1,0,0,0\xA0;\n" + std::string(kInfo),
       "f.cht:2:20: expected ',' or ';', found a non-breaking space (A0)"},
      {"second_byte_order_mark", "\xEF\xBB\xBF\xEF\xBB\xBF" + std::string(kInfo),
       "f.cht:1:1: expected a section heading '[name]' or an entry 'name=value', found a "
       "byte-order mark (EF BB BF)"},
      {"cr_after_a_semicolon", "[c]\nON=ffffffff,0,0,0,0;\r \n" + std::string(kInfo),
       "f.cht:2:21: expected the end of the line after ';', found a carriage return (CR) "
       "without a line feed after it"},
      {"escape_byte", "[c]\nON=ffffffff,\x1b;\n" + std::string(kInfo),
       "f.cht:2:13: expected a hexadecimal byte after ',', found the control byte 1B"},
  };
  for (const Case& c : cases) {
    PackedGame game;
    std::vector<std::string> warnings;
    const Status status = ReadCheatFile("f.cht", c.text, &game, &warnings);
    EXPECT_FALSE(status.ok()) << c.name;
    // The whole message must match, not a part of it.
    EXPECT_EQ(status.message(), c.expected) << c.name;
  }
}

TEST(CheatFileReaderTest, AShortGameCodeIsPaddedWithZeroBytes) {
  PackedGame game;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ReadCheatFile("f.cht", "[GameInfo]\nName=\ngamecode=X\ngameid=0x1\n",
                            &game, &warnings).ok());
  // One byte given, then three zero bytes of padding.
  EXPECT_EQ(game.code, (std::array<std::uint8_t, 4>{'X', 0, 0, 0}));
}

TEST(CheatFileReaderTest, EveryFaultNamesTheFileLineColumnAndWhatWasExpected) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // the whole message
  };
  // A valid value: count 1, then one four-byte code.
  const std::string kValue = "ffffffff,1,0,0,0,1,2,3,4;";
  // Worked columns: in 'a=ffffffff,2,0,0,0' the count word begins at byte 12; bytes 1,0,0,1 read
  // little-endian give 0x01000001, that is 16777217. A missing [GameInfo] is placed where the text
  // ends, 3:1 after a final line break or 1:4 after '[F]'; a repeated one at the first, 1:1; a
  // missing key at the heading. A long byte is shown by its first twelve characters and '...'.
  const Case cases[] = {
      {"count_word_too_high", "[F]\r\na=ffffffff,2,0,0,0,1,2,3,4;\r\n" + std::string(kInfo),
       "d/f.cht:2:12: expected a code count of 1 for the 4 code bytes that follow, found 2"},
      {"count_word_high_byte", "[c]\nON=ffffffff,1,0,0,1,1,2,3,4;\n" + std::string(kInfo),
       "d/f.cht:2:13: expected a code count of 1 for the 4 code bytes that follow, found 16777217"},
      {"code_bytes_not_in_fours", "[c]\nON=ffffffff,1,0,0,0,1,2,3;\n" + std::string(kInfo),
       "d/f.cht:2:26: expected the code bytes in fours, found 3"},
      {"no_count_word", "[c]\nON=ffffffff,1,0;\n" + std::string(kInfo),
       "d/f.cht:2:16: expected the four bytes of the code count word before ';'"},
      {"byte_over_ff", "[c]\nON=ffffffff,1,0,0,0,1,100,3,4;\n" + std::string(kInfo),
       "d/f.cht:2:23: expected a byte from 0 to ff, found '100'"},
      {"long_byte_is_shown_cut", "[c]\nON=ffffffff,1111111111111111111;\n" + std::string(kInfo),
       "d/f.cht:2:13: expected a byte from 0 to ff, found '111111111111...'"},
      {"missing_semicolon", "[c]\nON=ffffffff,1,0,0,0,1,2,3,4\n" + std::string(kInfo),
       "d/f.cht:2:28: expected ';' to end the value"},
      {"missing_byte_after_comma", "[c]\nON=ffffffff,1,,0,0;\n" + std::string(kInfo),
       "d/f.cht:2:15: expected a hexadecimal byte after ','"},
      {"not_a_hex_byte", "[c]\nON=ffffffff,1,g,0,0;\n" + std::string(kInfo),
       "d/f.cht:2:15: expected a hexadecimal byte after ','"},
      {"space_after_comma", "[c]\nON=ffffffff, 1,0,0,0;\n" + std::string(kInfo),
       "d/f.cht:2:13: expected a hexadecimal byte after ',', found a space"},
      {"something_after_semicolon", "[c]\nON=" + kValue + " x\n" + std::string(kInfo),
       "d/f.cht:2:30: expected the end of the line after ';'"},
      {"no_value_mark", "[c]\nON=fffffff,1,0,0,0;\n" + std::string(kInfo),
       "d/f.cht:2:4: expected the value to begin with 'ffffffff'"},
      {"junk_after_a_byte", "[c]\nON=ffffffff,1,0,0,0x;\n" + std::string(kInfo),
       "d/f.cht:2:20: expected ',' or ';'"},
      {"missing_gameinfo", "[F]\na=" + kValue + "\n",
       "d/f.cht:3:1: expected the game information block [GameInfo] as the last section"},
      {"missing_gameinfo_no_line_break", "[F]",
       "d/f.cht:1:4: expected the game information block [GameInfo] as the last section"},
      {"empty_file", "",
       "d/f.cht:1:1: expected the game information block [GameInfo] as the last section"},
      {"gameinfo_not_last", std::string(kInfo) + "[c]\nON=" + kValue + "\n",
       "d/f.cht:7:1: expected the game information block [GameInfo] as the last section"},
      {"repeated_gameinfo", std::string(kInfo) + kInfo,
       "d/f.cht:1:1: expected one [GameInfo], as the last section; another begins here"},
      {"repeated_key_in_gameinfo", "[GameInfo]\nName=a\nName=b\ngamecode=A\ngameid=0x1\n",
       "d/f.cht:3:1: expected one Name= in [GameInfo], found a second"},
      {"unknown_key_in_gameinfo", "[GameInfo]\nName=a\ngamecode=A\ngameid=0x1\nON=" + kValue + "\n",
       "d/f.cht:5:1: expected Name=, gamecode= or gameid= in [GameInfo]"},
      {"missing_gameid", "[GameInfo]\nName=a\ngamecode=A\n",
       "d/f.cht:1:1: expected gameid= in [GameInfo]"},
      {"empty_game_code", "[GameInfo]\nName=a\ngamecode=\ngameid=0x1\n",
       "d/f.cht:3:10: expected a game code of 1 to 4 bytes, none of them zero"},
      {"long_game_code", "[GameInfo]\nName=a\ngamecode=ABCDE\ngameid=0x1\n",
       "d/f.cht:3:10: expected a game code of 1 to 4 bytes, none of them zero"},
      {"zero_byte_in_game_code", "[GameInfo]\nName=a\ngamecode=A\0C\ngameid=0x1\n"s,
       "d/f.cht:3:11: expected a game code of 1 to 4 bytes, none of them zero"},
      {"id_without_0x", "[GameInfo]\nName=a\ngamecode=A\ngameid=00000001\n",
       "d/f.cht:4:8: expected the game identifier as 0x and 1 to 8 hexadecimal digits"},
      {"id_of_nine_digits", "[GameInfo]\nName=a\ngamecode=A\ngameid=0x123456789\n",
       "d/f.cht:4:18: expected the game identifier as 0x and 1 to 8 hexadecimal digits"},
      {"id_not_hex", "[GameInfo]\nName=a\ngamecode=A\ngameid=0x12z\n",
       "d/f.cht:4:12: expected the game identifier as 0x and 1 to 8 hexadecimal digits"},
      {"neither_heading_nor_entry", "[F]\nhello\n" + std::string(kInfo),
       "d/f.cht:2:1: expected a section heading '[name]' or an entry 'name=value'"},
      {"unclosed_heading", "[F\n" + std::string(kInfo),
       "d/f.cht:1:3: expected ']' to end the section heading"},
      {"entry_before_any_heading", "a=" + kValue + "\n" + std::string(kInfo),
       "d/f.cht:1:1: expected a section heading before the first entry"},
      {"zero_byte_in_a_name", "[a\0b]\nON=ffffffff,0,0,0,0;\n"s + kInfo,
       "d/f.cht:1:3: expected a name without zero bytes"},
      {"zero_byte_in_a_key", "[F]\nab\0=ffffffff,0,0,0,0;\n"s + kInfo,
       "d/f.cht:2:3: expected a name without zero bytes"},
  };
  for (const Case& c : cases) {
    PackedGame game;
    std::vector<std::string> warnings;
    // A path with a folder shows the file is named exactly as passed.
    const Status status = ReadCheatFile("d/f.cht", c.text, &game, &warnings);
    EXPECT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.message(), c.expected) << c.name;
  }
}

// A key's end is found many bytes at a time: a key of every length up to
// past two such steps is read whole, and a zero byte at each place in it
// is found at its column.
TEST(CheatFileReaderTest, KeysOfEveryLengthAreReadAndTheirZeroBytesFound) {
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string key(length, 'k');
    // Letters cycling a to z, so no byte of the key is special.
    for (std::size_t i = 0; i < length; ++i) key[i] = static_cast<char>('a' + i % 26);
    PackedGame game;
    std::vector<std::string> warnings;
    const std::string text = "[F]\n" + key + "=ffffffff,1,0,0,0,1,2,3,4;\n" + kInfo;
    const Status status = ReadCheatFile("f.cht", text, &game, &warnings);
    ASSERT_TRUE(status.ok()) << length << ": " << status.message();
    ASSERT_EQ(game.items.size(), 2u) << length;
    EXPECT_EQ(game.items[1].name, key) << length;
    EXPECT_EQ(ValuesOf(game, 1), Bytes({1, 0, 0, 0, 1, 2, 3, 4})) << length;
    for (std::size_t zero = 0; zero < length; ++zero) {
      std::string with_zero = text;
      // The key starts at byte 4, after '[F]' and its line feed, so a zero at key byte n is
      // reported at column n + 1.
      with_zero[4 + zero] = '\0';
      // The same game is reused; only the message is checked.
      const Status faulty = ReadCheatFile("f.cht", with_zero, &game, &warnings);
      EXPECT_EQ(faulty.message(), "f.cht:2:" + std::to_string(zero + 1) +
                                      ": expected a name without zero bytes")
          << length << " " << zero;
    }
  }
}

TEST(CheatFileReaderTest, ANameOverTheFormatsLimitIsReadWholeWithAWarning) {
  // 256 bytes, one past the format's 255, used for both a heading and a key.
  const std::string long_name(256, 'n');
  const std::string text = "[" + long_name + "]\n" + long_name +
                           "=ffffffff,0,0,0,0;\n[GameInfo]\nName=" +
                           std::string(255, 'g') + "\ngamecode=A\ngameid=0x1\n";
  PackedGame game;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ReadCheatFile("f.cht", text, &game, &warnings).ok());
  EXPECT_EQ(game.items[0].name, long_name);
  EXPECT_EQ(game.items[1].name, long_name);
  EXPECT_EQ(game.name.size(), 255u);
  EXPECT_THAT(warnings,
              ElementsAre("f.cht:1: a name of 256 bytes is longer than the 255 that "
                          "programs of the format hold; written whole",
                          HasSubstr("f.cht:2: a name of 256 bytes")));
}

// Every prefix of a good file either reads or fails with a message; none
// reads outside the text (the sanitizer build catches that).
TEST(CheatFileReaderTest, EveryTruncationFailsCleanlyOrReads) {
  const std::string text = testing::kWorkedExampleText;
  for (std::size_t size = 0; size < text.size(); ++size) {
    const std::string cut = text.substr(0, size);
    PackedGame game;
    std::vector<std::string> warnings;
    const Status status = ReadCheatFile("f.cht", cut, &game, &warnings);
    // Only cuts after a digit of the last line read: a CR without its LF
    // is text, and no hex digit.
    const bool in_last_line =
        size > text.rfind("gameid=0x") + 9 && cut.back() != '\r';
    // A read succeeds only once a digit of the id is kept; every shorter cut must fail.
    EXPECT_EQ(status.ok(), in_last_line) << size << ": " << status.message();
    if (!status.ok()) {
      // Every failure must still name the file.
      EXPECT_THAT(status.message(), HasSubstr("f.cht:")) << size;
    }
  }
}

}  // namespace
}  // namespace tarn2lumora
