// The naming rules of a run, over a store in memory: where each game's file
// goes, what the run counts, and what it warns of; and the survey of the
// index that tells which names repeat.
#include "engine/run/game_storer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/run/game_filter.h"
#include "engine/run/repeated_names.h"
#include "engine/tarn/byte_reader.h"
#include "engine/tarn/database.h"

namespace tarn2lumora {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

class GameStorerTest : public ::testing::Test {
 protected:
  // Stores one game of code ABCD and `id` with `text` as its file.
  void Store(std::uint32_t id, const std::string& text) {
    FormattedGame game{};
    game.code = {'A', 'B', 'C', 'D'};
    game.id = id;
    game.name = "name";
    game.has_file = true;
    game.text_end = text.size();
    const StoredFile stored = storer_->Store(game, text);
    ASSERT_EQ(stored.state, StoredFile::State::kStored) << stored.error.message();
    storer_->Report(game, stored);
  }
  void Start(bool replace, std::vector<std::uint64_t> repeated) {
    survey_.repeated = std::move(repeated);
    storer_ = std::make_unique<GameStorer>(store_, nullptr, replace, survey_,
                                           warnings_);
  }
  std::uint64_t Key(std::uint32_t id) { return NameKey({'A', 'B', 'C', 'D'}, id); }

  MemoryStore store_;
  IndexSurvey survey_;
  WarningSink warnings_{nullptr, 100};
  std::unique_ptr<GameStorer> storer_;
};

TEST_F(GameStorerTest, ATakenNameSendsTheGameToBak) {
  bool taken = false;
  ASSERT_TRUE(store_.StoreNew("ABCD_00000001.cht", "mine", &taken).ok());
  Start(false, {});
  Store(1, "new");
  Store(2, "other");
  EXPECT_THAT(store_.files(), ElementsAre(Pair("ABCD_00000001.cht", "mine"),
                                          Pair("ABCD_00000001.cht.bak", "new"),
                                          Pair("ABCD_00000002.cht", "other")));
  EXPECT_EQ(storer_->counts().written_cht, 1u);
  EXPECT_EQ(storer_->counts().written_bak, 1u);
  EXPECT_EQ(warnings_.count(), 0u);
}

// A game whose files hold its file already is counted as unchanged and
// written nowhere; a repeated name's games are always written, as its rules
// say.
TEST_F(GameStorerTest, FilesThatHoldTheGameAlreadyAreCountedUnchanged) {
  const struct {
    const char* name;
    bool replace;
    std::map<std::string, std::string> before;
    std::vector<std::uint64_t> repeated;
    std::map<std::string, std::string> after;
    std::uint64_t unchanged;
  } cases[] = {
      {"replace, the .cht holds it", true,
       {{"ABCD_00000001.cht", "new"}, {"ABCD_00000001.cht.bak", "older"}}, {},
       {{"ABCD_00000001.cht", "new"}, {"ABCD_00000001.cht.bak", "older"}}, 1},
      {"replace, the .cht holds another", true, {{"ABCD_00000001.cht", "old"}}, {},
       {{"ABCD_00000001.cht", "new"}, {"ABCD_00000001.cht.bak", "old"}}, 0},
      {"the .bak holds it", false,
       {{"ABCD_00000001.cht", "mine"}, {"ABCD_00000001.cht.bak", "new"}}, {},
       {{"ABCD_00000001.cht", "mine"}, {"ABCD_00000001.cht.bak", "new"}}, 1},
      {"the .cht holds it, no .bak", false, {{"ABCD_00000001.cht", "new"}}, {},
       {{"ABCD_00000001.cht", "new"}}, 1},
      {"the .cht holds it beside another .bak", false,
       {{"ABCD_00000001.cht", "new"}, {"ABCD_00000001.cht.bak", "old"}}, {},
       {{"ABCD_00000001.cht", "new"}, {"ABCD_00000001.cht.bak", "new"}}, 0},
      {"a repeated name", false, {{"ABCD_00000001.cht", "new"}}, {Key(1)},
       {{"ABCD_00000001.cht", "new"}, {"ABCD_00000001.cht.bak", "new"}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStore store;
    for (const auto& [name, text] : c.before) {
      bool taken = false;
      ASSERT_TRUE(store.StoreNew(name, text, &taken).ok());
    }
    IndexSurvey survey;
    survey.repeated = c.repeated;
    WarningSink warnings(nullptr, 100);
    GameStorer storer(store, nullptr, c.replace, survey, warnings);
    FormattedGame game{};
    game.code = {'A', 'B', 'C', 'D'};
    game.id = 1;
    game.has_file = true;
    const StoredFile stored = storer.Store(game, "new");
    ASSERT_EQ(stored.state, StoredFile::State::kStored) << stored.error.message();
    storer.Report(game, stored);
    EXPECT_EQ(store.files(), c.after);
    EXPECT_EQ(storer.counts().unchanged, c.unchanged);
    EXPECT_EQ(storer.counts().written_cht + storer.counts().written_bak +
                  storer.counts().replaced_cht,
              1 - c.unchanged);
  }
}

TEST_F(GameStorerTest, RepeatedNamesOfOneRunTakeChtThenBakThenReplaceBak) {
  Start(false, {Key(1)});
  Store(1, "first");
  Store(1, "second");
  Store(1, "third");
  EXPECT_THAT(store_.files(), ElementsAre(Pair("ABCD_00000001.cht", "first"),
                                          Pair("ABCD_00000001.cht.bak", "third")));
  EXPECT_EQ(storer_->counts().written_cht, 1u);
  EXPECT_EQ(storer_->counts().written_bak, 2u);
  EXPECT_EQ(storer_->counts().repeated_bak, 2u);
  EXPECT_EQ(storer_->counts().repeated_replaced, 1u);
  EXPECT_EQ(warnings_.count(), 1u);
}

TEST_F(GameStorerTest, ReplaceMovesTheEarlierChtAsideAndRepeatsNeverTouchIt) {
  bool taken = false;
  ASSERT_TRUE(store_.StoreNew("ABCD_00000001.cht", "mine", &taken).ok());
  ASSERT_TRUE(store_.StoreNew("ABCD_00000001.cht.bak", "old bak", &taken).ok());
  Start(true, {Key(1)});
  Store(1, "first");
  Store(1, "second");
  Store(2, "fresh");
  EXPECT_THAT(store_.files(), ElementsAre(Pair("ABCD_00000001.cht", "second"),
                                          Pair("ABCD_00000001.cht.bak", "mine"),
                                          Pair("ABCD_00000002.cht", "fresh")));
  EXPECT_EQ(storer_->counts().replaced_cht, 1u);
  EXPECT_EQ(storer_->counts().written_cht, 2u);
  EXPECT_EQ(warnings_.count(), 1u) << "the repeat that replaced this run's .cht";
}

// An index of `games.size()` entries, every one pointing to one record: a
// game named "shared game" with no items.
struct IndexGame {
  std::array<std::uint8_t, 4> code;
  std::uint32_t id;
};

std::vector<std::uint8_t> IndexOf(const std::vector<IndexGame>& games) {
  std::vector<std::uint8_t> data(0x100 + 16 * (games.size() + 1));
  const auto record = static_cast<std::uint32_t>(data.size());
  for (std::size_t i = 0; i < games.size(); ++i) {
    std::uint8_t* entry = data.data() + 0x100 + 16 * i;
    std::memcpy(entry, games[i].code.data(), 4);
    for (int b = 0; b < 4; ++b) {
      entry[4 + b] = static_cast<std::uint8_t>(games[i].id >> (8 * b));
      entry[8 + b] = static_cast<std::uint8_t>(record >> (8 * b));
    }
  }
  const char name[] = "shared game";
  data.insert(data.end(), name, name + sizeof name);
  data.resize(data.size() + 64);  // padding, count word 0, reserved
  return data;
}

// What the survey should find, the plain way: every key of every game.
IndexSurvey SurveyByHand(const std::vector<IndexGame>& games) {
  std::map<std::uint64_t, int> names;
  std::map<std::uint64_t, int> alike;
  for (const IndexGame& game : games) {
    ++names[NameKey(game.code, game.id)];
    ++alike[AlikeNameKey(game.code, game.id)];
  }
  IndexSurvey survey;
  survey.games = games.size();
  for (const auto& [key, count] : names) {
    if (count > 1) survey.repeated.push_back(key);
  }
  for (const auto& [key, count] : alike) {
    if (count > 1) survey.alike.push_back(key);
  }
  return survey;
}

// xorshift: the same games on every platform.
std::uint32_t NextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Sets of games for the survey: names that repeat or not, in any number,
// codes that differ only in case or in bytes past 0x7f.
std::map<std::string, std::vector<IndexGame>> SurveyCases() {
  std::map<std::string, std::vector<IndexGame>> cases;
  const std::array<std::uint8_t, 4> slus = {'S', 'L', 'U', 'S'};
  for (std::uint32_t i = 0; i < 5000; ++i) {
    cases["every name once"].push_back({slus, i});
    cases["every name twice, far apart"].push_back({slus, i % 2500});
    cases["one name"].push_back({slus, 7});
    cases["one name, and every other game its own"].push_back({slus, i % 2 == 0 ? 7 : i});
    cases["a handful of names"].push_back({slus, i % 5});
  }
  std::uint32_t state = 0x2545f491;
  for (std::uint32_t i = 0; i < 6000; ++i) {
    // Random codes of a few bytes, in both cases and past 0x7f, and ids
    // from a small range: many names repeat, many are alike only.
    const std::uint8_t bytes[] = {'a', 'A', 'b', 'B', 0x80, 0xe9, 0xc9, '/', 0x01};
    std::array<std::uint8_t, 4> code;
    for (auto& c : code) c = bytes[NextRandom(state) % sizeof bytes];
    if (code[0] == 0x01) code[0] = 'Z';  // a code whose first byte is zero would end the index
    cases["codes in any case"].push_back({code, NextRandom(state) % 300});
    // Codes in any case, each name alike to many others but its own.
    std::array<std::uint8_t, 4> folded = {'a', 'b', 'c', 'd'};
    for (int b = 0; b < 4; ++b) {
      if (i >> b & 1) folded[static_cast<std::size_t>(b)] -= 32;
    }
    folded[0] = static_cast<std::uint8_t>(0x80 + (i >> 4) % 128);
    cases["names alike but never the same"].push_back({folded, i % 3});
  }
  return cases;
}

TEST(IndexSurveyTest, FindsTheRepeatedAndAlikeNamesOfEveryKindOfIndex) {
  // The run's room, and rooms so small that the survey needs many passes,
  // and rooms that fill up within a pass.
  SurveyRoom tiny;
  tiny.pass_keys = 16;
  tiny.max_bucket_bits = 4;
  tiny.few_alike = 2;
  SurveyRoom small;
  small.pass_keys = 256;
  small.max_bucket_bits = 8;
  small.few_alike = 50;
  const SurveyRoom rooms[] = {SurveyRoom(), small, tiny};
  for (const auto& [name, games] : SurveyCases()) {
    const auto data = IndexOf(games);
    const ZeroIndex zeros(data);
    const IndexSurvey expected = SurveyByHand(games);
    for (const SurveyRoom& room : rooms) {
      SCOPED_TRACE(name + ", room of " + std::to_string(room.pass_keys));
      const IndexSurvey survey = SurveyIndexWithin(data, zeros, GameFilter(), room);
      EXPECT_EQ(survey.games, expected.games);
      EXPECT_EQ(survey.repeated, expected.repeated);
      EXPECT_EQ(survey.alike, expected.alike);
    }
  }
}

TEST(IndexSurveyTest, CountsOnlyTheGamesThatTheFilterPasses) {
  std::vector<IndexGame> games;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    games.push_back({{'A', 'B', 'C', i % 3 == 0 ? std::uint8_t{'D'} : std::uint8_t{'E'}}, i % 10});
  }
  const auto data = IndexOf(games);
  const ZeroIndex zeros(data);
  std::vector<IndexGame> passed;
  std::copy_if(games.begin(), games.end(), std::back_inserter(passed),
               [](const IndexGame& game) { return game.code[3] == 'D'; });
  const IndexSurvey expected = SurveyByHand(passed);
  const IndexSurvey survey = SurveyIndex(data, zeros, GameFilter({"ABCD"}));
  EXPECT_EQ(survey.games, 1000u);
  EXPECT_EQ(survey.repeated, expected.repeated);
  EXPECT_EQ(survey.alike, expected.alike);
  // A pattern of names reads them: every game is "shared game".
  EXPECT_EQ(SurveyIndex(data, zeros, GameFilter({"*SHARED*"})).games, 3000u);
  EXPECT_EQ(SurveyIndex(data, zeros, GameFilter({"*other*"})).games, 0u);
}

TEST(IndexSurveyTest, AnIndexWithoutGamesOrWithoutItsEndHasNoRepeats) {
  const std::vector<IndexGame> none;
  auto data = IndexOf(none);
  IndexSurvey survey = SurveyIndex(data, ZeroIndex(data), GameFilter());
  EXPECT_EQ(survey.games, 0u);
  EXPECT_TRUE(survey.repeated.empty());
  // Two entries of one name, the second cut short by the end of the data.
  data = IndexOf({{{'A', 'B', 'C', 'D'}, 1}, {{'A', 'B', 'C', 'D'}, 1}});
  data.resize(0x100 + 16 + 15);
  survey = SurveyIndex(data, ZeroIndex(data), GameFilter());
  EXPECT_EQ(survey.games, 1u);
  EXPECT_TRUE(survey.repeated.empty());
}

}  // namespace
}  // namespace tarn2lumora
