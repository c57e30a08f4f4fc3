// Choosing games by pattern: a game's four-character code ("ZELD"), its
// code and identifier as in its file name ("ZELD_00000011"), or, when the
// pattern holds a wildcard ("*" any run of bytes, "?" one byte), its name,
// in any letter case.
#ifndef TARN2LUMORA_ENGINE_RUN_GAME_FILTER_H_
#define TARN2LUMORA_ENGINE_RUN_GAME_FILTER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
