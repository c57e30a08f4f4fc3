#include "engine/run/game_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/tarn/database.h"
#include "tests/support/database_builder.h"

namespace tarn2lumora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::DatabaseBuilder;

TEST(MatchesWildcardTest, StarAndQuestionMarkInAnyLetterCase) {
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"*sword*", "The Legend of the Sword", true},
      {"*SWORD*", "sword", true},
      {"*sword", "Sword II", false},
      {"sword*", "Sword II", true},
      {"s?ord", "Sword", true},
      {"s?ord", "Sord", false},
      {"*", "", true},
      {"**", "", true},
      {"?", "", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"a*a", "a", false},  // the head and the tail may not share a byte
      {"ab*ba", "aba", false},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"*ab*ab*", "xabab", true},
      {"*aab*", "aaab", true},  // a false start is not the end of the search
      {"caf\xc3\xa9*", "CAF\xc3\xa9 au lait", true},
      {"[*", "[x", true},
      {"\xc3\x89*", "\xc3\xa9", false},  // only ASCII letters fold
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.text), c.matches)
        << c.pattern << " / " << c.text;
  }
}

// The plain definition, by trying every way: what MatchesWildcard must
// agree with.
bool MatchesByEveryWay(std::string_view pattern, std::string_view text) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  };
  // at[i][j]: the first i bytes of the pattern match the first j of the text.
  std::vector<std::vector<bool>> at(pattern.size() + 1,
                                    std::vector<bool>(text.size() + 1, false));
  at[0][0] = true;
  for (std::size_t i = 1; i <= pattern.size(); ++i) {
    for (std::size_t j = 0; j <= text.size(); ++j) {
      const char p = pattern[i - 1];
      if (p == '*') {
        at[i][j] = at[i - 1][j] || (j > 0 && at[i][j - 1]);
      } else if (j > 0 && (p == '?' || lower(p) == lower(text[j - 1]))) {
        at[i][j] = at[i - 1][j - 1];
      }
    }
  }
  return at[pattern.size()][text.size()];
}

TEST(MatchesWildcardTest, AgreesWithTryingEveryWay) {
  std::mt19937 random(7);
  const auto draw = [&](const std::string& alphabet, std::size_t most) {
    std::string text(std::uniform_int_distribution<std::size_t>(0, most)(random), ' ');
    for (char& c : text) {
      c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    }
    return text;
  };
  // Short runs between the stars, and runs longer than 64 bytes, which
  // take more than one word of the search's state.
  for (const std::size_t most : {std::size_t{12}, std::size_t{200}}) {
    for (int round = 0; round < 4000; ++round) {
      const std::string text = draw("abAB", most);
      const std::string pattern = draw("abAB??*", most / 2);
      ASSERT_EQ(MatchesWildcard(pattern, text), MatchesByEveryWay(pattern, text))
          << "pattern '" << pattern << "', text '" << text << "'";
    }
  }
}

TEST(MatchesWildcardTest, LongPatternAgainstAnEightMebibyteName) {
  // Backtracking from each "*" would compare the pattern at every place
  // of the name; this takes one pass.
  std::string name(std::size_t{8} << 20, 'a');
  name += "bc";
  std::string pattern = "*";
  for (int i = 0; i < 1000; ++i) pattern += "a?";
  EXPECT_TRUE(MatchesWildcard(pattern + "*bc", name));
  EXPECT_FALSE(MatchesWildcard(pattern + "*cb", name));
  EXPECT_FALSE(MatchesWildcard(pattern + "d*", name));
  EXPECT_TRUE(MatchesWildcard(std::string(1, '*').append(2000, 'A').append("*B?"), name));
}

TEST(GameFilterTest, ACodeACodeAndIdAFileNameAWholeNameOrANameWithWildcards) {
  const std::array<std::uint8_t, 4> zeld = {'Z', 'E', 'L', 'D'};
  const struct {
    std::vector<std::string> patterns;
    bool matches;
  } cases[] = {
      {{}, true},
      {{"ZELD"}, true},
      {{"zeld"}, true},
      {{"ZeLd"}, true},
      {{"ZEL"}, false},
      {{"ZELD_00000011"}, true},
      {{"zeld_00000011"}, true},
      {{"ZELD_00000012"}, false},
      // The cheat file's name, as a listing shows it.
      {{"ZELD_00000011.cht"}, true},
      {{"zeld_00000011.CHT"}, true},
      {{"ZELD_00000012.cht"}, false},
      {{"ZELD.cht"}, false},
      {{"ZELD_00000011.cht.bak"}, false},
      {{"ZELD_00000011.txt"}, false},
      {{"Zelda Sword"}, true},
      {{"zelda SWORD"}, true},
      {{"Zelda"}, false},
      {{"*sword"}, true},
      // A pattern exactly as long as the name, and one byte longer.
      {{"*Zelda*Sword*"}, true},
      {{"*Zelda?Sword?*"}, false},
      {{"MARI", "*sword"}, true},
      {{"MARI"}, false},
  };
  for (const auto& c : cases) {
    const GameFilter filter(c.patterns);
    EXPECT_EQ(filter.Matches(zeld, 0x11, "Zelda Sword"), c.matches)
        << ::testing::PrintToString(c.patterns);
  }
  EXPECT_EQ(GameFilter({"ZELD", "*x"}).Describe(), "'ZELD', '*x'");
}

TEST(GameFilterTest, ACodeIsFoundByItsFileNameFormToo) {
  // "/" cannot stand in a file name: the file is AB_C_000001a4.cht.
  const std::array<std::uint8_t, 4> code = {'A', 'B', '/', 'C'};
  const struct {
    const char* pattern;
    bool matches;
  } cases[] = {
      {"AB/C", true},          {"ab/c", true},
      {"AB_C", true},          {"ab_c", true},
      {"AB_C_000001a4", true}, {"AB_C_000001A4", true},
      {"AB/C_000001a4", true}, {"AB_D", false},
      {"AB_C_000001a5", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GameFilter({c.pattern}).Matches(code, 0x1a4, "Name"), c.matches)
        << c.pattern;
  }
}

class NearestGamesTest : public ::testing::Test {
 protected:
  std::vector<std::string> Nearest(std::vector<std::string> patterns) {
    return GameFilter(std::move(patterns)).Nearest(data_, zeros_);
  }

  std::vector<std::uint8_t> data_ =
      DatabaseBuilder()
          .Game("KRTX", 1, "Kart Racer X")
          .Game("ZELD", 0x11, "The Legend of the Sword")
          .Game("ZELE", 0x12, "Zelda")
          .Game("PZL3", 0x1a4, std::string(300, 'p'))
          .Build();
  ZeroIndex zeros_{data_};
};

TEST_F(NearestGamesTest, NamesTheGamesAFewLettersAway) {
  EXPECT_THAT(Nearest({"KRTZ"}), ElementsAre("KRTX_00000001 (Kart Racer X)"));
  EXPECT_THAT(Nearest({"krtx_00000002"}), ElementsAre("KRTX_00000001 (Kart Racer X)"));
  EXPECT_THAT(Nearest({"Kart Racer Y"}), ElementsAre("KRTX_00000001 (Kart Racer X)"));
  // Best first: the name "Zelda" is one letter from "Zeldaa", the code
  // ZELD two.
  EXPECT_THAT(Nearest({"Zeldaa"}),
              ElementsAre("ZELE_00000012 (Zelda)", "ZELD_00000011 (The Legend of the Sword)"));
  // With wildcards, a name is near when a part of it is.
  EXPECT_THAT(Nearest({"*swerd*"}), ElementsAre("ZELD_00000011 (The Legend of the Sword)"));
  // A long name is shortened.
  EXPECT_THAT(Nearest({"PZL4"}), ElementsAre("PZL3_000001a4 (" + std::string(40, 'p') + "...)"));
}

TEST_F(NearestGamesTest, NothingNearNamesNothing) {
  EXPECT_THAT(Nearest({"QQQQ"}), IsEmpty());
  EXPECT_THAT(Nearest({"*qqqqq*"}), IsEmpty());
  EXPECT_THAT(Nearest({"*"}), IsEmpty());
  EXPECT_THAT(Nearest({"Z"}), IsEmpty()) << "one letter is no evidence";
}

TEST_F(NearestGamesTest, TheMessageSaysWhatMatchedNothingAndWhatIsNear) {
  const GameFilter near({"KRTZ", "*qqq*"});
  EXPECT_EQ(NoGameMatchesMessage(near, data_, zeros_, "cheats.dat"),
            "no game of 'cheats.dat' matches 'KRTZ', '*qqq*'; the nearest: "
            "KRTX_00000001 (Kart Racer X)");
  const GameFilter far({"QQQQ"});
  EXPECT_EQ(NoGameMatchesMessage(far, data_, zeros_, "cheats.dat"),
            "no game of 'cheats.dat' matches 'QQQQ'");
}

// What a run that chose no game says: a plain word that is part of names
// gets those names and the pattern that chooses them, the exact rules
// staying; else the nearest games. Names from the database are escaped as a
// listing shows them; a pattern too long to be a mistyped name gets no
// suggestion, and is shortened.
TEST(NoGameMatchesMessageTest, NamesWhatIsNearOrWhatHoldsTheWord) {
  const std::vector<std::uint8_t> data =
      DatabaseBuilder()
          .Game("KNRT", 1, "Knights of the Round Table")
          .Game("KNGT", 2, "Knight\n\x1b]0;title\x07\\")
          .Game("ZELD", 0x11, "Zelda")
          .Game("LONG", 0x12, std::string(64, 'l'))
          .Game("SWRD", 0x13, "Sword 1").Game("SWRD", 0x14, "Sword 2")
          .Game("SWRD", 0x15, "Sword 3").Game("SWRD", 0x16, "Sword 4")
          .Build();
  const ZeroIndex zeros(data);
  const std::string escaped = "KNGT_00000002 (Knight\\x0a\\x1b]0;title\\x07\\x5c)";
  const struct {
    const char* name;
    std::vector<std::string> patterns;
    std::string message;
  } cases[] = {
      {"part of two names", {"knight"},
       "no game of 'db' matches 'knight'; 'knight' is part of the names of 2 "
       "games: KNRT_00000001 (Knights of the Round Table), " + std::string(escaped) +
           " (the pattern '*knight*' chooses them)"},
      {"part of one name", {"Round"},
       "no game of 'db' matches 'Round'; 'Round' is part of the name of 1 "
       "game: KNRT_00000001 (Knights of the Round Table) (the pattern "
       "'*Round*' chooses it)"},
      {"part of more names than shown", {"sword"},
       "no game of 'db' matches 'sword'; 'sword' is part of the names of 4 "
       "games: SWRD_00000013 (Sword 1), SWRD_00000014 (Sword 2), "
       "SWRD_00000015 (Sword 3), ... (the pattern '*sword*' chooses them)"},
      {"a wildcard pattern is near", {"*knigt\x1b*"},
       "no game of 'db' matches '*knigt\\x1b*'; the nearest: "
       "KNRT_00000001 (Knights of the Round Table), " + std::string(escaped)},
      {"a mistyped name is near", {"Zeldaa"},
       "no game of 'db' matches 'Zeldaa'; the nearest: ZELD_00000011 (Zelda)"},
      {"64 letters may be near", {std::string(63, 'l') + "x"},
       std::string("no game of 'db' matches '") + std::string(63, 'l') +
           "x'; the nearest: LONG_00000012 (" + std::string(40, 'l') + "...)"},
      {"65 letters are too many", {std::string(64, 'l') + "x"},
       std::string("no game of 'db' matches '") + std::string(64, 'l') + "...'"},
      {"a long pattern is shortened", {std::string(1, '*').append(100000, 'q').append(1, '*')},
       std::string("no game of 'db' matches '*") + std::string(63, 'q') + "...'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NoGameMatchesMessage(GameFilter(c.patterns), data, zeros, "db"),
              c.message);
  }
}

}  // namespace
}  // namespace tarn2lumora
