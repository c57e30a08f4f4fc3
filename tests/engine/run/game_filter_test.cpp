#include "engine/run/game_filter.h"

#include <gtest/gtest.h>

namespace tarn2lumora {
namespace {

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
      {"?", "", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"caf\xc3\xa9*", "CAF\xc3\xa9 au lait", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.text), c.matches)
        << c.pattern << " / " << c.text;
  }
}

TEST(GameFilterTest, ACodeACodeAndIdOrANameWithWildcards) {
  const std::array<std::uint8_t, 4> zeld = {'Z', 'E', 'L', 'D'};
  const struct {
    std::vector<std::string> patterns;
    bool matches;
  } cases[] = {
      {{}, true},
      {{"ZELD"}, true},
      {{"zeld"}, false},
      {{"ZELD_00000011"}, true},
      {{"ZELD_00000012"}, false},
      {{"ZELD_00000011.cht"}, false},
      {{"Zelda Sword"}, false},
      {{"*sword"}, true},
      {{"MARI", "*sword"}, true},
      {{"MARI"}, false},
  };
  for (const auto& c : cases) {
    const GameFilter filter(c.patterns);
    EXPECT_EQ(filter.Matches(zeld, 0x11, "Zelda Sword"), c.matches)
        << ::testing::PrintToString(c.patterns);
  }
  EXPECT_FALSE(GameFilter({"ZELD"}).needs_names());
  EXPECT_TRUE(GameFilter({"ZELD", "*x"}).needs_names());
  EXPECT_EQ(GameFilter({"ZELD", "*x"}).Describe(), "'ZELD', '*x'");
}

}  // namespace
}  // namespace tarn2lumora
