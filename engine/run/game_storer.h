// Stores each game's cheat file under the naming rules, and keeps the
// run's account of where each went.
//
//   name free                  -> NAME.cht
//   name taken                 -> NAME.cht.bak, replacing an earlier .bak
//   name taken, with replace   -> the earlier NAME.cht becomes NAME.cht.bak,
//                                 the new file NAME.cht
//   the files hold the game's file already
//                              -> nothing written: NAME.cht, with replace;
//                                 else NAME.cht.bak, or NAME.cht when no
//                                 .bak exists
//   name written by an earlier game of this run
//                              -> NAME.cht.bak, with a warning when that
//                                 replaces a .bak of this run; with
//                                 replace, when the .bak holds the file
//                                 that was there before the run,
//                                 NAME.cht instead, with a warning
//
// Storing a file and giving account of it are two steps: the first may run
// on any of the run's writer threads, the second runs on the thread that
// called the run, game by game in index order.
#ifndef TARN2LUMORA_ENGINE_RUN_GAME_STORER_H_
#define TARN2LUMORA_ENGINE_RUN_GAME_STORER_H_

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run/repeated_names.h"
#include "engine/run/warnings.h"
#include "engine/store/cheat_file_store.h"
#include "tarn2lumora/conversion.h"
#include "tarn2lumora/status.h"

namespace tarn2lumora {

// What became of a game's file.
struct StoredFile {
  enum class State : std::uint8_t { kNotStored, kStored, kFailed };
  State state = State::kNotStored;
  Placement placement = Placement::kCht;
  // The game's name was taken by an earlier game of this run, so the file
  // went to .bak.
  bool repeated_bak = false;
  // The files held the game's file already, and were left as they are;
  // `placement` says where it is (kCht or kBak).
  bool unchanged = false;
  // Set when the file replaced the file (".bak" or ".cht") that an earlier
  // game of the same name wrote in this run; worth a warning.
  const char* replaced_own = nullptr;
  // Why it failed.
  Status error;
};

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

  static constexpr std::uint32_t kNoTurn =
      std::numeric_limits<std::uint32_t>::max();
  // Among the batch's games whose names are alike (IndexSurvey::alike),
  // this one's place, counting from 0; kNoTurn for the others.
  std::uint32_t turn = kNoTurn;
  StoredFile stored;
};

// The files a run stored whole and told of, by placement; the fields of
// ConversionResult of the same names.
struct StoredCounts {
  std::uint64_t written_cht = 0;
  std::uint64_t written_bak = 0;
  std::uint64_t replaced_cht = 0;
  std::uint64_t repeated_bak = 0;
  std::uint64_t repeated_replaced = 0;
  std::uint64_t unchanged = 0;
};

class GameStorer {
 public:
  // `survey` and `warnings` must outlive the storer.
  GameStorer(CheatFileStore& store, RunObserver* observer, bool replace,
             const IndexSurvey& survey, WarningSink& warnings);

  // True when a folder might take the game's file name and another game's
  // for one, so that their files must be stored in index order.
  bool IsAlike(const FormattedGame& game) const;

  // Stores `file`, the text of `game`, and says what became of it. May be
  // called from several threads at once for games that are not alike; the
  // games that are alike must come one at a time, in index order. Throws
  // only std::bad_alloc.
  StoredFile Store(const FormattedGame& game, std::string_view file);

  // Gives account of a game stored whole: counts it, warns when it replaced
  // a file of this run, and tells the observer. Called in index order, on
  // the thread that called the run.
  void Report(const FormattedGame& game, const StoredFile& stored);

  // The games given account of so far. On the thread that called the run.
  const StoredCounts& counts() const { return counts_; }

 private:
  // Where the games of a repeated name went in this run: one byte.
  struct Written {
    bool cht : 1 = false;
    bool bak : 1 = false;
    bool moved_aside : 1 = false;  // the .cht of before the run is the .bak
  };

  CheatFileStore& store_;
  RunObserver* observer_;
  bool replace_;
  const IndexSurvey& survey_;
  WarningSink& warnings_;
  // One entry for every repeated name, at its place in survey_.repeated,
  // made before any file is stored, so that storing only ever changes an
  // entry.
  std::vector<Written> repeated_written_;
  GameSummary summary_;  // reused for every game told to the observer
  StoredCounts counts_;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_GAME_STORER_H_
