// Converting a database, packing its cheat files and converting again gives
// the same cheat files, for databases made by a table of generators: every
// database whose names and codes hold no line feed. Where a database is of
// the form a packed one takes (exact folder counts, empty notes, no bytes
// the converter replaces), packing gives back its very bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/lumora/cheat_file_reader.h"
#include "engine/run/pipeline.h"
#include "engine/store/cheat_file_store.h"
#include "engine/tarn/database_writer.h"
#include "tests/support/database_builder.h"
#include "tests/support/xorshift.h"

namespace tarn2lumora {
namespace {

using testing::DatabaseBuilder;
using Files = std::map<std::string, std::string>;

// Fixed seeds: the same databases on every platform.
class Random : public testing::XorShift64Star {
 public:
  using XorShift64Star::XorShift64Star;
  // Next() % n gives 0 to n - 1, so n must be above zero; for example, Below(3) == 0 picks about
  // one case in three.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

  // Any bytes but zero and the line feed.
  std::string Name(std::size_t max_size) {
    // The length runs from 0 to max_size inclusive, so Name(4) gives 0 to 4 bytes; the spaces are
    // only placeholders and each one is overwritten below.
    std::string name(Below(static_cast<std::uint32_t>(max_size + 1)), ' ');
    for (char& c : name) {
      do {
        // 1 + Below(255) gives 1 to 255, so zero is never drawn, and a line feed is drawn again
        // until it is not.
        c = static_cast<char>(1 + Below(255));
      } while (c == '\n');
    }
    return name;
  }
  std::vector<std::uint32_t> Code(std::uint32_t max_words) {
    // Gives 0 to max_words words; Code(6) can return an empty code.
    std::vector<std::uint32_t> words(Below(max_words + 1));
    for (std::uint32_t& word : words) {
      // Zero bytes often, as real codes have.
      word = Below(3) == 0 ? 0 : static_cast<std::uint32_t>(Next());
    }
    return words;
  }
};

// The names of the files stored, in the order they were.
class StoredNames : public RunObserver {
 public:
  // Records each stored path in the order the run stored it, so Convert can hand the second test
  // its index order.
  void FileStored(const GameSummary&, Placement, const std::string& path) override {
    names.push_back(path);
  }
  std::vector<std::string> names;
};

// Converts into memory with one writer and overlap turned off. EXPECT rather than ASSERT lets a
// failed conversion still return whatever files the store holds, so the comparison that follows
// reports the difference.
Files Convert(const std::vector<std::uint8_t>& database,
              std::vector<std::string>* order = nullptr) {
  MemoryStore store;
  StoredNames stored;
  PipelineOptions options;
  options.overlap = Overlap::kNever;
  options.writers = 1;
  const ConversionResult result = ConvertDatabase(database, store, &stored, options);
  EXPECT_TRUE(result.ok()) << result.error.message();
  // Only filled when the caller asks for it; the first test sorts the names itself.
  if (order != nullptr) *order = stored.names;
  return store.files();
}

// Packs the files in `order` with the header of `header`.
std::vector<std::uint8_t> Pack(const Files& files,
                               const std::vector<std::string>& order,
                               const std::vector<std::uint8_t>& header) {
  // The header is copied from the source database, so only the game records can differ. files.at
  // throws if a name in order has no file, and the reader's warnings are dropped.
  DatabaseWriter writer;
  writer.SetHeader(header);
  for (const std::string& name : order) {
    const std::string& text = files.at(name);
    PackedGame game;
    std::vector<std::string> warnings;
    const Status status = ReadCheatFile(name, text, &game, &warnings);
    EXPECT_TRUE(status.ok()) << status.message();
    writer.Add(game);
  }
  FileBytes database;
  EXPECT_TRUE(writer.Finish(&database).ok());
  return std::vector<std::uint8_t>(database.begin(), database.end());
}

struct Generator {
  const char* name;
  // Packing gives the database back byte for byte.
  bool canonical;
  std::function<std::vector<std::uint8_t>()> make;
};

// Makes 1 to 12 games with 0 to 11 items each. The item counter i advances once per folder and
// once per cheat, so a canonical folder's cheats count toward the game's items. In a non-canonical
// database, a folder's count, note and type are drawn with no regard to what follows it.
std::vector<std::uint8_t> Randomly(std::uint64_t seed, bool canonical) {
  Random random(seed);
  DatabaseBuilder db;
  const std::uint32_t games = 1 + random.Below(12);
  for (std::uint32_t g = 0; g < games; ++g) {
    // The game code is 0 to 4 bytes, and the empty draw is replaced.
    std::string code = random.Name(4);
    // A zero byte in the code ends it; a line feed would not come back.
    if (code.empty()) code = "Z";
    db.Game(code, static_cast<std::uint32_t>(random.Next()), random.Name(40));
    const std::uint32_t items = random.Below(12);
    for (std::uint32_t i = 0; i < items;) {
      std::string name = random.Name(30);
      // Canonical names lose the bracket and equals bytes, and the exact name "ON" becomes "On".
      if (canonical) {
        for (char& c : name) {
          if (c == '[' || c == ']' || c == '=') c = '_';
        }
        if (name == "ON") name = "On";
      }
      if (random.Below(3) == 0) {
        // In a canonical database a folder's count is what follows it.
        const std::uint32_t cheats =
            canonical ? std::min(random.Below(5), items - i - 1) : random.Below(6);
        // An empty heading becomes "F" in canonical mode; canonical folders always have an empty
        // note and type 0x10.
        db.Folder(canonical && name.empty() ? "F" : name, cheats,
                  canonical ? "" : random.Name(8),
                  canonical || random.Below(2) == 0 ? 0x10 : 0x11);
        ++i;
        if (canonical) {
          // Both k and i step together, so the outer loop skips the item slots these cheats used.
          for (std::uint32_t k = 0; k < cheats; ++k, ++i) {
            std::string key = random.Name(20);
            for (char& c : key) {
              if (c == '=') c = '_';
            }
            if (key == "ON") key = "On";
            db.Cheat(key, random.Code(6));
          }
        }
      } else {
        // A loose cheat; its note is empty only in canonical mode.
        db.Cheat(name, random.Code(6), canonical ? "" : random.Name(8));
        ++i;
      }
    }
  }
  return db.Build();
}

// Built once as a function-local static and shared by both tests; the canonical flag picks which
// ones the second test checks byte for byte.
const std::vector<Generator>& Generators() {
  static const std::vector<Generator> generators = {
      {"worked_example", false,
       [] {
         // "Max=HP" and "[Moon] jump" hold equals and bracket bytes, which is why this one is not
         // canonical.
         return DatabaseBuilder()
             .Game("ABCD", 0x2a1f, "Sample Game")
             .Folder("Items", 1)
             .Cheat("Max=HP", {0x02001234, 0x000003e7})
             .Cheat("[Moon] jump", {0})
             .Build();
       }},
      {"empty_games", true,
       [] {
         return DatabaseBuilder()
             .Game("EMP1", 1, "")
             .Game("EMP2", 2, "Nothing here")
             .Game("FULL", 3, "f")
             .Cheat("c", {1})
             .Game("EMP3", 0xffffffff, "last")
             .Build();
       }},
      {"repeated_games", false,
       [] {
         // Three of one name: .cht, then .cht.bak twice, the third kept.
         return DatabaseBuilder()
             .Game("SAME", 7, "first")
             .Cheat("a", {1})
             .Game("SAME", 7, "second")
             .Cheat("b", {2})
             .Game("OTHR", 8, "other")
             .Game("SAME", 7, "third")
             .Cheat("c", {3})
             .Build();
       }},
      {"folders_whose_counts_run_out", false,
       [] {
         // The counts here fall short of, match or overrun the cheats that follow, including a
         // count of 9 with one cheat before the database ends, so packing cannot restore the
         // bytes.
         return DatabaseBuilder()
             .Game("CNTS", 1, "counts")
             .Folder("three", 3)
             .Cheat("1", {1})
             .Cheat("2", {2})
             .Cheat("3", {3})
             .Cheat("top", {4})
             .Folder("cut short", 3)
             .Cheat("only", {5})
             .Folder("empty", 0)
             .Cheat("after empty", {6})
             .Folder("alt type", 2, "a note", 0x11)
             .Cheat("x", {7})
             .Cheat("y", {8})
             .Folder("one named ON", 1)
             .Cheat("ON", {10})
             .Folder("runs past the end", 9)
             .Cheat("last", {9})
             .Build();
       }},
      {"exact_folders", true,
       [] {
         // Every folder's count equals the cheats that follow it, including a count of 0 and a
         // folder named GameInfo with its own keys.
         return DatabaseBuilder()
             .Game("EXCT", 2, "exact")
             .Cheat("before", {1})
             .Folder("two", 2)
             .Cheat("a", {2})
             .Cheat("b", {3, 4})
             .Folder("none", 0)
             .Folder("GameInfo", 3)
             .Cheat("Name", {5})
             .Cheat("gamecode", {6})
             .Cheat("gameid", {7})
             .Cheat("GameInfo", {8})
             .Build();
       }},
      {"every_name_byte", false,
       [] {
         // Each byte but zero and the line feed, in game names, headings
         // and keys, so bracket and equals bytes too.
         std::string all;
         // Gives 254 bytes: 1 to 255 without the line feed.
         for (int c = 1; c < 256; ++c) {
           if (c != '\n') all += static_cast<char>(c);
         }
         DatabaseBuilder db;
         db.Game("BYTE", 0x100, all).Folder(all, 1).Cheat(all, {1}).Cheat(all, {2});
         // Steps through offsets 0, 16, ..., 240, giving 16 games, all under code "BYT2"; the last
         // piece holds 14 bytes.
         for (std::size_t at = 0; at < all.size(); at += 16) {
           db.Game("BYT2", static_cast<std::uint32_t>(at), all.substr(at, 16))
               .Cheat(all.substr(at, 16), {0})
               .Folder(all.substr(at, 16), 1)
               .Cheat(all.substr(at, 16), {0});
         }
         return db.Build();
       }},
      {"carriage_returns_at_ends", true,
       [] {
         return DatabaseBuilder()
             .Game("CR\r", 1, "\rgame\r")
             .Cheat("\r", {1})
             .Folder("\rfolder\r", 1)
             .Cheat("key\r", {2})
             .Build();
       }},
      {"zero_bytes_in_codes", true,
       [] {
         // Covers an empty code, all-zero words, zero bytes inside words and a code of 300 words.
         return DatabaseBuilder()
             .Game("ZERO", 0, "zeros")
             .Cheat("no code", {})
             .Cheat("zero words", {0, 0, 0})
             .Folder("f", 2)
             .Cheat("mixed", {0x00ff0000, 0x000000ff})
             .Cheat("long", std::vector<std::uint32_t>(300, 0x01000000))
             .Build();
       }},
      {"short_and_odd_game_codes", true,
       [] {
         // Codes of one to four bytes, including path separators and control and high bytes.
         return DatabaseBuilder()
             .Game("A", 1, "one byte")
             .Game("AB", 2, "two")
             .Game("ABC", 3, "three")
             .Game("a/b\\", 4, "separators in the code")
             .Game("\x01\x7f\xff ", 5, "control and high bytes")
             .Build();
       }},
      {"long_names", true,
       [] {
         return DatabaseBuilder()
             .Game("LONG", 1, std::string(255, 'g'))
             .Folder(std::string(300, 'f'), 1)
             .Cheat(std::string(1000, 'c'), {1})
             .Cheat(std::string(256, 't'), {2})
             .Build();
       }},
      {"unknown_item_type_ends_a_game", false,
       [] {
         // The raw item of type 0x01000000 stops reading the game, so "never read" gives no output
         // and the next game still converts.
         return DatabaseBuilder()
             .Game("UNKN", 1, "stops")
             .Cheat("kept", {1})
             .RawItem(0x01000000, "unknown")
             .Cheat("never read", {2})
             .Game("NEXT", 2, "next")
             .Cheat("n", {3})
             .Build();
       }},
      {"random_1", false, [] { return Randomly(1, false); }},
      {"random_2", false, [] { return Randomly(2, false); }},
      {"random_3", false, [] { return Randomly(3, false); }},
      {"random_canonical_1", true, [] { return Randomly(11, true); }},
      {"random_canonical_2", true, [] { return Randomly(12, true); }},
      {"random_canonical_3", true, [] { return Randomly(13, true); }},
  };
  return generators;
}

// Checks every generator, canonical or not; SCOPED_TRACE tags each failure with the generator's
// name.
TEST(RoundTripTest, ConvertingPackingAndConvertingAgainGivesTheSameFiles) {
  for (const Generator& generator : Generators()) {
    SCOPED_TRACE(generator.name);
    const std::vector<std::uint8_t> database = generator.make();
    const Files files = Convert(database);
    // An empty result would make the comparison below pass with nothing checked.
    ASSERT_FALSE(files.empty());
    // As a folder is packed: in name order, a .cht before its .cht.bak.
    std::vector<std::string> names;
    // Iterating the std::map yields the names in sorted order.
    for (const auto& entry : files) names.push_back(entry.first);
    // Converting the packed database must give back the same map, names and texts alike.
    EXPECT_EQ(Convert(Pack(files, names, database)), files);
  }
}

// Only canonical generators are expected to give back the exact bytes they were built from.
TEST(RoundTripTest, PackingACanonicalDatabasesFilesGivesItsBytes) {
  for (const Generator& generator : Generators()) {
    if (!generator.canonical) continue;
    SCOPED_TRACE(generator.name);
    const std::vector<std::uint8_t> database = generator.make();
    std::vector<std::string> index_order;
    // Here the packing order is the order the run stored the files, not the sorted order.
    const Files files = Convert(database, &index_order);
    // One stored path per file; a name stored twice would leave fewer files than paths.
    ASSERT_EQ(files.size(), index_order.size());
    // The builder starts each record on a multiple of 4, as the writer does.
    EXPECT_EQ(Pack(files, index_order, database), database);
  }
}

}  // namespace
}  // namespace tarn2lumora
