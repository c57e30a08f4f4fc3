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
// name (and, where the file system ignores letter case, in one case) and
// the identifier.
std::uint64_t NameKey(const std::array<std::uint8_t, 4>& code,
                      std::uint32_t id);

// What tells two games' file names apart on a folder that ignores letter
// case, on any system: the code in the case this platform folds names to,
// then with ASCII letters in one case and every byte from 0x80 on taken as
// one (a folder may fold those too). Names with different keys are never
// one file; names with one key may be.
std::uint64_t AlikeNameKey(const std::array<std::uint8_t, 4>& code,
                           std::uint32_t id);

// What a run needs to know of the index before it starts.
struct IndexSurvey {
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

// One pass over the index. Holds sixteen bytes a game while it runs.
IndexSurvey SurveyIndex(std::span<const std::uint8_t> data,
                        const ZeroIndex& zeros, const GameFilter& filter);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_REPEATED_NAMES_H_
