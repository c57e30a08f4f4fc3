/*
 * Turns a conversion result into one summary line: a lead counting the games gone through, the
 * folder, a breakdown by how files were stored when there is one, and the skipped or warning
 * count. DescribeWrittenBeforeError gives the short note for a run that ended in an error.
 */
#include <string>

#include "tarn2lumora/conversion.h"
#include "tarn2lumora/games.h"

namespace tarn2lumora {
namespace {

// Count(1, "game", "games") gives "1 game"; Count(0, ...) gives "0 games".
std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* OneOrMany(std::uint64_t n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

}  // namespace

std::string DescribeRun(const ConversionResult& result,
                        const std::string& output_folder,
                        const std::string& update_hint) {
  const std::uint64_t written = result.games_written();
  // A run that found files unchanged wrote only some of its games: it
  // speaks of all it went through, and says which were which.
  const bool unchanged = result.unchanged != 0;
  const std::uint64_t games = written + result.unchanged;
  // Games of the run's choice that got no file: damaged beyond reading.
  const std::uint64_t skipped =
      result.ok() && result.games_total > games ? result.games_total - games : 0;
  std::string text;
  // A stop takes the lead first, whatever the totals.
  if (result.stopped()) {
    text = "stopped after " + Count(games, "game", "games") +
           (unchanged ? "" : " written");
  } else if (skipped != 0) {
    text = std::string(unchanged ? "" : "wrote ") + std::to_string(games) +
           " of " + Count(result.games_total, "game", "games");
  } else if (result.games_in_database > games) {
    // Games chosen one by one: of the database's games.
    text = std::string(unchanged ? "" : "wrote ") + WithThousands(games) +
           " of " + WithThousands(result.games_in_database) +
           (result.games_in_database == 1 ? " game" : " games");
  } else {
    text = std::string(unchanged ? "" : "wrote ") +
           Count(games, "game", "games");
  }
  text += std::string(unchanged ? " in '" : " into '") + output_folder + "'";

  // Baks written because the .cht existed, apart from repeats in the database: written_bak 5 with
  // repeated_bak 2 gives 3.
  const std::uint64_t bak_existed = result.written_bak - result.repeated_bak;
  std::string parts;
  const auto add = [&parts](const std::string& part) {
    parts += (parts.empty() ? ": " : ", ") + part;
  };
  // A run whose files all went in as new .cht files gets no breakdown.
  if (result.written_bak != 0 || result.replaced_cht != 0 || unchanged) {
    if (result.written_cht != 0) add(std::to_string(result.written_cht) + " as .cht");
    if (result.replaced_cht != 0) {
      add(std::to_string(result.replaced_cht) + " updated (the earlier " +
          OneOrMany(result.replaced_cht, "file is", "files are") +
          " now .cht.bak)");
    }
    if (bak_existed != 0) {
      std::string part = std::to_string(bak_existed) +
                         " as .cht.bak, because the .cht " +
                         OneOrMany(bak_existed, "file exists", "files exist");
      if (!update_hint.empty()) {
        part += " (" + update_hint + OneOrMany(bak_existed, " it)", " them)");
      }
      add(part);
    }
    if (result.repeated_bak != 0) {
      std::string part = std::to_string(result.repeated_bak) +
                         " as .cht.bak, repeated in the database";
      if (result.repeated_replaced != 0) {
        part += " (" + std::to_string(result.repeated_replaced) +
                " replaced a .bak of this run)";
      }
      add(part);
    }
    if (unchanged) add(std::to_string(result.unchanged) + " unchanged");
  }
  text += parts;

  // The skipped note takes the place of the warning count.
  if (skipped != 0) {
    text += " (" + std::to_string(skipped) + " skipped: damaged; see warnings)";
  } else {
    text += " (" + Count(result.warning_count, "warning", "warnings") + ")";
  }
  if (result.deciphered_in_temporary_file) {
    text += "; deciphered into a temporary file, since the database's folder "
            "cannot be written, and that file removed";
  }
  return text;
}

std::string DescribeWrittenBeforeError(const ConversionResult& result) {
  const std::uint64_t games = result.games_written();
  // Empty when nothing was written, so the caller can leave the note out.
  if (games == 0) return {};
  return std::to_string(games) + (games == 1 ? " game was" : " games were") + " written";
}

}  // namespace tarn2lumora
