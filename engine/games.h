// A database opened once, to see its games and convert some of them: the
// window's games list. The database is read with one read, and deciphered
// as a run deciphers it, once; its games are then listed, looked at and
// converted from the bytes in memory, however often.
//
//   std::unique_ptr<OpenedDatabase> db;
//   Status status = OpenedDatabase::Open(request, launcher, &db);
//   GameMatcher matcher("*sword*");
//   for (std::size_t i = 0; i < db->GameCount(); ++i)
//     if (matcher.Matches(db->Game(i).code, db->Game(i).id, db->Name(i))) ...
//   std::string text = db->CheatFile(0);       // as a run writes it
//   ConversionResult result = db->Convert(request, chosen, &observer);
//
// The games are listed as a listing lists them (ListGames): in index order,
// with its warnings, a game whose name cannot be read left out. Each game
// takes a few words; its name stays in the database's bytes.
#ifndef TARN2LUMORA_ENGINE_GAMES_H_
#define TARN2LUMORA_ENGINE_GAMES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion.h"
#include "engine/status.h"

namespace tarn2lumora {

class ProcessLauncher;

// One game of an opened database.
struct ListedGame {
  std::array<std::uint8_t, 4> code{};
  std::uint32_t id = 0;
  // Its items as the record counts them (folders and cheats), and the
  // cheats among them that its file holds.
  std::uint32_t item_count = 0;
  std::uint32_t cheat_count = 0;
  // Its place in the game index, 0 for the first entry.
  std::uint32_t entry = 0;
  // Where its name stands in the database's bytes, and its length.
  std::uint32_t name_offset = 0;
  std::uint32_t name_size = 0;
};

class OpenedDatabase {
 public:
  // Reads the database at request.input_path and, when its enciphered flag
  // is set, has it deciphered as RunConversion does (the deciphering
  // program runs in the current folder and leaves its ".out" beside the
  // database, or in a temporary file, removed once read, when the
  // database's folder cannot be written); then lists its games. Uses
  // input_path, startup_dir, decipher_program, warnings_kept and stop of
  // the request. On success sets `*opened`; otherwise leaves it and returns
  // the error a run would give (a stop is Status::IsStopped).
  static Status Open(const ConversionRequest& request,
                     ProcessLauncher& launcher,
                     std::unique_ptr<OpenedDatabase>* opened);

  ~OpenedDatabase();
  OpenedDatabase(const OpenedDatabase&) = delete;
  OpenedDatabase& operator=(const OpenedDatabase&) = delete;

  // The database's path as opened, and the file its bytes came from (its
  // deciphered copy for an enciphered one), for messages.
  const std::string& InputPath() const;
  const std::string& BytesPath() const;

  // The games listed, in index order.
  std::size_t GameCount() const;
  // REQUIRES: game < GameCount(), here and below.
  const ListedGame& Game(std::size_t game) const;
  // The game's name, byte for byte, valid while this object is.
  std::string_view Name(std::size_t game) const;
  // The game as a listing tells of it (its code and identifier as text).
  GameSummary Summary(std::size_t game) const;
  // The game's cheat file, byte for byte as a run writes it.
  std::string CheatFile(std::size_t game) const;

  // What opening and listing had to say: the first warnings_kept, and how
  // many there were.
  const std::vector<std::string>& Warnings() const;
  std::uint64_t WarningCount() const;

  // Converts the games for which `chosen` (one flag per listed game, in
  // their order) is true into request.output_folder, from the bytes in
  // memory, with the naming, the store, the replace rule and the promises of
  // RunConversion; request.input_path, startup_dir and decipher_program are
  // not used, and game_patterns narrow the chosen games further. With
  // every game chosen and no patterns this is the run of the whole
  // database, warnings and result alike; with fewer, the result's
  // games_in_database says how many games the database has. Choosing no
  // game, or flags of another count, is an error, and nothing is written.
  ConversionResult Convert(const ConversionRequest& request,
                           const std::vector<bool>& chosen,
                           RunObserver* observer = nullptr) const;

 private:
  struct Impl;
  explicit OpenedDatabase(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// What the filter box of a games list matches. A text without "*" and "?"
// matches a game whose code, identifier (as eight hex digits) or name holds
// it, ASCII letters in any case; a text with them matches as a --game
// pattern does (GameFilter: the name in any case, whole). An empty text, or
// one of blanks, matches every game. Blanks around the text do not count.
class GameMatcher {
 public:
  explicit GameMatcher(std::string_view text = {});
  ~GameMatcher();
  GameMatcher(GameMatcher&&) noexcept;
  GameMatcher& operator=(GameMatcher&&) noexcept;

  // Every game matches.
  bool empty() const;
  bool Matches(const std::array<std::uint8_t, 4>& code, std::uint32_t id,
               std::string_view name) const;
  // Every game this matcher matches, `earlier` matched too: the text
  // without wildcards holds earlier's text without wildcards (or earlier
  // matches every game). A list may then narrow the games `earlier` chose
  // instead of going through all of them.
  bool Narrows(const GameMatcher& earlier) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// `n` with its thousands separated by ",": "3,000", "1,000,000", "12".
std::string WithThousands(std::uint64_t n);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_GAMES_H_
