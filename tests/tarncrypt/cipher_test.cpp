/*
 * Tests the tarncrypt cipher on byte vectors in memory. Every plain database from PlainDatabases
 * must encipher and then decipher back to itself. The enciphered form must keep the header, set
 * the flag word to kEncipheredMark and hide readable names, and a fixed zero input must give fixed
 * bytes. Refusals are checked too: input shorter than kMinimumSize, or a flag word that does not
 * fit the direction, must fail with a message and leave the vector untouched. Encipher and
 * Decipher both change the vector in place and report failure through the error string.
 */
#include "tools/tarncrypt/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"

namespace tarncrypt {
namespace {

using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::LoadU32Le;
using tarn2lumora::testing::StoreU32Le;

struct NamedDatabase {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Plain databases of several shapes, plus plain files of every length from
// the shortest accepted one up past a few whole keystream words.
std::vector<NamedDatabase> PlainDatabases() {
  std::vector<NamedDatabase> databases;
  databases.push_back({"no games", DatabaseBuilder().Build()});
  databases.push_back(
      {"one empty game", DatabaseBuilder().Game("EMPT", 1, "Empty").Build()});
  databases.push_back({"games with folders and cheats",
                       DatabaseBuilder()
                           .Game("ABCD", 0x2a1f, "Sample Game")
                           .Folder("Items", 2, "a note")
                           .Cheat("Max=HP", {0x02001234, 0x000003e7})
                           .Cheat("[Moon] jump", {0})
                           .Cheat("Top level", {0xdeadbeef, 1, 2, 3})
                           .Game("WXYZ", 0xffffffff, "Second")
                           .Folder("Other", 1, "", 0x11)
                           .Cheat("x", {})
                           .Build()});
  // A fixed seed gives the same random files on every run; the standard fixes mt19937's raw
  // output, and no distribution is used.
  std::mt19937 random(7);
  // Ten consecutive sizes, so the length past the last whole four-byte word takes every remainder.
  for (std::size_t size = kMinimumSize; size <= kMinimumSize + 9; ++size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    // A zero flag word marks the bytes as plain; any other value would make Encipher refuse them,
    // as the flag-word test shows.
    StoreU32Le(bytes, kFlagOffset, 0);
    databases.push_back({"random bytes, " + std::to_string(size), bytes});
  }
  return databases;
}

TEST(CipherTest, RoundTripGivesBackThePlainDatabase) {
  for (const NamedDatabase& plain : PlainDatabases()) {
    SCOPED_TRACE(plain.name);
    std::vector<std::uint8_t> data = plain.bytes;
    std::string error;
    ASSERT_TRUE(Encipher(data, &error)) << error;

    ASSERT_EQ(data.size(), plain.bytes.size());
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + kHeaderSize,
                           plain.bytes.begin()))
        << "the header stays plain";
    EXPECT_EQ(LoadU32Le(data, kFlagOffset), kEncipheredMark);
    EXPECT_FALSE(std::equal(data.begin() + kHeaderSize,
                            data.begin() + kFlagOffset,
                            plain.bytes.begin() + kHeaderSize))
        << "the first index entry is enciphered";

    // The same vector is deciphered in place and must match the plain input in every byte, header
    // and flag word included.
    ASSERT_TRUE(Decipher(data, &error)) << error;
    EXPECT_EQ(data, plain.bytes);
  }
}

TEST(CipherTest, EncipheredFormHidesTheText) {
  const std::string name = "A Game Title Nobody Should Read";
  std::vector<std::uint8_t> data = DatabaseBuilder()
                                       .Game("ABCD", 1, name)
                                       .Cheat("Infinite lives", {1, 2})
                                       .Build();
  std::string error;
  ASSERT_TRUE(Encipher(data, &error)) << error;
  for (const std::string& text : {name, std::string("Infinite lives")}) {
    // std::search returns end() only when the text occurs nowhere, so neither plain string may
    // appear in the enciphered bytes.
    EXPECT_EQ(std::search(data.begin(), data.end(), text.begin(), text.end()),
              data.end())
        << text;
  }
}

// The enciphered form is a file format: files enciphered by an earlier build
// must still decipher. The expected bytes follow from the documented
// generator (xorshift32 13/17/5 from 0x9E3779B9) applied to zero bytes.
TEST(CipherTest, EnciphersZeroBytesToTheDocumentedKeystream) {
  // All zeros except the 24 bytes copied at offset 0x100, so every byte before that offset must
  // come out of Encipher unchanged.
  std::vector<std::uint8_t> data(0x118, 0);
  std::vector<std::uint8_t> expected(0x118, 0);
  const std::uint8_t tail[] = {
      0x19, 0x46, 0x0c, 0x51, 0x3e, 0x55, 0x2e, 0xe0, 0x3a, 0x8f, 0xb9, 0x7b,
      'T',  'C',  'R',  '1',  0x1f, 0x6d, 0x33, 0xe6, 0x37, 0xd2, 0x89, 0xf9};
  std::copy(std::begin(tail), std::end(tail), expected.begin() + 0x100);

  std::string error;
  ASSERT_TRUE(Encipher(data, &error)) << error;
  EXPECT_EQ(data, expected);
}

TEST(CipherTest, TooShortInputIsRefusedAndLeftUnchanged) {
  // Every size below kMinimumSize, zero included, filled with 0x5a so that an unwanted change
  // would show.
  for (std::size_t size = 0; size < kMinimumSize; ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::vector<std::uint8_t> original(size, 0x5a);
    std::vector<std::uint8_t> data = original;
    std::string error;
    EXPECT_FALSE(Encipher(data, &error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
    EXPECT_EQ(data, original);

    // Cleared so that this check sees only Decipher's message, not the one left by Encipher.
    error.clear();
    EXPECT_FALSE(Decipher(data, &error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
    EXPECT_EQ(data, original);
  }
}

TEST(CipherTest, FlagWordDecidesWhichDirectionIsAllowed) {
  struct Case {
    const char* name;
    std::uint32_t flag;
    const char* encipher_error;  // nullptr: accepted
    const char* decipher_error;
  };
  // Encipher accepts only a zero flag word. Decipher accepts only kEncipheredMark and reports any
  // other nonzero word as one it does not know.
  const Case cases[] = {
      {"plain", 0, nullptr, "not enciphered"},
      {"enciphered by us", kEncipheredMark, "already enciphered", nullptr},
      {"other flag 1", 1, "already enciphered", "does not know"},
      {"other flag all ones", 0xffffffff, "already enciphered",
       "does not know"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> original =
        DatabaseBuilder().Game("ABCD", 5, "Game").Cheat("c", {9}).Build();
    StoreU32Le(original, kFlagOffset, c.flag);

    for (const bool encipher : {true, false}) {
      SCOPED_TRACE(encipher ? "encipher" : "decipher");
      const char* expected_error =
          encipher ? c.encipher_error : c.decipher_error;
      std::vector<std::uint8_t> data = original;
      std::string error;
      const bool ok =
          encipher ? Encipher(data, &error) : Decipher(data, &error);
      // A successful call must change the bytes; a refused one must leave them exactly as they
      // were.
      if (expected_error == nullptr) {
        EXPECT_TRUE(ok) << error;
        EXPECT_NE(data, original);
      } else {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(expected_error), std::string::npos) << error;
        EXPECT_EQ(data, original);
      }
    }
  }
}

}  // namespace
}  // namespace tarncrypt
