#include "engine/run/game_filter.h"

#include <cstdio>
#include <cstring>

namespace tarn2lumora {
namespace {

bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

GameFilter::GameFilter(std::vector<std::string> patterns)
    : patterns_(std::move(patterns)) {
  for (const std::string& pattern : patterns_) {
    if (HasWildcard(pattern)) needs_names_ = true;
  }
}

bool GameFilter::Matches(const std::array<std::uint8_t, 4>& code,
                         std::uint32_t id, std::string_view name) const {
  if (patterns_.empty()) return true;
  const std::string_view code_text(reinterpret_cast<const char*>(code.data()),
                                   code.size());
  char code_and_id[16];
  std::memcpy(code_and_id, code.data(), 4);
  std::snprintf(code_and_id + 4, sizeof code_and_id - 4, "_%08x",
                static_cast<unsigned>(id));
  for (const std::string& pattern : patterns_) {
    if (HasWildcard(pattern)) {
      if (MatchesWildcard(pattern, name)) return true;
    } else if (pattern == code_text ||
               pattern == std::string_view(code_and_id, 13)) {
      return true;
    }
  }
  return false;
}

bool GameFilter::Passes(std::span<const std::uint8_t> data,
                        const ZeroIndex& zeros, const IndexEntry& entry) const {
  if (patterns_.empty()) return true;
  std::string_view name;
  if (needs_names_) {
    ByteReader reader(data, entry.record_position, &zeros);
    name = reader.ReadZeroTerminated().value_or(std::string_view());
  }
  return Matches(entry.code, entry.id, name);
}

std::string GameFilter::Describe() const {
  std::string text;
  for (const std::string& pattern : patterns_) {
    if (!text.empty()) text += ", ";
    text += "'" + pattern + "'";
  }
  return text;
}

bool MatchesWildcard(std::string_view pattern, std::string_view text) {
  // Greedy with one point to go back to: the last "*" met, and where in the
  // text it was taken to end. Linear in practice, never worse than
  // pattern x text.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || Lower(pattern[p]) == Lower(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tarn2lumora
