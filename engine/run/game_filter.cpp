#include "engine/run/game_filter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/conversion.h"
#include "engine/writer/cheat_file.h"

namespace tarn2lumora {
namespace {

bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

unsigned char Lower(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32)
                                    : byte;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// `segment` (no "*"; "?" any byte) stands at `text`'s start.
bool SegmentAt(std::string_view segment, std::string_view text) {
  if (text.size() < segment.size()) return false;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '?' && Lower(segment[i]) != Lower(text[i])) return false;
  }
  return true;
}

// Where `segment` (no "*"; "?" any byte; not empty) first ends in `text`,
// one past its last byte; npos when nowhere. Shift-and over words of 64
// bits: bit i of the state says that the segment's first i + 1 bytes end
// at the current byte of the text.
std::size_t FindSegmentEnd(std::string_view segment, std::string_view text) {
  using Word = std::uint64_t;
  const std::size_t words = (segment.size() + 63) / 64;
  // masks[byte * words + w]: the bits of the segment's places that `byte`
  // fills. For the usual short segment without "?", the thread's own
  // table, all zero between calls: only the segment's bytes are set, and
  // cleared again on the way out, rather than the whole table each call
  // (a games list compares a million names a keystroke).
  thread_local std::array<Word, 256> clear_masks{};
  struct Clearer {
    std::array<Word, 256>* masks;
    std::string_view segment;
    ~Clearer() {
      if (masks == nullptr) return;
      for (const char c : segment) {
        const unsigned char lower = Lower(c);
        (*masks)[lower] = 0;
        if (lower >= 'a' && lower <= 'z') (*masks)[lower - 32] = 0;
      }
    }
  };
  const bool sparse =
      words == 1 && segment.find('?') == std::string_view::npos;
  const Clearer clearer{sparse ? &clear_masks : nullptr, segment};
  std::array<Word, 256> short_masks;
  if (!sparse && words == 1) short_masks.fill(0);
  std::array<Word, 1> short_state{};
  std::vector<Word> long_masks;
  std::vector<Word> long_state;
  if (words > 1) {
    long_masks.assign(256 * words, 0);
    long_state.assign(words, 0);
  }
  Word* const masks = words > 1    ? long_masks.data()
                      : sparse     ? clear_masks.data()
                                   : short_masks.data();
  Word* const state = words > 1 ? long_state.data() : short_state.data();
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const Word bit = Word{1} << (i % 64);
    const std::size_t word = i / 64;
    if (segment[i] == '?') {
      for (std::size_t byte = 0; byte < 256; ++byte) {
        masks[byte * words + word] |= bit;
      }
    } else {
      const unsigned char lower = Lower(segment[i]);
      masks[lower * words + word] |= bit;
      if (lower >= 'a' && lower <= 'z') {
        masks[static_cast<std::size_t>(lower - 32) * words + word] |= bit;
      }
    }
  }
  const std::size_t last = segment.size() - 1;
  const Word last_bit = Word{1} << (last % 64);
  for (std::size_t t = 0; t < text.size(); ++t) {
    const Word* mask = &masks[static_cast<unsigned char>(text[t]) * words];
    Word carry = 1;  // a match may begin at every byte
    for (std::size_t w = 0; w < words; ++w) {
      const Word next_carry = state[w] >> 63;
      state[w] = ((state[w] << 1) | carry) & mask[w];
      carry = next_carry;
    }
    if ((state[last / 64] & last_bit) != 0) return t + 1;
  }
  return std::string_view::npos;
}

// A pattern of at most 64 letters, ready to be compared with many texts
// in time linear in each text's length: Myers' bit-parallel edit distance,
// bit i of each word standing for the pattern's letter i. Insertions,
// deletions and changes of one byte count one each; ASCII letters match in
// any case.
class NearnessPattern {
 public:
  static constexpr std::size_t kLongest = 64;

  // REQUIRES: 0 < letters.size() <= kLongest.
  explicit NearnessPattern(std::string_view letters)
      : size_(letters.size()), last_bit_(Word{1} << (letters.size() - 1)) {
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const unsigned char lower = Lower(letters[i]);
      masks_[lower] |= Word{1} << i;
      if (lower >= 'a' && lower <= 'z') masks_[lower - 32] |= Word{1} << i;
    }
  }

  // The edit distance between the pattern and `text`, or, with `within`,
  // between the pattern and the nearest run of bytes in `text`.
  std::size_t Distance(std::string_view text, bool within) const {
    Word plus = ~Word{0};  // the column's steps down that add one
    Word minus = 0;        // and those that take one away
    std::size_t score = size_;
    std::size_t best = size_;
    for (const char c : text) {
      const Word eq = masks_[static_cast<unsigned char>(c)];
      const Word xv = eq | minus;
      const Word xh = (((eq & plus) + plus) ^ plus) | eq;
      Word ph = minus | ~(xh | plus);
      Word mh = plus & xh;
      if ((ph & last_bit_) != 0) {
        ++score;
      } else if ((mh & last_bit_) != 0) {
        --score;
      }
      // Along the top row the distance grows by one a byte, unless a match
      // may start anywhere.
      ph = (ph << 1) | (within ? 0 : 1);
      mh <<= 1;
      plus = mh | ~(xv | ph);
      minus = ph & xv;
      best = std::min(best, score);
    }
    return within ? best : score;
  }

 private:
  using Word = std::uint64_t;
  std::size_t size_;
  Word last_bit_;
  std::array<Word, 256> masks_{};
};

// The forms of a game's code that a pattern may name: as it stands and as
// in the file name, each alone and with "_" and the identifier.
struct CodeForms {
  CodeForms(const std::array<std::uint8_t, 4>& code, std::uint32_t id) {
    const std::string file_name = CheatFileName(code, id);  // "CODE_ID.cht"
    std::memcpy(raw, code.data(), 4);
    std::memcpy(raw + 4, file_name.data() + 4, 9);
    std::memcpy(safe, file_name.data(), 13);
  }
  std::string_view RawCode() const { return {raw, 4}; }
  std::string_view RawCodeAndId() const { return {raw, 13}; }
  std::string_view SafeCode() const { return {safe, 4}; }
  std::string_view SafeCodeAndId() const { return {safe, 13}; }

  bool NamedBy(std::string_view pattern) const {
    // The name of the game's cheat file, as a listing shows it.
    constexpr std::string_view kExtension = ".cht";
    if (pattern.size() == 13 + kExtension.size() &&
        EqualsIgnoringCase(pattern.substr(13), kExtension)) {
      pattern.remove_suffix(kExtension.size());
      return EqualsIgnoringCase(pattern, RawCodeAndId()) ||
             EqualsIgnoringCase(pattern, SafeCodeAndId());
    }
    return EqualsIgnoringCase(pattern, RawCode()) ||
           EqualsIgnoringCase(pattern, RawCodeAndId()) ||
           EqualsIgnoringCase(pattern, SafeCode()) ||
           EqualsIgnoringCase(pattern, SafeCodeAndId());
  }

  char raw[13];
  char safe[13];
};

// A name in a message: at most this many bytes of it.
constexpr std::size_t kShownName = 40;
// A pattern in a message: at most this many bytes of it.
constexpr std::size_t kShownPattern = 64;
// Names are compared for suggestions up to this many bytes.
constexpr std::size_t kComparedName = 128;

// A game in a message: "ZELD_00000011 (Zelda Sword)", the name as a
// listing shows it (it may hold anything), shortened when long.
std::string ShownGame(const CodeForms& forms, std::string_view name) {
  std::string text(forms.SafeCodeAndId());
  if (!name.empty()) {
    text += " (";
    text += EscapeControls(name.substr(0, kShownName));
    if (name.size() > kShownName) text += "...";
    text += ")";
  }
  return text;
}

}  // namespace

GameFilter::GameFilter(std::vector<std::string> patterns,
                       const std::vector<bool>* chosen_entries)
    : patterns_(std::move(patterns)), chosen_(chosen_entries) {
  for (const std::string& pattern : patterns_) {
    facts_.push_back({HasWildcard(pattern),
                      pattern.size() - static_cast<std::size_t>(std::count(
                                           pattern.begin(), pattern.end(), '*'))});
  }
}

bool GameFilter::Matches(const std::array<std::uint8_t, 4>& code,
                         std::uint32_t id, std::string_view name) const {
  if (patterns_.empty()) return true;
  // Worked out for the first pattern without wildcards: a name pattern
  // needs none of it.
  std::optional<CodeForms> code_forms;
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    const std::string& pattern = patterns_[i];
    // A name shorter than the pattern's letters is passed over at once,
    // so that a long pattern costs nothing for each game.
    if (facts_[i].wildcard) {
      if (name.size() >= facts_[i].least_length &&
          MatchesWildcard(pattern, name)) {
        return true;
      }
    } else {
      if (!code_forms) code_forms.emplace(code, id);
      if (code_forms->NamedBy(pattern) || EqualsIgnoringCase(pattern, name)) {
        return true;
      }
    }
  }
  return false;
}

bool GameFilter::Passes(std::span<const std::uint8_t> data,
                        const ZeroIndex& zeros, const IndexEntry& entry) const {
  if (chosen_ != nullptr &&
      (entry.number >= chosen_->size() || !(*chosen_)[entry.number])) {
    return false;
  }
  if (patterns_.empty()) return true;
  ByteReader reader(data, entry.record_position, &zeros);
  const std::string_view name =
      reader.ReadZeroTerminated().value_or(std::string_view());
  return Matches(entry.code, entry.id, name);
}

std::string GameFilter::Describe() const {
  std::string text;
  for (const std::string& pattern : patterns_) {
    if (!text.empty()) text += ", ";
    text += '\'';
    if (pattern.size() > kShownPattern) {
      text += EscapeControls(std::string_view(pattern).substr(0, kShownPattern));
      text += "...";
    } else {
      text += EscapeControls(pattern);
    }
    text += '\'';
  }
  return text;
}

std::vector<std::string> GameFilter::Nearest(std::span<const std::uint8_t> data,
                                             const ZeroIndex& zeros,
                                             std::size_t most) const {
  // Near: at most a third of a pattern's letters (one at least) away, and
  // at least one letter of it right. A pattern longer than NearnessPattern
  // holds is no mistyped name (names are compared up to kComparedName
  // bytes): it gets no suggestion, and so each game costs time linear in
  // its name, whatever the patterns' lengths.
  struct Compared {
    NearnessPattern pattern;
    std::size_t limit;
    bool within;
  };
  std::vector<Compared> compared_patterns;
  for (const std::string& pattern : patterns_) {
    std::string letters;
    for (const char c : pattern) {
      if (c != '*' && c != '?') letters += c;
      if (letters.size() > NearnessPattern::kLongest) break;
    }
    const std::size_t limit = std::max<std::size_t>(1, letters.size() / 3);
    if (letters.size() <= limit || letters.size() > NearnessPattern::kLongest) {
      continue;
    }
    compared_patterns.push_back(
        {NearnessPattern(letters), limit, HasWildcard(pattern)});
  }
  struct Candidate {
    std::size_t distance;
    std::string text;
  };
  std::vector<Candidate> nearest;
  if (compared_patterns.empty()) return {};
  IndexReader index(data);
  while (const auto entry = index.Next()) {
    ByteReader reader(data, entry->record_position, &zeros);
    std::string_view name =
        reader.ReadZeroTerminated().value_or(std::string_view());
    const std::string_view compared = name.substr(0, kComparedName);
    const CodeForms forms(entry->code, entry->id);
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const Compared& c : compared_patterns) {
      std::size_t distance = c.limit + 1;
      if (c.within) {
        distance = c.pattern.Distance(compared, true);
      } else {
        for (const std::string_view form :
             {forms.RawCode(), forms.RawCodeAndId(), forms.SafeCode(),
              forms.SafeCodeAndId(), compared}) {
          distance = std::min(distance, c.pattern.Distance(form, false));
        }
      }
      if (distance <= c.limit) best = std::min(best, distance);
    }
    if (best == std::numeric_limits<std::size_t>::max()) continue;
    const auto place = std::upper_bound(
        nearest.begin(), nearest.end(), best,
        [](std::size_t d, const Candidate& c) { return d < c.distance; });
    if (static_cast<std::size_t>(place - nearest.begin()) >= most) continue;
    nearest.insert(place, Candidate{best, ShownGame(forms, name)});
    if (nearest.size() > most) nearest.pop_back();
  }
  std::vector<std::string> texts;
  for (Candidate& candidate : nearest) texts.push_back(std::move(candidate.text));
  return texts;
}

std::vector<GameFilter::PartOfNames> GameFilter::WhereNamesHoldThem(
    std::span<const std::uint8_t> data, const ZeroIndex& zeros,
    std::size_t most) const {
  std::vector<PartOfNames> found;
  for (const std::string& pattern : patterns_) {
    if (pattern.empty() || HasWildcard(pattern)) continue;
    PartOfNames part;
    part.pattern = pattern;
    part.wider.reserve(pattern.size() + 2);
    part.wider.append(1, '*').append(pattern).append(1, '*');
    found.push_back(std::move(part));
  }
  if (found.empty()) return found;
  IndexReader index(data);
  while (const auto entry = index.Next()) {
    ByteReader reader(data, entry->record_position, &zeros);
    const std::string_view name =
        reader.ReadZeroTerminated().value_or(std::string_view());
    if (name.empty()) continue;
    for (PartOfNames& part : found) {
      if (part.pattern.size() > name.size() ||
          !MatchesWildcard(part.wider, name)) {
        continue;
      }
      ++part.games;
      if (part.examples.size() < most) {
        part.examples.push_back(
            ShownGame(CodeForms(entry->code, entry->id), name));
      }
    }
  }
  std::erase_if(found, [](const PartOfNames& part) { return part.games == 0; });
  return found;
}

bool MatchesWildcard(std::string_view pattern, std::string_view text) {
  // Split at the stars: the first run must stand at the start, the last at
  // the end, and the ones between anywhere in between, in order. Taking
  // each middle run where it first ends leaves the most room to the rest,
  // so one pass from left to right decides.
  const std::size_t first_star = pattern.find('*');
  if (first_star == std::string_view::npos) {
    return pattern.size() == text.size() && SegmentAt(pattern, text);
  }
  const std::string_view head = pattern.substr(0, first_star);
  const std::size_t last_star = pattern.rfind('*');
  const std::string_view tail = pattern.substr(last_star + 1);
  if (head.size() + tail.size() > text.size()) return false;
  if (!SegmentAt(head, text) ||
      !SegmentAt(tail, text.substr(text.size() - tail.size()))) {
    return false;
  }
  std::string_view rest =
      text.substr(head.size(), text.size() - head.size() - tail.size());
  std::string_view middle =
      pattern.substr(first_star + 1, last_star - first_star);
  while (!middle.empty()) {
    const std::size_t star = middle.find('*');
    const std::string_view segment = middle.substr(0, star);
    middle.remove_prefix(star + 1);
    if (segment.empty()) continue;
    const std::size_t end = FindSegmentEnd(segment, rest);
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end);
  }
  return true;
}

std::string NoGameMatchesMessage(const GameFilter& filter,
                                 std::span<const std::uint8_t> data,
                                 const ZeroIndex& zeros,
                                 const std::string& what) {
  std::string message =
      "no game of '" + what + "' matches " + filter.Describe();
  // A word that is part of names is most likely meant as one: the exact
  // rules stay, and the message shows the pattern that chooses them.
  const std::vector<GameFilter::PartOfNames> parts =
      filter.WhereNamesHoldThem(data, zeros);
  if (!parts.empty()) {
    for (const GameFilter::PartOfNames& part : parts) {
      message += "; '" + EscapeControls(part.pattern) + "' is part of " +
                 (part.games == 1 ? std::string("the name of 1 game")
                                  : "the names of " +
                                        std::to_string(part.games) + " games");
      for (std::size_t i = 0; i < part.examples.size(); ++i) {
        message += i == 0 ? ": " : ", ";
        message += part.examples[i];
      }
      if (part.games > part.examples.size()) message += ", ...";
      message += " (the pattern '" + EscapeControls(part.wider) +
                 "' chooses " + (part.games == 1 ? "it" : "them") + ")";
    }
    return message;
  }
  const std::vector<std::string> nearest = filter.Nearest(data, zeros);
  if (nearest.empty()) return message;
  message += "; the nearest: ";
  for (std::size_t i = 0; i < nearest.size(); ++i) {
    if (i != 0) message += ", ";
    message += nearest[i];
  }
  return message;
}

}  // namespace tarn2lumora
