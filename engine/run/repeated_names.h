// Games of one database that get the same cheat-file name: found once from
// the index, so that a run remembers only the names that repeat, not every
// name it wrote; and the games whose names a folder could take for one,
// which a run stores one after another in index order.
#ifndef TARN2LUMORA_ENGINE_RUN_REPEATED_NAMES_H_
#define TARN2LUMORA_ENGINE_RUN_REPEATED_NAMES_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/reader/byte_reader.h"
#include "engine/run/game_filter.h"

namespace tarn2lumora {

// What tells two games' file names apart: the code as it appears in the
// name (on Windows in one letter case) and the identifier. For a folder
// that `folds_case` elsewhere, the AlikeNameKey: a folder of another system
// may fold more than ASCII letters, and two names it might take for one are
// taken for one.
std::uint64_t NameKey(const std::array<std::uint8_t, 4>& code,
                      std::uint32_t id, bool folds_case = false);

// What tells two games' file names apart on a folder that ignores letter
// case, on any system: the code in the case this platform folds names to,
// then with ASCII letters in one case and every byte from 0x80 on taken as
// one (a folder may fold those too). Names with different keys are never
// one file; names with one key may be.
std::uint64_t AlikeNameKey(const std::array<std::uint8_t, 4>& code,
                           std::uint32_t id);

// What a run needs to know of the index before it starts.
struct IndexSurvey {
  // Whether the names were told apart as a folder that folds case does.
  bool folds_case = false;
  // The games that `filter` passes.
  std::uint64_t games = 0;
  // The keys that more than one of them has, sorted.
  std::vector<std::uint64_t> repeated;
  // The AlikeNameKeys that more than one of them has, sorted: a superset
  // of the repeated names.
  std::vector<std::uint64_t> alike;

  bool IsRepeated(std::uint64_t key) const;
  bool IsAlike(std::uint64_t alike_key) const;
};

// One pass over the index, with names told apart as a folder that
// `folds_case` or not does. Holds sixteen bytes a game while it runs.
IndexSurvey SurveyIndex(std::span<const std::uint8_t> data,
                        const ZeroIndex& zeros, const GameFilter& filter,
                        bool folds_case = false);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_REPEATED_NAMES_H_
