#include "engine/writer/cheat_file.h"

#include <algorithm>
#include <cstring>

#include "engine/platform.h"

namespace tarn2lumora {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// ",x" or ",xx" for every byte value: the value list's one format.
struct HexEntry {
  char text[4];
  std::uint8_t length;
};

constexpr std::array<HexEntry, 256> MakeHexTable() {
  std::array<HexEntry, 256> table{};
  for (int value = 0; value < 256; ++value) {
    HexEntry& entry = table[value];
    entry.text[0] = ',';
    if (value < 16) {
      entry.text[1] = kHexDigits[value];
      entry.length = 2;
    } else {
      entry.text[1] = kHexDigits[value >> 4];
      entry.text[2] = kHexDigits[value & 15];
      entry.length = 3;
    }
  }
  return table;
}

constexpr std::array<HexEntry, 256> kHexTable = MakeHexTable();

// The pieces a cheat file is made of. Each knows the most it can write, so
// that the writer makes room in one place (Append) for a whole line.

// Text as it stands.
struct Literal {
  std::string_view text;
  std::size_t MaxSize() const { return text.size(); }
  char* Put(char* out) const {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
};

// Text from the database: every LF becomes CR LF, and each byte of
// `replaced` becomes a space.
struct Name {
  std::string_view text;
  std::string_view replaced = {};
  std::size_t MaxSize() const { return 2 * text.size(); }
  char* Put(char* out) const {
    for (char c : text) {
      if (c == '\n') {
        *out++ = '\r';
        *out++ = '\n';
      } else if (replaced.find(c) != std::string_view::npos) {
        *out++ = ' ';
      } else {
        *out++ = c;
      }
    }
    return out;
  }
};

// ",x" or ",xx" for each byte: the value list.
struct Values {
  std::span<const std::uint8_t> bytes;
  // The table entries are copied four bytes at a time.
  std::size_t MaxSize() const { return 3 * bytes.size() + 1; }
  char* Put(char* out) const {
    for (std::uint8_t value : bytes) {
      const HexEntry& entry = kHexTable[value];
      std::memcpy(out, entry.text, 4);
      out += entry.length;
    }
    return out;
  }
};

// Eight lowercase hex digits.
struct Hex32 {
  std::uint32_t value;
  std::size_t MaxSize() const { return 8; }
  char* Put(char* out) const {
    for (int shift = 28; shift >= 0; shift -= 4) {
      *out++ = kHexDigits[(value >> shift) & 15];
    }
    return out;
  }
};

constexpr Literal kValuesPrefix{"=ffffffff"};
constexpr Literal kValuesEnd{";\r\n"};

}  // namespace

std::string CheatFileName(const std::array<std::uint8_t, 4>& code,
                          std::uint32_t id) {
  std::string name;
  for (std::uint8_t c : code) {
    name += IsForbiddenInFileName(c) ? '_' : static_cast<char>(c);
  }
  char digits[8];
  Hex32{id}.Put(digits);
  name += '_';
  name.append(digits, 8);
  name += ".cht";
  return name;
}

char* CheatFileWriter::Reserve(std::size_t extra) {
  if (capacity_ - size_ < extra) {
    std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
    while (capacity - size_ < extra) capacity *= 2;
    auto grown = std::make_unique<char[]>(capacity);
    if (size_ != 0) std::memcpy(grown.get(), buffer_.get(), size_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
  }
  return buffer_.get() + size_;
}

template <typename... Pieces>
void CheatFileWriter::Append(const Pieces&... pieces) {
  char* out = Reserve((pieces.MaxSize() + ...));
  ((out = pieces.Put(out)), ...);
  size_ = static_cast<std::size_t>(out - buffer_.get());
}

void CheatFileWriter::Folder(std::string_view name) {
  Append(Literal{"["}, Name{name, "[]"}, Literal{"]\r\n"});
}

void CheatFileWriter::Cheat(std::string_view name,
                            std::span<const std::uint8_t> values,
                            bool top_level) {
  if (top_level) {
    Append(Literal{"["}, Name{name, "[]"}, Literal{"]\r\nON"}, kValuesPrefix,
           Values{values}, kValuesEnd);
  } else {
    Append(Name{name, "="}, kValuesPrefix, Values{values}, kValuesEnd);
  }
}

void CheatFileWriter::GameInfo(std::string_view name,
                               const std::array<std::uint8_t, 4>& code,
                               std::uint32_t id) {
  const char* code_text = reinterpret_cast<const char*>(code.data());
  const std::string_view game_code(
      code_text,
      static_cast<std::size_t>(std::find(code.begin(), code.end(), 0) -
                               code.begin()));
  Append(Literal{"[GameInfo]\r\nName="}, Name{name},
         Literal{"\r\ngamecode="}, Name{game_code},
         Literal{"\r\ngameid=0x"}, Hex32{id}, Literal{"\r\n"});
}

}  // namespace tarn2lumora
