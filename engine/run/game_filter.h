// Choosing games by pattern. A pattern chooses a game by its four-character
// code ("ZELD"), its code and identifier as in its file name
// ("ZELD_00000011") or its cheat file's name ("ZELD_00000011.cht"), each
// as it stands in the database or in its file-name form (a code byte that
// a file name cannot hold becomes "_"), or its whole name; with the
// wildcards "*" (any run of bytes) and "?" (one byte), its name. ASCII
// letters match in any case throughout.
#ifndef TARN2LUMORA_ENGINE_RUN_GAME_FILTER_H_
#define TARN2LUMORA_ENGINE_RUN_GAME_FILTER_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tarn/byte_reader.h"
#include "engine/tarn/database.h"

namespace tarn2lumora {

class GameFilter {
 public:
  // No patterns: every game matches. With `chosen_entries`, a game passes
  // only when the flag of its index entry (IndexEntry::number) is set as
  // well; the flags must outlive the filter.
  explicit GameFilter(std::vector<std::string> patterns = {},
                      const std::vector<bool>* chosen_entries = nullptr);

  // Every game passes.
  bool empty() const { return patterns_.empty() && chosen_ == nullptr; }
  // Games are chosen by their index entries.
  bool chooses_entries() const { return chosen_ != nullptr; }
  bool has_patterns() const { return !patterns_.empty(); }
  // True when a game with this code, identifier and name matches one of
  // the patterns. Time linear in the name's length for each pattern
  // (times the longest run of the pattern between two "*" over 64), and
  // none for a pattern longer than the name.
  bool Matches(const std::array<std::uint8_t, 4>& code, std::uint32_t id,
               std::string_view name) const;
  // True when the game of `entry` in `data` passes: every game when there
  // are no patterns and no chosen entries; otherwise a game whose entry is
  // chosen, when there are chosen entries, and that matches the patterns. The one rule that the conversion, its survey of the
  // index and the listing all follow, so that they take the same games.
  // A name that cannot be read (its record lies past the end of the data,
  // or no zero byte ends it) is matched as empty text: "*" passes such a
  // game, as no pattern does, and so does its code; the walk then warns of
  // it and gives it no file.
  // REQUIRES: `zeros` was built over `data`.
  bool Passes(std::span<const std::uint8_t> data, const ZeroIndex& zeros,
              const IndexEntry& entry) const;
  // The patterns, quoted and joined, for messages: "'ZELD', '*sword*'";
  // escaped as a listing shows a name, and a long one shortened.
  std::string Describe() const;

  // What to say when no game of `data` matches: the games nearest to the
  // patterns, best first, at most `most` of them, each as
  // "ZELD_00000011 (Zelda Sword)" (the name shortened when long, and
  // escaped as a listing shows it); empty when none is near.
  // REQUIRES: `zeros` was built over `data`.
  // Near: a few letters away from a code, a code and identifier, or a name,
  // or, for a pattern with wildcards, from a part of a name. A pattern of
  // more than 64 letters is near nothing, so that the search costs time
  // linear in the names, whatever the patterns.
  std::vector<std::string> Nearest(std::span<const std::uint8_t> data,
                                   const ZeroIndex& zeros,
                                   std::size_t most = 3) const;

  // A pattern without wildcards that is part of some games' names: what it
  // chooses as "*PATTERN*".
  struct PartOfNames {
    std::string pattern;
    std::string wider;  // "*PATTERN*"
    std::uint64_t games = 0;
    // The first `most` of those games, shown as by Nearest.
    std::vector<std::string> examples;
  };
  // For each pattern without wildcards that is part of names, those names;
  // patterns that are part of none are left out. Time linear in the names
  // for each pattern. REQUIRES: `zeros` was built over `data`.
  std::vector<PartOfNames> WhereNamesHoldThem(
      std::span<const std::uint8_t> data, const ZeroIndex& zeros,
      std::size_t most = 3) const;

 private:
  std::vector<std::string> patterns_;
  const std::vector<bool>* chosen_ = nullptr;
  // Of each pattern, learnt once.
  struct Facts {
    bool wildcard;
    std::size_t least_length;  // of a name it matches: its bytes but "*"
  };
  std::vector<Facts> facts_;
};

// `text` matches the wildcard `pattern` ("*" and "?"), ASCII letters in any
// case. Linear in the text's length: each run of the pattern between two
// "*" is looked for once, left to right, 64 of its bytes at a time.
bool MatchesWildcard(std::string_view pattern, std::string_view text);

// "no game of 'WHAT' matches PATTERNS", and, for a pattern without
// wildcards that is part of names, a few of those games and the pattern
// that chooses them ("'*knight*'"); else the nearest games when there are
// some (GameFilter::Nearest). REQUIRES: as for Nearest.
std::string NoGameMatchesMessage(const GameFilter& filter,
                                 std::span<const std::uint8_t> data,
                                 const ZeroIndex& zeros,
                                 const std::string& what);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_GAME_FILTER_H_
