/*
 * Enciphers or deciphers a cheat database in place, and keeps a little-endian flag word at
 * kFlagOffset that records the state. Encipher demands a zero flag and Decipher demands
 * kEncipheredMark. Each then runs the same xorshift keystream over the bytes after the header and
 * afterwards rewrites the flag.
 */
#include "cipher.h"

#include <cstdio>

namespace tarncrypt {
namespace {

// Little-endian: bytes 01 02 03 04 read as 0x04030201; callers check LongEnough first.
std::uint32_t LoadFlag(std::span<const std::uint8_t> data) {
  return static_cast<std::uint32_t>(data[kFlagOffset]) |
         static_cast<std::uint32_t>(data[kFlagOffset + 1]) << 8 |
         static_cast<std::uint32_t>(data[kFlagOffset + 2]) << 16 |
         static_cast<std::uint32_t>(data[kFlagOffset + 3]) << 24;
}

// Least significant byte first, the inverse of LoadFlag.
void StoreFlag(std::span<std::uint8_t> data, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    data[kFlagOffset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

// On failure fills *error with the actual and needed sizes.
bool LongEnough(std::span<const std::uint8_t> data, std::string* error) {
  if (data.size() >= kMinimumSize) return true;
  *error = "too short for a cheat database (" + std::to_string(data.size()) +
           " bytes, at least " + std::to_string(kMinimumSize) +
           " needed to hold the enciphered flag)";
  return false;
}

// XOR is its own inverse, so this one pass both enciphers and deciphers.
void ApplyKeystream(std::span<std::uint8_t> data) {
  // Restarting from the same seed makes the keystream depend only on position, so Decipher
  // reproduces Encipher's bytes.
  std::uint32_t state = kKeystreamSeed;
  for (std::size_t pos = kHeaderSize; pos < data.size(); ++pos) {
    // The state advances every fourth byte past the header, and its bytes are used lowest first:
    // kHeaderSize + 5 uses byte 1 of the second state.
    const std::size_t byte_in_word = (pos - kHeaderSize) % 4;
    if (byte_in_word == 0) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
    }
    // Flag bytes consume keystream positions unchanged, so later bytes stay aligned.
    if (pos >= kFlagOffset && pos < kFlagOffset + 4) continue;
    data[pos] ^= static_cast<std::uint8_t>(state >> (8 * byte_in_word));
  }
}

}  // namespace

bool Encipher(std::span<std::uint8_t> data, std::string* error) {
  if (!LongEnough(data, error)) return false;
  // Only a zero flag counts as plain data, which prevents enciphering twice.
  const std::uint32_t flag = LoadFlag(data);
  if (flag != 0) {
    *error = "already enciphered (the flag word at 0x10c is " + Hex(flag) +
             ", not zero)";
    return false;
  }
  ApplyKeystream(data);
  StoreFlag(data, kEncipheredMark);
  return true;
}

bool Decipher(std::span<std::uint8_t> data, std::string* error) {
  if (!LongEnough(data, error)) return false;
  const std::uint32_t flag = LoadFlag(data);
  if (flag == 0) {
    *error = "not enciphered (the flag word at 0x10c is zero)";
    return false;
  }
  // Nonzero flags other than kEncipheredMark are refused unchanged.
  if (flag != kEncipheredMark) {
    *error = "enciphered in a form this program does not know (the flag "
             "word at 0x10c is " + Hex(flag) + ", expected " +
             Hex(kEncipheredMark) + ")";
    return false;
  }
  ApplyKeystream(data);
  // A zero flag lets Encipher accept the result again.
  StoreFlag(data, 0);
  return true;
}

}  // namespace tarncrypt
