// The Tarn cheat database's layout, which its reader and its writer share.
//
// Every number is a 32-bit little-endian word; every position is a byte
// offset from the start of the file; text is zero-terminated and copied
// byte for byte.
//
//   0x000  header, 256 bytes, not read (the writer writes zeros, or copies
//          another database's)
//   0x100  game index, 16 bytes an entry, ended by a zero game code:
//            +0 game code (4 characters)  +4 identifier
//            +8 record position           +12 not read, except in the first
//                                              entry: the enciphered flag
//   game record, at its record position:
//     name\0  pad to 4  count word (low 24 bits: items)  32 reserved bytes
//     items, each starting on a multiple of 4:
//       header (high 8 bits: type; low 24 bits: a folder's cheat count)
//       name\0  note\0  pad to 4
//       cheats only: code count N, then 4*N code bytes
//   item types: 0x00 cheat, 0x10 and 0x11 folder; any other ends the items.
#ifndef TARN2LUMORA_ENGINE_TARN_LAYOUT_H_
#define TARN2LUMORA_ENGINE_TARN_LAYOUT_H_

#include <cstddef>
#include <cstdint>

namespace tarn2lumora {

// The file header's size: the game index follows it.
inline constexpr std::size_t kDatabaseHeaderSize = 0x100;
inline constexpr std::uint64_t kIndexOffset = kDatabaseHeaderSize;
inline constexpr std::uint64_t kIndexEntrySize = 16;
// The fourth word of the first index entry.
inline constexpr std::uint64_t kEncipheredFlagOffset = 0x10C;
// The header and the first index entry, which holds the enciphered flag.
inline constexpr std::uint64_t kMinDatabaseSize = 0x110;
// A game record's count word and the 32 reserved bytes after it.
inline constexpr std::uint64_t kRecordHeadSize = 36;

inline constexpr std::uint8_t kCheatType = 0x00;
inline constexpr std::uint8_t kFolderType = 0x10;
inline constexpr std::uint8_t kFolderTypeAlt = 0x11;

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_TARN_LAYOUT_H_
