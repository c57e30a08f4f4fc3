#include "engine/lumora/cheat_file_writer.h"

#include <algorithm>
#include <cstring>

#include "engine/game/text_block.h"
#include "engine/io/large_memory.h"
#include "engine/io/system_names.h"
#include "engine/lumora/keys.h"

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
    HexEntry& entry = table[static_cast<std::size_t>(value)];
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

// Where a name stands decides which of its bytes become spaces.
enum class NameKind {
  kHeading,  // "[" and "]"
  kKey,      // "="
  kValue,    // none
};

// How a name byte is written: 0 as it stands, 1 as a space, 2 as CR LF.
constexpr std::array<std::uint8_t, 256> MakeNameBytes(NameKind kind) {
  std::array<std::uint8_t, 256> table{};
  table['\n'] = 2;
  if (kind == NameKind::kHeading) table['['] = table[']'] = 1;
  if (kind == NameKind::kKey) table['='] = 1;
  return table;
}

template <NameKind kKind>
constexpr std::array<std::uint8_t, 256> kNameBytes = MakeNameBytes(kKind);

// The bytes of `block` that are not written as they stand.
template <NameKind kKind>
std::uint32_t SpecialBytes(const TextBlock& block) {
  std::uint32_t marks = block.Match('\n');
  if constexpr (kKind == NameKind::kHeading) {
    marks |= block.Match('[') | block.Match(']');
  } else if constexpr (kKind == NameKind::kKey) {
    marks |= block.Match('=');
  }
  return marks;
}

// Text from the database: every LF becomes CR LF, and the bytes the kind
// names become spaces. Names rarely hold any of those, so a block of bytes
// is checked and copied at once wherever the source has a block's worth of
// bytes to read from the place; a block may reach past the name's end.
template <NameKind kKind>
struct Name {
  std::string_view text;
  // The end of the bytes that may be read from text.data() on; null when
  // only the text itself may be read.
  const char* readable_end = nullptr;

  // A block is stored whole though fewer of its bytes may count.
  std::size_t MaxSize() const { return 2 * text.size() + TextBlock::kSize; }
  char* Put(char* out) const {
    const char* in = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      if (!HasBlock(in)) {
        out = PutByte(*in++, out);
        --left;
        continue;
      }
      const TextBlock block(in);
      const std::size_t counted = left < TextBlock::kSize ? left : TextBlock::kSize;
      std::uint32_t special = SpecialBytes<kKind>(block);
      if (counted < TextBlock::kSize) special &= (std::uint32_t{1} << counted) - 1;
      block.StoreTo(out);
      const std::size_t plain =
          special == 0 ? counted : static_cast<std::size_t>(std::countr_zero(special));
      in += plain;
      out += plain;
      left -= plain;
      if (plain < counted) {
        out = PutByte(*in++, out);
        --left;
      }
    }
    return out;
  }
  bool HasBlock(const char* in) const {
    return readable_end != nullptr &&
           static_cast<std::size_t>(readable_end - in) >= TextBlock::kSize;
  }
  static char* PutByte(char c, char* out) {
    switch (kNameBytes<kKind>[static_cast<std::uint8_t>(c)]) {
      case 0:
        *out++ = c;
        break;
      case 1:
        *out++ = ' ';
        break;
      default:
        *out++ = '\r';
        *out++ = '\n';
        break;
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

constexpr Literal kEquals{"="};
constexpr Literal kValueMarkText{kValueMark};
constexpr Literal kLineEndText{kLineEnd};
constexpr Literal kValuesEnd{";"};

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

const char* CheatFileWriter::ReadableEnd(std::string_view name) const {
  // Compared as numbers: `name` need not lie within the source at all.
  const auto begin = reinterpret_cast<std::uintptr_t>(source_.data());
  const auto end = begin + source_.size();
  const auto at = reinterpret_cast<std::uintptr_t>(name.data());
  if (at < begin || at > end || name.size() > end - at) return nullptr;
  return reinterpret_cast<const char*>(source_.data() + source_.size());
}

void CheatFileWriter::Reserve(std::size_t capacity) {
  if (capacity > capacity_) Grow(capacity - size_);
}

void CheatFileWriter::Grow(std::size_t extra) {
  std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
  while (capacity - size_ < extra) capacity *= 2;
  const std::align_val_t alignment{capacity >= kLargePage ? kLargePage : 64};
  std::unique_ptr<char[], FreeText> grown(
      static_cast<char*>(::operator new[](capacity, alignment)),
      FreeText{alignment});
  if (capacity >= kLargePage) ReadyLargeMemory(grown.get(), capacity);
  if (size_ != 0) std::memcpy(grown.get(), buffer_.get(), size_);
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

template <typename... Pieces>
void CheatFileWriter::Append(const Pieces&... pieces) {
  char* out = MakeRoom((pieces.MaxSize() + ...));
  ((out = pieces.Put(out)), ...);
  size_ = static_cast<std::size_t>(out - buffer_.get());
}

void CheatFileWriter::Folder(std::string_view name) {
  Append(Literal{"["}, Name<NameKind::kHeading>{name, ReadableEnd(name)}, Literal{"]"},
         kLineEndText);
}

void CheatFileWriter::Cheat(std::string_view name,
                            std::span<const std::uint8_t> values,
                            bool top_level) {
  if (top_level) {
    Append(Literal{"["}, Name<NameKind::kHeading>{name, ReadableEnd(name)}, Literal{"]"},
           kLineEndText, Literal{kTopLevelKey}, kEquals, kValueMarkText, Values{values},
           kValuesEnd, kLineEndText);
  } else {
    Append(Name<NameKind::kKey>{name, ReadableEnd(name)}, kEquals, kValueMarkText,
           Values{values}, kValuesEnd, kLineEndText);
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
  Append(Literal{"["}, Literal{kGameInfoSection}, Literal{"]"}, kLineEndText,
         Literal{kNameKey}, kEquals, Name<NameKind::kValue>{name, ReadableEnd(name)},
         kLineEndText, Literal{kCodeKey}, kEquals, Name<NameKind::kValue>{game_code},
         kLineEndText, Literal{kIdKey}, kEquals, Literal{kIdPrefix}, Hex32{id}, kLineEndText);
}

}  // namespace tarn2lumora
