/*
 * Formats Lumora cheat files as text in one growing char buffer. Each of Folder, Cheat and
 * GameInfo first asks Reserve for room for its worst case, writes through the unchecked Put
 * helpers and hands the end pointer to Commit. Line feeds in names become CR LF, and the
 * characters that would end a name's section or key become spaces. CheatFileName builds a file
 * name from the four-byte game code and the identifier in hex.
 */
#include "engine/cheat_file.h"

#include <algorithm>
#include <cstring>

namespace tarn2lumora {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// ",x" or ",xx" for every byte value: the value list's one format.
struct HexEntry {
  // Four bytes, so that PutValues can always copy a fixed four; the bytes past `length` are zero
  // from the table's value initialisation.
  char text[4];
  std::uint8_t length;
};

constexpr std::array<HexEntry, 256> MakeHexTable() {
  std::array<HexEntry, 256> table{};
  for (int value = 0; value < 256; ++value) {
    HexEntry& entry = table[value];
    entry.text[0] = ',';
    // No leading zero: 10 gives ",a" (length 2), 0xa7 gives ",a7" (length 3).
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

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Copies `name`, turning each LF into CR LF and each of `a` and `b` into a
// space. Writes at most 2 * name.size() bytes.
char* PutName(char* out, std::string_view name, char a, char b) {
  for (char c : name) {
    if (c == '\n') {
      *out++ = '\r';
      *out++ = '\n';
    } else {
      *out++ = (c == a || c == b) ? ' ' : c;
    }
  }
  return out;
}

// No replacement but the line break.
char* PutText(char* out, std::string_view text) {
  return PutName(out, text, '\n', '\n');
}

// Writes at most 3 * values.size() + 1 bytes.
char* PutValues(char* out, std::span<const std::uint8_t> values) {
  for (std::uint8_t value : values) {
    const HexEntry& entry = kHexTable[value];
    // The last entry can write one byte past its length, which is the +1 in the bound above; that
    // byte is overwritten by what follows.
    std::memcpy(out, entry.text, 4);
    out += entry.length;
  }
  return out;
}

char* PutHex32(char* out, std::uint32_t value) {
  // Always eight lowercase digits, most significant first, with no terminator: 0x2a1f gives
  // "00002a1f".
  for (int shift = 28; shift >= 0; shift -= 4) {
    *out++ = kHexDigits[(value >> shift) & 15];
  }
  return out;
}

bool IsForbiddenInFileName(std::uint8_t c) {
  // Bytes from 0x80 up pass unchanged; a zero byte in the code becomes '_' like any other control
  // byte.
  if (c < 0x20 || c == '/' || c == '\\') return true;
#ifdef _WIN32
  if (std::strchr("<>:\"|?*", c) != nullptr) return true;
#endif
  return false;
}

constexpr std::string_view kValuesPrefix = "=ffffffff";
constexpr std::string_view kValuesEnd = ";\r\n";

}  // namespace

// Example: code "AB/C" with id 0x2a1f gives "AB_C_00002a1f.cht".
std::string CheatFileName(const std::array<std::uint8_t, 4>& code,
                          std::uint32_t id) {
  std::string name;
  for (std::uint8_t c : code) {
    name += IsForbiddenInFileName(c) ? '_' : static_cast<char>(c);
  }
  // Not zero-terminated, so it is appended by length.
  char digits[8];
  PutHex32(digits, id);
  name += '_';
  name.append(digits, 8);
  name += ".cht";
  return name;
}

char* CheatFileWriter::Reserve(std::size_t extra) {
  // Grows from at least 4096 and doubles until `extra` fits: size 3000, capacity 4096 and extra
  // 2000 give 8192. A pointer from an earlier Reserve is no longer valid after growth.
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

void CheatFileWriter::Folder(std::string_view name) {
  // Twice the name for LF to CR LF, plus '[' and "]\r\n".
  char* out = Reserve(2 * name.size() + 4);
  *out++ = '[';
  out = PutName(out, name, '[', ']');
  Commit(Put(out, "]\r\n"));
}

void CheatFileWriter::Cheat(std::string_view name,
                            std::span<const std::uint8_t> values,
                            bool top_level) {
  constexpr std::string_view kTopLevelKey = "]\r\nON";
  // The 1 after the name is the '[' of the top-level form; the 1 after the values is PutValues'
  // extra byte.
  char* out = Reserve(2 * name.size() + 1 + kTopLevelKey.size() +
                      kValuesPrefix.size() + 3 * values.size() + 1 +
                      kValuesEnd.size());
  // Top-level name "Inf" with values {0x01, 0xff} gives "[Inf]\r\nON=ffffffff,1,ff;\r\n";
  // otherwise the line is "Inf=ffffffff,1,ff;\r\n".
  if (top_level) {
    *out++ = '[';
    out = PutName(out, name, '[', ']');
    out = Put(out, kTopLevelKey);
  } else {
    // Here the name is the key, so '=' becomes a space.
    out = PutName(out, name, '=', '=');
  }
  out = Put(out, kValuesPrefix);
  out = PutValues(out, values);
  Commit(Put(out, kValuesEnd));
}

void CheatFileWriter::GameInfo(std::string_view name,
                               const std::array<std::uint8_t, 4>& code,
                               std::uint32_t id) {
  constexpr std::string_view kHead = "[GameInfo]\r\nName=";
  constexpr std::string_view kCode = "\r\ngamecode=";
  constexpr std::string_view kId = "\r\ngameid=0x";
  const char* code_text = reinterpret_cast<const char*>(code.data());
  // The code stops at its first zero byte, or takes all four bytes when it has none.
  const std::string_view game_code(code_text,
                                   std::find(code.begin(), code.end(), 0) -
                                       code.begin());
  // Eight for the hex identifier and two for the closing CR LF.
  char* out = Reserve(kHead.size() + 2 * name.size() + kCode.size() +
                      2 * game_code.size() + kId.size() + 8 + 2);
  out = Put(out, kHead);
  out = PutText(out, name);
  out = Put(out, kCode);
  out = PutText(out, game_code);
  out = Put(out, kId);
  out = PutHex32(out, id);
  Commit(Put(out, "\r\n"));
}

}  // namespace tarn2lumora
