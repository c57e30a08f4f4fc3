#include "listing.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "options.h"

namespace tarn2lumora::cli {
namespace {

// The length of the UTF-8 sequence at `text[i]`, or 0 when none starts
// there.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  const unsigned char c = byte(i);
  std::size_t length;
  std::uint32_t min;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    length = 2;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  // Too few bytes left for the sequence: for example, 0xE2 as the last byte of text gives 0.
  if (text.size() - i < length) return 0;
  // Keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F, the five bits of a two-byte lead, and
  // 0x7F >> 4 is 0x07 for a four-byte one.
  std::uint32_t code = c & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, under min 0x80), values past U+10FFFF, and the
  // UTF-16 surrogate range.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  return tarn2lumora::EscapeControls(text);
}

std::string JsonString(std::string_view bytes) {
  std::string json = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = Utf8Length(bytes, i);
    if (length > 1) {
      json.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || length == 0) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      json += code;
    } else {
      json += static_cast<char>(c);
    }
    ++i;
  }
  return json + "\"";
}

std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::string TextLine(const GameSummary& game) {
  return game.CodeText() + '\t' + game.IdText() + '\t' +
         std::to_string(game.item_count) + '\t' + EscapeControls(game.name);
}

std::string JsonLine(const GameSummary& game) {
  const std::string_view code(reinterpret_cast<const char*>(game.code.data()),
                              game.code.size());
  const std::string file = game.FileName();
  return "{\"code\":" + JsonString(code) + ",\"code_hex\":\"" +
         HexBytes(code) + "\",\"id\":\"" + game.IdText() +
         "\",\"items\":" + std::to_string(game.item_count) +
         ",\"name\":" + JsonString(game.name) + ",\"name_hex\":\"" +
         HexBytes(game.name) + "\",\"file\":" + JsonString(file) +
         ",\"file_hex\":\"" + HexBytes(file) + "\"}";
}

void ListingPrinter::Listed(const GameSummary& game) {
  // Once a write has failed, every later game is dropped without touching the stream.
  if (failed_.load(std::memory_order_relaxed)) return;
  const std::string line = json_ ? JsonLine(game) : TextLine(game);
  // A flush elsewhere (std::cerr flushes std::cout before each warning) may
  // have failed already; its errno is gone then.
  const bool was_good = static_cast<bool>(out_);
  // Cleared so that a write failing without setting errno is reported as 0, meaning unknown.
  errno = 0;
  if (was_good) out_ << line << '\n';
  if (was_good && first_) {
    first_ = false;
    out_.flush();
  }
  if (!out_) {
    // write_error_ is set before failed_ is stored, so a reader seeing the flag also sees the
    // code.
    write_error_ = was_good ? errno : 0;
    failed_.store(true);
  }
}

void ListingPrinter::Warning(const std::string& warning) {
  // With quiet set, warnings are not shown; listing lines are unaffected.
  if (!quiet_) std::cerr << kProgram << ": warning: " << warning << '\n';
}

}  // namespace tarn2lumora::cli
