// Choosing games by pattern: a game's four-character code ("ZELD"), its
// code and identifier as in its file name ("ZELD_00000011"), or, when the
// pattern holds a wildcard ("*" any run of bytes, "?" one byte), its name,
// in any letter case.
#ifndef TARN2LUMORA_ENGINE_RUN_GAME_FILTER_H_
#define TARN2LUMORA_ENGINE_RUN_GAME_FILTER_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/byte_reader.h"
#include "engine/reader/database.h"

namespace tarn2lumora {

class GameFilter {
 public:
  // No patterns: every game matches.
  explicit GameFilter(std::vector<std::string> patterns = {});

  bool empty() const { return patterns_.empty(); }
  // True when a game with this code, identifier and name matches one of
  // the patterns.
  bool Matches(const std::array<std::uint8_t, 4>& code, std::uint32_t id,
               std::string_view name) const;
  // True when the game of `entry` in `data` passes: every game when there
  // are no patterns. The one rule that the conversion, its survey of the
  // index and the listing all follow, so that they take the same games.
  // The game's name is read only when a pattern looks at names. A name
  // that cannot be read (its record lies past the end of the data, or no
  // zero byte ends it) is matched as empty text: "*" passes such a game, as
  // no pattern does, and so does its code; the walk then warns of it and
  // gives it no file.
  // REQUIRES: `zeros` was built over `data`.
  bool Passes(std::span<const std::uint8_t> data, const ZeroIndex& zeros,
              const IndexEntry& entry) const;
  // True when some pattern looks at names, so the caller must read them.
  bool needs_names() const { return needs_names_; }
  // The patterns, quoted and joined, for messages: "'ZELD', '*sword*'".
  std::string Describe() const;

 private:
  std::vector<std::string> patterns_;
  bool needs_names_ = false;
};

// `text` matches the wildcard `pattern` ("*" and "?"), ASCII letters in any
// case.
bool MatchesWildcard(std::string_view pattern, std::string_view text);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_GAME_FILTER_H_
