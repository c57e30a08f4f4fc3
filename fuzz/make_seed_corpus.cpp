// Writes the seed corpus of the conversion fuzzer: small databases, laid out
// by the tests' builder, that reach every kind of item, the .bak rule and the
// ways a database can be damaged.
//
// Usage: make_seed_corpus FOLDER   (the folder must exist)
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/worked_example.h"

namespace {

using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::StoreU32Le;

struct Seed {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> WorkedExample() {
  return tarn2lumora::testing::WorkedExample().Build();
}

std::vector<Seed> Seeds() {
  std::vector<Seed> seeds;
  seeds.push_back({"worked_example", WorkedExample()});
  seeds.push_back({"no_games", DatabaseBuilder().Build()});
  seeds.push_back({"folders", DatabaseBuilder()
                                  .Game("FOLD", 1, "folders")
                                  .Folder("empty", 0)
                                  .Cheat("top", {1})
                                  .Folder("three", 3, "a note")
                                  .Cheat("a", {1}).Cheat("b", {2, 3})
                                  .Folder("alt", 2, "", 0x11)
                                  .Cheat("c", {4}).Cheat("d", {}).Cheat("e", {5})
                                  .Build()});
  seeds.push_back({"unknown_type", DatabaseBuilder()
                                       .Game("UNKN", 2, "unknown")
                                       .Cheat("before", {1})
                                       .RawItem(0x01000000, "odd")
                                       .Cheat("after", {2})
                                       .Game("NEXT", 3, "next").Cheat("x", {3})
                                       .Build()});
  seeds.push_back({"same_name_thrice", DatabaseBuilder()
                                           .Game("SAME", 1, "one")
                                           .Game("SAME", 1, "two")
                                           .Game("SAME", 1, "three")
                                           .Build()});
  seeds.push_back({"hostile_text",
                   DatabaseBuilder()
                       .Game(std::string("a/\n\0", 4), 0xFFFFFFFF, "line\nbreak\r[x]=")
                       .Folder("[Best] codes\n", 1)
                       .Cheat("a=b\n", {0xFF00AB01})
                       .Cheat("[top]=", {0x0A0D0A0D})
                       .Build()});
  seeds.push_back({"long_names", DatabaseBuilder()
                                     .Game("LONG", 4, std::string(255, 'n'))
                                     .Folder(std::string(300, 'f'), 1, std::string(256, 'o'))
                                     .Cheat(std::string(255, 'c'), {1, 2, 3, 4, 5, 6, 7, 8})
                                     .Build()});
  seeds.push_back({"huge_counts", DatabaseBuilder()
                                      .Game("HUGE", 5, "huge")
                                      .Folder("f", 0xFFFFFF)
                                      .Cheat("c", {1})
                                      .ItemCount(0xFFFFFFFF)
                                      .Build()});
  // A code count far past the data.
  std::vector<std::uint8_t> code_count = DatabaseBuilder()
                                             .Game("CODE", 6, "code count")
                                             .Cheat("c", {1})
                                             .Build();
  StoreU32Le(code_count, code_count.size() - 8, 0x40000000);
  seeds.push_back({"code_count_past_end", code_count});
  // A record position past the data, then one pointing into the index.
  std::vector<std::uint8_t> positions = DatabaseBuilder()
                                            .Game("FAR_", 7, "far")
                                            .Game("IDX_", 8, "index")
                                            .Game("OK__", 9, "ok").Cheat("c", {1})
                                            .Build();
  StoreU32Le(positions, 0x108, 0xFFFFFFF0);
  StoreU32Le(positions, 0x118, 0x100);
  seeds.push_back({"bad_positions", positions});
  // Cut in the middle of the last cheat: no zero entry is needed to stop.
  std::vector<std::uint8_t> cut = WorkedExample();
  cut.resize(cut.size() - 6);
  seeds.push_back({"truncated", cut});
  std::vector<std::uint8_t> flagged = WorkedExample();
  StoreU32Le(flagged, 0x10C, 1);
  seeds.push_back({"enciphered_flag", flagged});
  // Many entries sharing one record.
  DatabaseBuilder many;
  for (std::uint32_t i = 0; i < 64; ++i) {
    many.Game("MANY", i, "game " + std::to_string(i)).Cheat("c", {i});
  }
  std::vector<std::uint8_t> shared = many.Build();
  for (std::size_t entry = 0x110; entry < 0x100 + 64 * 16; entry += 16) {
    StoreU32Le(shared, entry + 8, tarn2lumora::testing::LoadU32Le(shared, 0x108));
  }
  seeds.push_back({"many_games", shared});
  // Games whose names cannot be read, one record past the data and one name
  // that no zero byte ends, under --game patterns: the fuzzer takes them
  // from the last byte, here "*" (0x64, 'd') and then NOZR's code beside
  // "?*?" (0x9d).
  for (const char last : {'\x64', '\x9d'}) {
    std::vector<std::uint8_t> unreadable = DatabaseBuilder()
                                               .Game("ZELD", 0x11, "Sword").Cheat("a", {1})
                                               .Game("BADP", 0x33, "past the end")
                                               .Game("ZELD", 0x44, "Sword II")
                                               .Game("NOZR", 0x55, "unended")
                                               .Build();
    StoreU32Le(unreadable, 0x118, 0xFFFFFFF0);
    StoreU32Le(unreadable, 0x138, static_cast<std::uint32_t>(unreadable.size()));
    for (const char c : std::string("Unended ") + last) {
      unreadable.push_back(static_cast<std::uint8_t>(c));
    }
    seeds.push_back({last == '\x64' ? "unreadable_names_star" : "unreadable_names_code",
                     unreadable});
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus FOLDER\n");
    return 2;
  }
  for (const Seed& seed : Seeds()) {
    const std::string path = std::string(argv[1]) + "/" + seed.name + ".dat";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()),
              static_cast<std::streamsize>(seed.bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "make_seed_corpus: cannot write '%s'\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
