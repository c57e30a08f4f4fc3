// Writes a Tarn database of GAMES games that all share one record: 16 bytes
// of index a game, so 16 million games make a 256 MB database. Their names:
//
//   one       every game has the same code and identifier (one cheat-file
//             name: the run writes a .cht and a .bak, and every later game
//             replaces the .bak)
//   distinct  one code, identifiers 0 to GAMES-1 (no name repeats)
//   pairs     one code, identifiers 0 to GAMES/2-1, twice over (every name
//             repeats once)
//
// Usage: generate_shared_database GAMES one|distinct|pairs OUTPUT.dat
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The one record: a name, its count word and reserved bytes, one folder of
// one cheat and one cheat at top level.
std::vector<std::uint8_t> Record() {
  std::vector<std::uint8_t> r;
  auto text = [&](const char* s) {
    r.insert(r.end(), s, s + std::strlen(s) + 1);
  };
  auto align = [&] { r.resize((r.size() + 3) & ~std::size_t{3}); };
  auto word = [&](std::uint32_t v) {
    r.resize(r.size() + 4);
    PutU32(r.data() + r.size() - 4, v);
  };
  text("Shared Game");
  align();
  word(3);             // items
  r.resize(r.size() + 32);  // reserved
  word(0x10000001u);   // folder of one cheat
  text("Items");
  text("");
  align();
  word(0);             // cheat
  text("Max HP");
  text("");
  align();
  word(2);
  word(0x02001234u);
  word(0x000003e7u);
  word(0);             // cheat
  text("Moon jump");
  text("");
  align();
  word(1);
  word(0);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::atoll(argv[1]) <= 0 ||
      (std::strcmp(argv[2], "one") != 0 &&
       std::strcmp(argv[2], "distinct") != 0 &&
       std::strcmp(argv[2], "pairs") != 0)) {
    std::fprintf(stderr,
                 "usage: generate_shared_database GAMES one|distinct|pairs "
                 "OUTPUT.dat\n");
    return 2;
  }
  const std::uint64_t games = std::strtoull(argv[1], nullptr, 10);
  const std::string names = argv[2];
  const std::uint64_t record_position = 0x100 + 16 * (games + 1);
  if (record_position > 0xFFFFFFFFu) {
    std::fprintf(stderr, "generate_shared_database: too many games\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "generate_shared_database: cannot write '%s'\n", argv[3]);
    return 1;
  }
  std::vector<std::uint8_t> chunk(0x100, 0);  // the header
  bool ok = std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
  chunk.assign(16 * 65536, 0);
  for (std::uint64_t done = 0; ok && done < games;) {
    const std::uint64_t now = std::min<std::uint64_t>(65536, games - done);
    for (std::uint64_t i = 0; i < now; ++i) {
      const std::uint64_t game = done + i;
      std::uint8_t* e = chunk.data() + 16 * i;
      std::memcpy(e, "SLUS", 4);
      std::uint32_t id = 0x2a1f;
      if (names == "distinct") id = static_cast<std::uint32_t>(game);
      if (names == "pairs") id = static_cast<std::uint32_t>(game % ((games + 1) / 2));
      PutU32(e + 4, id);
      PutU32(e + 8, static_cast<std::uint32_t>(record_position));
      PutU32(e + 12, 0);
    }
    ok = std::fwrite(chunk.data(), 1, 16 * now, out) == 16 * now;
    done += now;
  }
  const std::vector<std::uint8_t> end(16, 0);  // the index's end
  const std::vector<std::uint8_t> record = Record();
  ok = ok && std::fwrite(end.data(), 1, end.size(), out) == end.size() &&
       std::fwrite(record.data(), 1, record.size(), out) == record.size();
  if (std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "generate_shared_database: cannot write '%s'\n", argv[3]);
    return 1;
  }
  return 0;
}
