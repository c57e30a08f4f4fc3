/*
 * Tests FilePacking, which turns cheat files into database records. Each test writes cheat files
 * to a temporary folder and hands some of them to Found while the listing is still going. Then
 * Finish receives all files and the bounds of each input, and fills one PackedFile per file, in
 * order, with its fault, record and id. The expected record comes from RecordOf, which reads the
 * same text and lays it out with DatabaseWriter. packed_as_found reports how many files the second
 * thread packed before Finish.
 */
#include "engine/run/file_packer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/lumora/cheat_file_reader.h"
#include "engine/tarn/database_writer.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

using ::testing::HasSubstr;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// More than 256, so the i % 256 value in each cheat wraps, while names stay three digits wide,
// from G000 to G299.
constexpr std::size_t kFiles = 300;

// Writes a game whose name, code and identifier all come from i; for example, i = 5 gives
// gamecode=G005 and gameid=0x5. A faulty game has its text cut at "gameid=", so it has no
// identifier.
std::string GameText(std::size_t i, bool faulty) {
  char text[160];
  std::snprintf(text, sizeof text,
                "[Moon jump]\r\nON=ffffffff,1,0,0,0,%zx,0,0,20;\r\n"
                "[GameInfo]\r\nName=Game %zu\r\ngamecode=G%03zu\r\ngameid=0x%zx\r\n",
                i % 256, i, i, i);
  // A game with no identifier.
  return faulty ? std::string(text, std::string(text).rfind("gameid=")) : text;
}

// The record size comes from RecordSize before LayOutRecord fills the buffer; the name "x.cht"
// only stands beside the text.
std::vector<std::uint8_t> RecordOf(const std::string& text) {
  PackedGame game;
  std::vector<std::string> warnings;
  EXPECT_TRUE(ReadCheatFile("x.cht", text, &game, &warnings).ok());
  std::vector<std::uint8_t> record(DatabaseWriter::RecordSize(game));
  DatabaseWriter::LayOutRecord(game, record);
  return record;
}

// Files found while listing may be packed at once, in the order the
// listing finds them, by the second thread; whatever it took, every file
// comes out at its place in order, and without keep_going, the first
// faulty file in that order is the one that shows.
TEST(FilePackingTest, FilesPackedAsTheyAreFoundLandAtTheirPlaceInOrder) {
  // Listing order last first (299 down to 0), so files are found in the opposite order to their
  // places.
  std::vector<std::size_t> reversed(kFiles);
  for (std::size_t i = 0; i < kFiles; ++i) reversed[i] = kFiles - 1 - i;
  std::vector<std::size_t> every_third;
  // 0, 3, ..., 297: 100 of the 300 files.
  for (std::size_t i = 0; i < kFiles; i += 3) every_third.push_back(i);
  const struct {
    const char* name;
    std::vector<std::size_t> found;
    std::set<std::size_t> faulty;
    bool keep_going;
  } cases[] = {
      {"none found while listing", {}, {}, false},
      {"all found, last first", reversed, {}, false},
      {"some found", every_third, {}, false},
      {"a fault found first, after an earlier one", reversed, {40, 250}, false},
      {"a fault found last", reversed, {0}, false},
      {"faults kept going past", reversed, {3, 150, 299}, true},
      {"faults kept going past, some found", every_third, {1, 3, 200}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir temp;
    std::vector<InputFile> files;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < kFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "G%03zu.cht", i);
      texts.push_back(GameText(i, c.faulty.count(i) > 0));
      WriteFileBytes(temp.Join(name), {texts.back().begin(), texts.back().end()});
      files.push_back({temp.Join(name), true});
    }
    FilePacking packing(c.keep_going);
    // Every file here is found for input 0, in the order given by the case.
    for (const std::size_t i : c.found) packing.Found(0, files[i]);
    // The second thread is given the time to pack some of them.
    if (!c.found.empty() && std::thread::hardware_concurrency() > 1) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (packing.packed_as_found() == 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_GT(packing.packed_as_found(), 0u);
    }
    std::vector<PackedFile> packed;
    // {0, kFiles} bounds one input that holds every file.
    packing.Finish(files, {0, kFiles}, &packed);
    ASSERT_EQ(packed.size(), kFiles);
    const std::size_t first_fault = c.faulty.empty() ? kFiles : *c.faulty.begin();
    // Without keep_going, only places up to the first fault count. For example, faults {40, 250}
    // give looked_at 41, and places after 40 go unchecked. With no fault, every place is checked.
    const std::size_t looked_at = c.keep_going ? kFiles : std::min(first_fault + 1, kFiles);
    for (std::size_t i = 0; i < looked_at; ++i) {
      SCOPED_TRACE(files[i].path);
      if (c.faulty.count(i) > 0) {
        // A fault names its file's path followed by a colon.
        EXPECT_THAT(packed[i].fault.message(), HasSubstr(files[i].path + ":"));
        continue;
      }
      ASSERT_TRUE(packed[i].fault.ok()) << packed[i].fault.message();
      const std::vector<std::uint8_t> expected = RecordOf(texts[i]);
      EXPECT_TRUE(std::equal(packed[i].record.begin(), packed[i].record.end(),
                             expected.begin(), expected.end()));
      // GameText writes gameid as i, so the id must equal the place.
      EXPECT_EQ(packed[i].id, i);
    }
  }
}

// Two inputs may list the same folder: each finds its own files.
TEST(FilePackingTest, AFileFoundByTwoInputsIsPackedForEach) {
  ScopedTempDir temp;
  std::vector<InputFile> files;
  for (std::size_t i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "G%03zu.cht", i);
    const std::string text = GameText(i, false);
    WriteFileBytes(temp.Join(name), {text.begin(), text.end()});
    files.push_back({temp.Join(name), true});
  }
  const std::size_t per_input = files.size();
  // The same 40 paths are listed again as a second input, with bounds {0, 40, 80}. Found is called
  // with input 0 for the first 40 and input 1 for the rest, and every place still gets its own
  // record, with id i % 40.
  const std::vector<InputFile> again = files;
  files.insert(files.end(), again.begin(), again.end());
  FilePacking packing(false);
  for (std::size_t i = 0; i < files.size(); ++i) packing.Found(i / per_input, files[i]);
  std::vector<PackedFile> packed;
  packing.Finish(files, {0, per_input, files.size()}, &packed);
  for (std::size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(packed[i].fault.ok()) << i << ": " << packed[i].fault.message();
    EXPECT_EQ(packed[i].id, i % per_input);
    EXPECT_FALSE(packed[i].record.empty());
  }
}

}  // namespace
}  // namespace tarn2lumora
