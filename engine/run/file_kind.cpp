#include "engine/run/file_kind.h"

#include <algorithm>
#include <string_view>

namespace tarn2lumora {
namespace {

struct Signature {
  std::string_view opening;
  const char* kind;
};

// The first bytes of common files, as their formats define them.
constexpr Signature kSignatures[] = {
    {std::string_view("\x89PNG\r\n\x1a\n", 8), "a PNG image"},
    {std::string_view("\xff\xd8\xff", 3), "a JPEG image"},
    {"GIF87a", "a GIF image"},
    {"GIF89a", "a GIF image"},
    {std::string_view("PK\x03\x04", 4), "a ZIP archive"},
    {std::string_view("PK\x05\x06", 4), "a ZIP archive"},
    {"%PDF-", "a PDF document"},
    {std::string_view("\x1f\x8b", 2), "a gzip archive"},
    {std::string_view("\xfd" "7zXZ\x00", 6), "an xz archive"},
    {std::string_view("7z\xbc\xaf\x27\x1c", 6), "a 7-Zip archive"},
    {std::string_view("Rar!\x1a\x07", 6), "a RAR archive"},
    {std::string_view("\x7f" "ELF", 4), "a program"},
    {std::string_view("SQLite format 3\x00", 16), "an SQLite database"},
};

// "MZ", and at the offset in its word at 0x3c, "PE" and two zero bytes:
// two letters alone could open a database's header.
bool IsWindowsProgram(std::string_view bytes) {
  if (!bytes.starts_with("MZ") || bytes.size() < 0x40) return false;
  const auto byte = [&bytes](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
  };
  const std::uint32_t pe = byte(0x3c) | byte(0x3d) << 8 | byte(0x3e) << 16 |
                           byte(0x3f) << 24;
  return pe <= bytes.size() && bytes.size() - pe >= 4 &&
         bytes.substr(pe, 4) == std::string_view("PE\0\0", 4);
}

// Text: no byte below the space but tab, line breaks and form feed. UTF-8
// and other 8-bit text passes, as its bytes are all above. The header of an
// enciphered database may be text, and a few enciphered bytes after it may
// be too by chance; 256 of them all above the controls would be a chance
// of about one in 10^13.
constexpr std::size_t kLeastText = 0x200;

bool IsText(std::span<const std::uint8_t> data) {
  return data.size() >= kLeastText && std::all_of(data.begin(), data.end(), [](std::uint8_t byte) {
    return byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r' ||
           byte == '\f';
  });
}

}  // namespace

const char* OtherKindOfFile(std::span<const std::uint8_t> data) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()),
                               data.size());
  for (const Signature& signature : kSignatures) {
    if (bytes.starts_with(signature.opening)) return signature.kind;
  }
  if (IsWindowsProgram(bytes)) return "a Windows program";
  if (IsText(data)) return "a text file";
  return nullptr;
}

}  // namespace tarn2lumora
