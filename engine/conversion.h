// The conversion run: a Tarn cheat database in, one Lumora cheat file per
// game out.
//
// A run reads the database with one read, has it deciphered by the external
// program when its enciphered flag is set, walks the game index in memory and
// stores each game's cheat file with one write into the output folder. The
// run never throws and never prints; everything it has to say is in its
// result.
#ifndef TARN2LUMORA_ENGINE_CONVERSION_H_
#define TARN2LUMORA_ENGINE_CONVERSION_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/process.h"
#include "engine/status.h"

namespace tarn2lumora {

struct ConversionRequest {
  // The database file, used as it stands.
  std::string input_path;
  // The output folder text, used as it stands: the platform's separator is
  // always appended to it, even when it already ends with one.
  std::string output_folder;
  // The directory that was current when the tool started; the deciphering
  // program is looked for there first, then beside the tool's executable.
  std::string startup_dir;
  // When not empty, the deciphering program to run, used instead of the
  // look-up above.
  std::string decipher_program;
};

struct ConversionResult {
  // Number of cheat files written.
  int games_written = 0;
  // The paths of the files written, in the order they were written.
  std::vector<std::string> files_written;
  // Damaged data that was passed over; each names the game (code and
  // identifier) or the index position, and what was wrong.
  std::vector<std::string> warnings;
  // Ok unless the run ended early; then it names the file or program and
  // the reason. Files written before the error stay.
  Status error;

  bool ok() const { return error.ok(); }
};

// Runs a conversion. `launcher` starts the deciphering program when the
// database is enciphered.
ConversionResult RunConversion(const ConversionRequest& request,
                               ProcessLauncher& launcher);

struct GameSummary {
  std::array<std::uint8_t, 4> code;
  std::uint32_t id;
  std::uint32_t item_count;
  std::string name;
};

struct ListingResult {
  std::vector<GameSummary> games;
  std::vector<std::string> warnings;
  Status error;

  bool ok() const { return error.ok(); }
};

// Lists the games of the database at request.input_path without writing any
// cheat file. An enciphered database is deciphered as for a run (which
// leaves its ".out" beside it); the output folder is the deciphering
// program's working directory.
ListingResult ListGames(const ConversionRequest& request,
                        ProcessLauncher& launcher);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_CONVERSION_H_
