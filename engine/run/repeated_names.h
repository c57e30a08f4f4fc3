// Games of one database that get the same cheat-file name: found once from
// the index, so that a run remembers only the names that repeat, not every
// name it wrote; and the games whose names a folder could take for one,
// which a run stores one after another in index order.
//
// The survey reads the index only (and the games' names when a filter asks
// for them), in a few passes at the speed of memory, and holds a few MiB
// while it runs however many games there are and however they share names:
// a table of two bits a hash bucket finds the names that may repeat, and
// only those are then compared whole, as many at a pass as a fixed room
// holds, each name once however many games have it. What it keeps is the
// names that do repeat, once each.
#ifndef TARN2LUMORA_ENGINE_RUN_REPEATED_NAMES_H_
#define TARN2LUMORA_ENGINE_RUN_REPEATED_NAMES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/run/game_filter.h"
#include "engine/tarn/byte_reader.h"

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

// The survey of the games that `filter` passes, with names told apart as
// a folder that `folds_case` or not does. Reads the index a few
// times: once for its length, once for the hash buckets that two games
// share; when those are many, once more for the games among them that share
// a bucket of a second hash; then once for each 2^17 or so buckets left
// (16 million names that never repeat take 7 such passes, one name or a few
// one); again for the names alone when alike names repeat and some code
// has a small letter or a byte from 0x81 on. Holds at most 8 MiB while it
// runs, besides what it returns: 8 bytes for each name and each alike name
// that repeats.
IndexSurvey SurveyIndex(std::span<const std::uint8_t> data,
                        const ZeroIndex& zeros, const GameFilter& filter,
                        bool folds_case = false);

// How much the survey holds while it runs. Tests take less, to reach its
// many passes with few games.
struct SurveyRoom {
  // Mixed keys that one exact pass holds (8 bytes each), at least 16.
  std::size_t pass_keys = std::size_t{1} << 19;
  // At most 2^max_bucket_bits hash buckets, of two bits each while the
  // first pass runs and one bit after.
  int max_bucket_bits = 25;
  // Up to this many repeated alike names, the repeated names are looked
  // for among their games in one go.
  std::size_t few_alike = std::size_t{1} << 16;
};

IndexSurvey SurveyIndexWithin(std::span<const std::uint8_t> data,
                              const ZeroIndex& zeros, const GameFilter& filter,
                              const SurveyRoom& room, bool folds_case = false);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_REPEATED_NAMES_H_
