// The enciphered form of a Tarn cheat database, as tarncrypt writes and reads
// it. This is obfuscation, not security: the key is fixed and public.
//
//   offset 0x000  256-byte header ............ kept as it is
//   offset 0x100  first index entry, 12 bytes  XORed with the keystream
//   offset 0x10C  enciphered flag, u32 LE .... 0 in the plain database,
//                                               kEncipheredMark when enciphered
//   offset 0x110  the rest of the file ....... XORed with the keystream
//
// The keystream starts at offset 0x100 and runs to the end of the file; it is
// the little-endian bytes of successive xorshift32 states from a fixed seed.
// The four keystream bytes at the flag's position are drawn but not applied.
// Both forms have the same length, and deciphering gives back the plain
// database byte for byte (its flag word is zero, so the mark is simply
// replaced by zero).
#ifndef TARN2LUMORA_TOOLS_TARNCRYPT_CIPHER_H_
#define TARN2LUMORA_TOOLS_TARNCRYPT_CIPHER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tarncrypt {

// The database header that the converter never reads: left plain.
inline constexpr std::size_t kHeaderSize = 0x100;
// The enciphered flag: the word in the last four bytes of the first index
// entry, which the converter tests before anything else.
inline constexpr std::size_t kFlagOffset = 0x10C;
// Header plus the first index entry: a file must hold the flag word.
inline constexpr std::size_t kMinimumSize = kFlagOffset + 4;
// The flag value of the enciphered form: the bytes "TCR1" in file order.
inline constexpr std::uint32_t kEncipheredMark = 0x31524354;
// Seed of the keystream generator; any non-zero value works for xorshift32.
// Changing it makes every enciphered file written before unreadable.
inline constexpr std::uint32_t kKeystreamSeed = 0x9E3779B9;

// Enciphers the plain database `data` in place. REQUIRES: error != nullptr.
// Fails when `data` is shorter than kMinimumSize or its flag word is not
// zero; then returns false, leaves `data` unchanged and sets `*error` to the
// reason, lower-case.
bool Encipher(std::span<std::uint8_t> data, std::string* error);

// Deciphers the enciphered database `data` in place, the inverse of
// Encipher. REQUIRES: error != nullptr. Fails when `data` is shorter than
// kMinimumSize or its flag word is not kEncipheredMark (zero: the file is
// plain; another value: a form this program does not write); then returns
// false, leaves `data` unchanged and sets `*error` to the reason, lower-case.
bool Decipher(std::span<std::uint8_t> data, std::string* error);

}  // namespace tarncrypt

#endif  // TARN2LUMORA_TOOLS_TARNCRYPT_CIPHER_H_
