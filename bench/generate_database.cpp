// Writes a realistic Tarn cheat database for the benchmarks: GAMES games of
// about 50 cheats each, grouped in folders as real databases are, with
// names of realistic length and 1 to 8 code words a cheat. The same
// arguments always give the same bytes (fixed seed, own random source).
//
// Usage: generate_database GAMES OUTPUT.dat [CHEATS]
// CHEATS, when given, is about how many cheats a game gets instead (a fifth
// more or less, at least one): small games make a database of a million
// games that a list can be timed on without gigabytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/xorshift.h"

namespace {

using tarn2lumora::testing::DatabaseBuilder;

// The seed of every generated database.
constexpr std::uint64_t kSeed = 0x7a726e32;

class Random : public tarn2lumora::testing::XorShift64Star {
 public:
  using XorShift64Star::XorShift64Star;
  // Uniform enough in [low, high].
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
    return low + static_cast<std::uint32_t>(Next() % (high - low + 1));
  }
  bool OneIn(std::uint32_t n) { return Next() % n == 0; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) { return items[Next() % N]; }
};

const char* const kTitleWords[] = {
    "Super", "Dragon", "Quest", "Legend", "Final", "Fantasy", "Star", "Ocean",
    "Tales", "of", "the", "Kingdom", "Hearts", "Metal", "Gear", "Solid", "Racing",
    "Evolution", "Soccer", "Pro", "Battle", "Arena", "Warriors", "Chronicles",
    "Shadow", "Hunter", "Monster", "Street", "Fighter", "Ninja", "Gaiden",
    "Winning", "Eleven", "Ridge", "Racer", "Tekken", "Saga", "Frontier", "Mystic"};
const char* const kSuffixes[] = {"", "", "", " 2", " 3", " II", " IV", " Zero",
                                 " Portable", " Deluxe", " (USA)", " (Japan)"};
const char* const kPrefixes[] = {"SLUS", "SLES", "SCUS", "ULUS", "ULES", "ULJM",
                                 "NPJH", "NPUH", "SLPM", "SCES"};
const char* const kFolders[] = {
    "Player Stats", "Infinite Items", "Money", "Experience", "Character Select",
    "Unlock Everything", "Weapons", "Abilities", "Party Member 1", "Party Member 2",
    "Battle Modifiers", "[Hold L] Modifiers", "Enemy Codes", "Misc"};
const char* const kCheatWords[] = {
    "Infinite", "Max", "Have", "Health", "HP", "MP", "Money", "Gil", "Ammo",
    "Lives", "Time", "Speed", "Level 99", "All Items", "Moon Jump", "No Damage",
    "Walk Through Walls", "One Hit Kill", "Always First Place", "Unlock",
    "Stage Select", "Costume", "x99", "(Press Select)", "[L+R]", "Attack=999"};
const char* const kNotes[] = {"", "", "", "", "Must be on", "Press L+R to activate",
                              "By an anonymous hacker", "Do not use with other codes"};

std::string Title(Random& random) {
  std::string title = random.Pick(kTitleWords);
  const std::uint32_t words = random.Between(1, 4);
  for (std::uint32_t i = 0; i < words; ++i) {
    title += ' ';
    title += random.Pick(kTitleWords);
  }
  return title + random.Pick(kSuffixes);
}

std::string CheatName(Random& random) {
  std::string name = random.Pick(kCheatWords);
  const std::uint32_t words = random.Between(0, 3);
  for (std::uint32_t i = 0; i < words; ++i) {
    name += ' ';
    name += random.Pick(kCheatWords);
  }
  return name;
}

std::vector<std::uint32_t> Code(Random& random) {
  std::vector<std::uint32_t> words(random.Between(1, 8));
  for (std::uint32_t& word : words) {
    // Address words in the console's memory, then a value word.
    word = random.OneIn(2) ? 0x20000000u | random.Between(0, 0x01FFFFFF)
                           : static_cast<std::uint32_t>(random.Next() >> 32);
  }
  return words;
}

// About `about` cheats: mostly in folders of 3 to 10, some at top level.
void AddCheats(Random& random, DatabaseBuilder& db, std::uint32_t about) {
  const std::uint32_t cheats =
      random.Between(std::max(1u, about - about / 5), about + about / 5);
  std::uint32_t added = 0;
  while (added < cheats) {
    if (random.OneIn(4)) {
      db.Cheat(CheatName(random), Code(random), random.Pick(kNotes));
      ++added;
      continue;
    }
    const std::uint32_t in_folder = random.Between(3, 10);
    db.Folder(random.Pick(kFolders), in_folder, random.Pick(kNotes));
    for (std::uint32_t i = 0; i < in_folder; ++i) {
      db.Cheat(CheatName(random), Code(random), random.Pick(kNotes));
    }
    added += in_folder;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 3 && argc != 4) || std::atoi(argv[1]) <= 0 ||
      (argc == 4 && std::atoi(argv[3]) <= 0)) {
    std::fprintf(stderr, "usage: generate_database GAMES OUTPUT.dat [CHEATS]\n");
    return 2;
  }
  const int games = std::atoi(argv[1]);
  const auto cheats = static_cast<std::uint32_t>(argc == 4 ? std::atoi(argv[3]) : 50);
  Random random(kSeed);
  DatabaseBuilder db;
  std::set<std::pair<std::string, std::uint32_t>> taken;
  for (int i = 0; i < games; ++i) {
    std::string code;
    std::uint32_t id;
    do {
      code = random.Pick(kPrefixes);
      id = static_cast<std::uint32_t>(random.Next() >> 32);
    } while (!taken.insert({code, id}).second);
    db.Game(code, id, Title(random));
    AddCheats(random, db, cheats);
  }
  const std::vector<std::uint8_t> bytes = db.Build();
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "generate_database: cannot write '%s'\n", argv[2]);
    return 1;
  }
  return 0;
}
