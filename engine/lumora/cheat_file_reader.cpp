#include "engine/lumora/cheat_file_reader.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/game/text_block.h"
#include "engine/lumora/keys.h"

namespace tarn2lumora {
namespace {

// What an editor may leave at a line's end: spaces and tabs.
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Digits shown of a number that is too large, so that a damaged line does
// not make a message of any length.
constexpr std::size_t kShownDigits = 12;

// The value of each byte as a hex digit of either case; 16 for the rest.
constexpr std::array<std::uint8_t, 256> MakeHexDigits() {
  std::array<std::uint8_t, 256> digits{};
  for (std::size_t c = 0; c < 256; ++c) {
    digits[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                       : 16;
  }
  return digits;
}
constexpr std::array<std::uint8_t, 256> kHexDigits = MakeHexDigits();

// Two bytes as one number, as they lie in memory: the index of kHexPairs.
constexpr std::size_t PairIndex(std::uint8_t first, std::uint8_t second) {
  return std::endian::native == std::endian::little
             ? std::size_t{first} | std::size_t{second} << 8
             : std::size_t{first} << 8 | std::size_t{second};
}

// What the two bytes after a value's ',' give: kTwoDigits | the byte for
// two hex digits, kOneDigit | the byte for a hex digit and another byte
// after it, zero for the rest.
constexpr std::uint16_t kOneDigit = 0x100;
constexpr std::uint16_t kTwoDigits = 0x200;
constexpr std::array<std::uint16_t, 65536> MakeHexPairs() {
  std::array<std::uint16_t, 65536> pairs{};
  for (std::size_t first = 0; first < 256; ++first) {
    const std::uint8_t high = kHexDigits[first];
    if (high > 15) continue;
    for (std::size_t second = 0; second < 256; ++second) {
      const std::uint8_t low = kHexDigits[second];
      pairs[PairIndex(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second))] =
          low > 15 ? static_cast<std::uint16_t>(kOneDigit | high)
                   : static_cast<std::uint16_t>(kTwoDigits | high << 4 | low);
    }
  }
  return pairs;
}
constexpr std::array<std::uint16_t, 65536> kHexPairs = MakeHexPairs();

// "ffffffff" in either case: its eight bytes as one number, each with the
// bit set that makes a capital a small letter.
constexpr std::uint64_t kCaseBits = 0x2020202020202020;
std::uint64_t Word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Of each of a word's bytes that is zero, its high bit; nothing else.
constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = kEveryByte * 0x7F;
  return ~(((word & kLow7) + kLow7) | word) & (kEveryByte * 0x80);
}

// The offset of the first byte marked in ZeroBytes' way.
std::size_t FirstMarked(std::uint64_t marks) {
  return static_cast<std::size_t>(std::endian::native == std::endian::little
                                      ? std::countr_zero(marks)
                                      : std::countl_zero(marks)) /
         8;
}

// Where an entry's key ends: the first '=', line feed or zero byte from `p`
// on, or `end`.
const char* KeyEnd(const char* p, const char* end) {
  // A block at a time: most keys end within the first.
  for (; end - p >= static_cast<std::ptrdiff_t>(TextBlock::kSize); p += TextBlock::kSize) {
    const TextBlock block(p);
    const std::uint32_t marks = block.Match('=') | block.Match('\n') | block.Match(0);
    if (marks != 0) return p + std::countr_zero(marks);
  }
  for (; end - p >= 8; p += 8) {
    const std::uint64_t word = Word(p);
    const std::uint64_t marks = ZeroBytes(word ^ (kEveryByte * '=')) |
                                ZeroBytes(word ^ (kEveryByte * '\n')) | ZeroBytes(word);
    if (marks != 0) return p + FirstMarked(marks);
  }
  while (p != end && *p != '=' && *p != '\n' && *p != '\0') ++p;
  return p;
}

// The code count word at the start of a cheat's values.
std::uint32_t CountWord(const std::uint8_t* word) {
  return std::uint32_t{word[0]} | std::uint32_t{word[1]} << 8 |
         std::uint32_t{word[2]} << 16 | std::uint32_t{word[3]} << 24;
}

// Reads a value in the form converted files hold, "ffffffff" then bytes of
// one or two hex digits after ',', then ';', into *out. Returns what follows
// the ';', or nullptr, with *out as it may be, when the value at `p` has
// another form, or a fault, both left to Reader::DecodeValues.
const char* ReadPlainValue(const char* p, const char* end, std::uint8_t** out) {
  const std::uint64_t mark = Word("ffffffff");
  if (end - p < 9 || (Word(p) | kCaseBits) != mark) return nullptr;
  p += 8;
  // The last place with room for a ',' and two characters after it.
  const char* const last = end - 3;
  std::uint8_t* to = *out;
  while (p <= last && *p == ',') {
    std::uint16_t pair;
    std::memcpy(&pair, p + 1, sizeof pair);
    const std::uint16_t read = kHexPairs[pair];
    *to++ = static_cast<std::uint8_t>(read);
    if (read & kTwoDigits) {
      p += 3;
    } else if (read & kOneDigit) {
      p += 2;
    } else {
      return nullptr;
    }
  }
  if (p == end || *p != ';') return nullptr;
  // The count word and the code bytes it counts.
  const auto size = static_cast<std::size_t>(to - *out);
  if (size < 4 || size % 4 != 0 || CountWord(*out) != size / 4 - 1) return nullptr;
  *out = to;
  return p + 1;
}

std::optional<unsigned> HexDigit(char c) {
  const std::uint8_t digit = kHexDigits[static_cast<std::uint8_t>(c)];
  if (digit > 15) return std::nullopt;
  return digit;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

using Line = CheatFileReader::Line;
using Lines = std::span<const Line>;

class Reader {
 public:
  Reader(std::string_view file_name, std::string_view text,
         std::vector<Line>* lines, std::vector<std::string>* warnings)
      : file_name_(file_name), text_(text), lines_(*lines), warnings_(warnings) {}

  Status Read(PackedGame* game);

 private:
  // The first pass: the headings and entries into lines_, and the values
  // that read into game->values.
  Status Split(PackedGame* game);
  // One line that the first pass does not take in its common form: the
  // one from `start` to the line feed at `break_at` (npos: to the text's
  // end). Reads its value, if it is a cheat's, at *out.
  Status SplitLine(std::size_t start, std::size_t break_at, std::size_t line,
                   std::uint8_t** out);
  Status ReadItems(const Line& heading, Lines entries, PackedGame* game);
  Status ReadGameInfo(const Line& heading, Lines entries, PackedGame* game);
  // Sets the cheat's place in game->values: where the first pass read the
  // entry's value, or, for a value that did not read, the fault.
  Status ReadValues(const Line& entry, PackedGame* game, PackedItem* cheat);
  // Reads `value`, which stands at `column` of `line`, into `out`, which has
  // room for value.size() / 2 bytes, and sets *size to the bytes read.
  Status DecodeValues(std::string_view value, std::size_t line,
                      std::size_t column, std::uint8_t* out, std::size_t* size);
  Status ReadId(std::string_view value, std::size_t line, std::uint32_t* id);
  Status CheckName(std::string_view name, std::size_t line, std::size_t column);

  // "FILE:LINE:COLUMN: what", and what stands there when it cannot be
  // seen.
  Status Fault(std::size_t line, std::size_t column,
               const std::string& what) const {
    return NamedFault(line, column, what + UnseenAt(line, column));
  }
  // For a `what` that names the byte itself.
  Status NamedFault(std::size_t line, std::size_t column,
                    const std::string& what) const {
    return Status::Error(std::string(file_name_) + ":" + std::to_string(line) +
                         ":" + std::to_string(column) + ": " + what);
  }
  std::string UnseenAt(std::size_t line, std::size_t column) const;

  std::string_view file_name_;
  std::string_view text_;
  std::vector<Line>& lines_;
  std::vector<std::string>* warnings_;
  // The start of PackedGame::values while the first pass fills it.
  std::uint8_t* values_start_ = nullptr;
  // Where the text ends, for what is missing at its end.
  std::size_t end_line_ = 1;
  std::size_t end_column_ = 1;
};

Status Reader::Split(PackedGame* game) {
  lines_.clear();
  // Room for every byte the values could hold, two characters each at the
  // least (",x"), filled through a pointer and cut to what came.
  auto& values = game->values;
  values.resize(text_.size() / 2 + 1);
  values_start_ = values.data();
  std::uint8_t* out = values_start_;
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  std::size_t line = 0;
  std::size_t at = 0;
  while (at < text_.size()) {
    ++line;
    const char* const start = begin + at;
    // The common form of an entry, "key=ffffffff,...;" and its line end,
    // in one look at each byte; any other line, and any fault, is left to
    // SplitLine. A line that ends right after a ';' is no heading.
    std::size_t break_at = std::string_view::npos;
    if (!lines_.empty()) {
      const char* const equals = KeyEnd(start, end);
      std::uint8_t* const values_begin = out;
      const char* after = nullptr;
      if (equals != end && *equals == '=') after = ReadPlainValue(equals + 1, end, &out);
      if (after != nullptr) {
        const char* next = nullptr;
        if (after == end) {
          next = end;
          end_line_ = line;
          end_column_ = static_cast<std::size_t>(end - start) + 1;
        } else if (*after == '\n' || (*after == '\r' && end - after >= 2 && after[1] == '\n')) {
          next = after + (*after == '\n' ? 1 : 2);
          end_line_ = line + 1;
          end_column_ = 1;
        }
        if (next != nullptr) {
          lines_.push_back({std::string_view(start, static_cast<std::size_t>(equals - start)),
                            std::string_view(equals + 1, static_cast<std::size_t>(after - equals - 1)),
                            line, static_cast<std::size_t>(values_begin - values_start_),
                            static_cast<std::size_t>(out - values_begin), false, true, true});
          at = static_cast<std::size_t>(next - begin);
          continue;
        }
      }
      out = values_begin;
      if (equals != end && *equals == '\n') break_at = static_cast<std::size_t>(equals - begin);
    }
    if (break_at == std::string_view::npos) break_at = text_.find('\n', at);
    if (Status s = SplitLine(at, break_at, line, &out); !s.ok()) return s;
    at = break_at == std::string_view::npos ? text_.size() : break_at + 1;
  }
  values.resize(static_cast<std::size_t>(out - values_start_));
  return Status::Ok();
}

Status Reader::SplitLine(std::size_t at, std::size_t break_at, std::size_t line,
                         std::uint8_t** out) {
  std::string_view content;
  if (break_at == std::string_view::npos) {
    content = text_.substr(at);
    end_line_ = line;
    end_column_ = content.size() + 1;
  } else {
    content = text_.substr(at, break_at - at);
    // CR LF ends the line; a CR elsewhere belongs to the text.
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    end_line_ = line + 1;
    end_column_ = 1;
  }
  // Blanks after a heading's ']' are an editor's, not the name's.
  const std::string_view trimmed = content.substr(0, content.find_last_not_of(kBlanks) + 1);
  if (trimmed.empty()) return Status::Ok();
  const std::size_t values_at = static_cast<std::size_t>(*out - values_start_);
  if (trimmed.front() == '[' && trimmed.size() >= 2 && trimmed.back() == ']') {
    lines_.push_back({trimmed.substr(1, trimmed.size() - 2), {}, line, values_at, 0,
                      true, false, false});
    return Status::Ok();
  }
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos || lines_.empty()) {
    // Lines that end in a lone CR run together as one.
    const std::size_t cr = content.find('\r');
    if (cr != std::string_view::npos) {
      return NamedFault(line, cr + 1,
                   "expected a line feed (LF) after the carriage return (CR): "
                   "the lines seem to end in a CR alone; save the file with "
                   "CR LF or LF line ends");
    }
  }
  if (equals == std::string_view::npos) {
    if (trimmed.front() == '[') {
      return Fault(line, trimmed.size() + 1,
                   "expected ']' to end the section heading");
    }
    return Fault(line, 1,
                 "expected a section heading '[name]' or an entry "
                 "'name=value'");
  }
  if (lines_.empty()) {
    return Fault(line, 1, "expected a section heading before the first entry");
  }
  Line& entry = lines_.emplace_back(Line{content.substr(0, equals), content.substr(equals + 1),
                                         line, values_at, 0, false, false, false});
  // A value that is not a cheat's is left as it is: one of the game
  // information, or a fault that the second pass reports in its turn.
  std::size_t size = 0;
  if (entry.value.size() >= kValueMark.size() &&
      EqualsIgnoringCase(entry.value.substr(0, kValueMark.size()), kValueMark) &&
      DecodeValues(entry.value, line, equals + 2, *out, &size).ok()) {
    entry.values_size = size;
    entry.values_read = true;
    *out += size;
  }
  return Status::Ok();
}

// The bytes that a fault may stand on and that an editor does not show,
// or shows as something else.
std::string Unseen(std::string_view rest) {
  struct Kind {
    std::string_view bytes;
    const char* name;
  };
  static constexpr Kind kKinds[] = {
      {"\t", "a tab"},
      {" ", "a space"},
      {"\r", "a carriage return (CR) without a line feed after it"},
      {"\xC2\xA0", "a non-breaking space (C2 A0)"},
      {kByteOrderMark, "a byte-order mark (EF BB BF)"},
      {"\xE2\x80\x8B", "a zero-width space (E2 80 8B)"},
      {"\xA0", "a non-breaking space (A0)"},
  };
  for (const Kind& kind : kKinds) {
    if (rest.substr(0, kind.bytes.size()) == kind.bytes) {
      return std::string(", found ") + kind.name;
    }
  }
  const auto c = static_cast<unsigned char>(rest.empty() ? 'x' : rest.front());
  if (c < 0x20 || c == 0x7F) {
    char text[40];
    std::snprintf(text, sizeof text, ", found the control byte %02X", c);
    return text;
  }
  return "";
}

std::string Reader::UnseenAt(std::size_t line, std::size_t column) const {
  std::size_t at = 0;
  for (std::size_t n = 1; n < line; ++n) {
    at = text_.find('\n', at);
    if (at == std::string_view::npos) return "";
    ++at;
  }
  const std::size_t end = std::min(text_.find('\n', at), text_.size());
  if (column - 1 >= end - at) return "";
  return Unseen(text_.substr(at + column - 1, end - at - (column - 1)));
}

Status Reader::CheckName(std::string_view name, std::size_t line,
                         std::size_t column) {
  const std::size_t zero = name.find('\0');
  if (zero != std::string_view::npos) {
    return NamedFault(line, column + zero, "expected a name without zero bytes");
  }
  if (name.size() > kMaxTextField) {
    warnings_->push_back(std::string(file_name_) + ":" + std::to_string(line) +
                         ": a name of " + std::to_string(name.size()) +
                         " bytes is longer than the 255 that programs of the "
                         "format hold; written whole");
  }
  return Status::Ok();
}

Status Reader::ReadValues(const Line& entry, PackedGame* game, PackedItem* cheat) {
  if (entry.values_read) {
    cheat->values_begin = entry.values_begin;
    cheat->values_size = entry.values_size;
    return Status::Ok();
  }
  auto& values = game->values;
  const std::size_t begin = values.size();
  values.resize(begin + entry.value.size() / 2);
  std::size_t size = 0;
  if (Status s = DecodeValues(entry.value, entry.number, entry.key.size() + 2,
                              values.data() + begin, &size);
      !s.ok()) {
    return s;
  }
  values.resize(begin + size);
  cheat->values_begin = begin;
  cheat->values_size = size;
  return Status::Ok();
}

Status Reader::DecodeValues(std::string_view value, std::size_t line,
                            std::size_t column, std::uint8_t* const first,
                            std::size_t* read) {
  if (value.size() < kValueMark.size() ||
      !EqualsIgnoringCase(value.substr(0, kValueMark.size()), kValueMark)) {
    return Fault(line, column, "expected the value to begin with 'ffffffff'");
  }
  std::uint8_t* out = first;
  const auto digit_at = [&value](std::size_t i) {
    return i < value.size() ? kHexDigits[static_cast<std::uint8_t>(value[i])] : 16u;
  };
  std::size_t at = kValueMark.size();
  for (;;) {
    if (at == value.size()) {
      return Fault(line, column + at, "expected ';' to end the value");
    }
    if (value[at] == ';') break;
    if (value[at] != ',') {
      return Fault(line, column + at, "expected ',' or ';'");
    }
    ++at;
    const std::size_t start = at;
    unsigned byte = digit_at(at);
    if (byte > 15) {
      return Fault(line, column + start, "expected a hexadecimal byte after ','");
    }
    ++at;
    if (const unsigned second = digit_at(at); second <= 15) {
      byte = byte * 16 + second;
      ++at;
      // Held just over ff, however many digits come.
      for (unsigned more; (more = digit_at(at)) <= 15; ++at) {
        byte = std::min(byte * 16 + more, 0x100u);
      }
    }
    if (byte > 0xff) {
      return Fault(line, column + start,
                   "expected a byte from 0 to ff, found '" +
                       std::string(value.substr(start, std::min(at - start, kShownDigits))) +
                       (at - start > kShownDigits ? "...'" : "'"));
    }
    *out++ = static_cast<std::uint8_t>(byte);
  }
  const std::size_t semicolon = at;
  if (const std::size_t after = value.find_first_not_of(kBlanks, semicolon + 1);
      after != std::string_view::npos) {
    return Fault(line, column + after, "expected the end of the line after ';'");
  }
  const std::size_t size = static_cast<std::size_t>(out - first);
  if (size < 4) {
    return Fault(line, column + semicolon,
                 "expected the four bytes of the code count word before ';'");
  }
  const std::size_t code_bytes = size - 4;
  if (code_bytes % 4 != 0) {
    return Fault(line, column + semicolon,
                 "expected the code bytes in fours, found " +
                     std::to_string(code_bytes));
  }
  const std::uint32_t count = CountWord(first);
  if (count != code_bytes / 4) {
    return Fault(line, column + kValueMark.size() + 1,
                 "expected a code count of " + std::to_string(code_bytes / 4) +
                     " for the " + std::to_string(code_bytes) +
                     " code bytes that follow, found " + std::to_string(count));
  }
  *read = size;
  return Status::Ok();
}

Status Reader::ReadItems(const Line& heading, Lines entries, PackedGame* game) {
  const bool top_level_cheat =
      entries.size() == 1 && entries.front().key == kTopLevelKey;
  if (Status s = CheckName(heading.key, heading.number, 2); !s.ok()) return s;
  const std::size_t added = top_level_cheat ? 1 : 1 + entries.size();
  if (added > kMaxItemCount - game->items.size()) {
    return Fault(heading.number, 1,
                 "expected at most 16777215 folders and cheats in a game");
  }
  if (top_level_cheat) {
    PackedItem& cheat = game->items.emplace_back();
    cheat.name = heading.key;
    return ReadValues(entries.front(), game, &cheat);
  }
  const bool holds_on = std::any_of(entries.begin(), entries.end(), [](const Line& entry) {
    return entry.key == kTopLevelKey;
  });
  if (holds_on) {
    warnings_->push_back(
        std::string(file_name_) + ":" + std::to_string(heading.number) +
        ": this section holds ON= among other lines, so it is packed as a folder "
        "with a cheat named ON; a top-level cheat's section holds its ON= line "
        "alone: was a line added to it?");
  }
  PackedItem& folder = game->items.emplace_back();
  folder.folder = true;
  folder.name = heading.key;
  folder.folder_count = static_cast<std::uint32_t>(entries.size());
  for (const Line& entry : entries) {
    if (!entry.key_without_zero || entry.key.size() > kMaxTextField) {
      if (Status s = CheckName(entry.key, entry.number, 1); !s.ok()) return s;
    }
    PackedItem& cheat = game->items.emplace_back();
    cheat.name = entry.key;
    if (entry.values_read) {
      cheat.values_begin = entry.values_begin;
      cheat.values_size = entry.values_size;
    } else if (Status s = ReadValues(entry, game, &cheat); !s.ok()) {
      return s;
    }
  }
  return Status::Ok();
}

Status Reader::ReadId(std::string_view value, std::size_t line,
                      std::uint32_t* id) {
  const std::size_t column = kIdKey.size() + 2;
  constexpr char kExpected[] =
      "expected the game identifier as 0x and 1 to 8 hexadecimal digits";
  if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) {
    return Fault(line, column, kExpected);
  }
  std::uint32_t result = 0;
  for (std::size_t at = 2; at < value.size(); ++at) {
    const std::optional<unsigned> digit = HexDigit(value[at]);
    if (!digit || at >= 2 + 8) return Fault(line, column + at, kExpected);
    result = result << 4 | *digit;
  }
  *id = result;
  return Status::Ok();
}

Status Reader::ReadGameInfo(const Line& heading, Lines entries, PackedGame* game) {
  bool seen_name = false;
  bool seen_code = false;
  bool seen_id = false;
  for (const Line& entry : entries) {
    bool* seen = nullptr;
    if (entry.key == kNameKey) {
      seen = &seen_name;
    } else if (entry.key == kCodeKey) {
      seen = &seen_code;
    } else if (entry.key == kIdKey) {
      seen = &seen_id;
    } else {
      return Fault(entry.number, 1,
                   "expected Name=, gamecode= or gameid= in [GameInfo]");
    }
    if (*seen) {
      return Fault(entry.number, 1,
                   "expected one " + std::string(entry.key) +
                       "= in [GameInfo], found a second");
    }
    *seen = true;
    const std::size_t column = entry.key.size() + 2;
    if (entry.key == kNameKey) {
      if (Status s = CheckName(entry.value, entry.number, column); !s.ok()) {
        return s;
      }
      game->name = entry.value;
    } else if (entry.key == kCodeKey) {
      const std::size_t zero = entry.value.find('\0');
      if (entry.value.empty() || entry.value.size() > 4 ||
          zero != std::string_view::npos) {
        return NamedFault(entry.number,
                     column + (zero == std::string_view::npos ? 0 : zero),
                     "expected a game code of 1 to 4 bytes, none of them zero");
      }
      game->code = {};
      for (std::size_t i = 0; i < entry.value.size() && i < game->code.size(); ++i) {
        game->code[i] = static_cast<std::uint8_t>(entry.value[i]);
      }
    } else if (Status s = ReadId(entry.value, entry.number, &game->id); !s.ok()) {
      return s;
    }
  }
  const char* missing = !seen_name ? "Name=" : !seen_code ? "gamecode=" : !seen_id ? "gameid=" : nullptr;
  if (missing != nullptr) {
    return Fault(heading.number, 1,
                 std::string("expected ") + missing + " in [GameInfo]");
  }
  return Status::Ok();
}

// A byte-order mark of UTF-16, or the zero byte that every ASCII character
// of UTF-16 text has beside it, where a cheat file opens with '['.
bool LooksLikeUtf16(std::string_view text) {
  const std::string_view start = text.substr(0, 2);
  return start == "\xFF\xFE" || start == "\xFE\xFF" ||
         (start.size() == 2 && (start[0] == '\0') != (start[1] == '\0'));
}

// The first entry of an earlier [GameInfo] tells a second game information
// block from a folder or a cheat that is named so.
bool IsGameInfoBlock(const Line& heading, Lines entries) {
  if (heading.key != kGameInfoSection || entries.empty()) return false;
  const Line& first = entries.front();
  const bool info_key =
      first.key == kNameKey || first.key == kCodeKey || first.key == kIdKey;
  return info_key && !(first.value.size() >= kValueMark.size() &&
                       EqualsIgnoringCase(first.value.substr(0, kValueMark.size()),
                                          kValueMark));
}

Status Reader::Read(PackedGame* game) {
  game->code = {};
  game->id = 0;
  game->name = {};
  game->items.clear();
  game->values.clear();
  if (LooksLikeUtf16(text_)) {
    return Fault(1, 1,
                 "expected 8-bit text, found UTF-16 (what Notepad calls "
                 "\"Unicode\"); save the file as UTF-8 or ANSI");
  }
  // Columns are counted after it, as an editor shows them.
  if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text_.remove_prefix(kByteOrderMark.size());
  }
  if (Status s = Split(game); !s.ok()) return s;
  std::size_t last = lines_.size();
  while (last > 0 && !lines_[last - 1].heading) --last;
  if (last == 0 || lines_[last - 1].key != kGameInfoSection) {
    return Fault(end_line_, end_column_,
                 "expected the game information block [GameInfo] as the last "
                 "section");
  }
  --last;
  // What the first pass read of the game information's values is none of
  // the cheats'.
  game->values.resize(lines_[last].values_begin);
  const Lines lines(lines_);
  for (std::size_t at = 0; at < last;) {
    std::size_t end = at + 1;
    while (!lines[end].heading) ++end;
    const Lines entries = lines.subspan(at + 1, end - at - 1);
    if (IsGameInfoBlock(lines[at], entries)) {
      return Fault(lines[at].number, 1,
                   "expected one [GameInfo], as the last section; another "
                   "begins here");
    }
    if (Status s = ReadItems(lines[at], entries, game); !s.ok()) return s;
    at = end;
  }
  return ReadGameInfo(lines[last], lines.subspan(last + 1), game);
}

}  // namespace

Status CheatFileReader::Read(std::string_view file_name, std::string_view text,
                             PackedGame* game, std::vector<std::string>* warnings) {
  return Reader(file_name, text, &lines_, warnings).Read(game);
}

Status ReadCheatFile(std::string_view file_name, std::string_view text,
                     PackedGame* game, std::vector<std::string>* warnings) {
  return CheatFileReader().Read(file_name, text, game, warnings);
}

}  // namespace tarn2lumora
