// Stores each game's cheat file under the naming rules, and keeps the
// run's account of where each went.
//
//   name free                  -> NAME.cht
//   name taken                 -> NAME.cht.bak, replacing an earlier .bak
//   name taken, with replace   -> the earlier NAME.cht becomes NAME.cht.bak,
//                                 the new file NAME.cht
//   name written by an earlier game of this run
//                              -> NAME.cht.bak, with a warning when that
//                                 replaces a .bak of this run; with
//                                 replace, when the .bak holds the file
//                                 that was there before the run,
//                                 NAME.cht instead, with a warning
#ifndef TARN2LUMORA_ENGINE_RUN_GAME_STORER_H_
#define TARN2LUMORA_ENGINE_RUN_GAME_STORER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/conversion.h"
#include "engine/run/repeated_names.h"
#include "engine/run/warnings.h"
#include "engine/store/cheat_file_store.h"

namespace tarn2lumora {

// One game as the walk leaves it, its file within a batch's text.
struct FormattedGame {
  std::array<std::uint8_t, 4> code;
  std::uint32_t id;
  std::uint32_t item_count;
  std::string_view name;  // within the database
  std::string warning;    // empty when nothing was wrong
  bool has_file;          // false when its name could not be read
  std::size_t text_begin;
  std::size_t text_end;
};

class GameStorer {
 public:
  // `survey` and `warnings` must outlive the storer.
  GameStorer(CheatFileStore& store, RunObserver* observer, bool replace,
             const IndexSurvey& survey, WarningSink& warnings,
             ConversionResult* result)
      : store_(store),
        observer_(observer),
        replace_(replace),
        survey_(survey),
        warnings_(warnings),
        result_(result) {}

  // Stores `file`, the text of `game`. False when the store failed; then
  // result->error says why.
  bool Store(const FormattedGame& game, std::string_view file);

 private:
  // Where the games of a repeated name went in this run.
  struct Written {
    bool cht = false;
    bool bak = false;
    bool moved_aside = false;  // the .cht of before the run is the .bak
  };

  CheatFileStore& store_;
  RunObserver* observer_;
  bool replace_;
  const IndexSurvey& survey_;
  WarningSink& warnings_;
  ConversionResult* result_;
  std::unordered_map<std::uint64_t, Written> repeated_written_;
  GameSummary summary_;  // reused for every game told to the observer
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_GAME_STORER_H_
