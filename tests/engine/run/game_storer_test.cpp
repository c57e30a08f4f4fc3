// The naming rules of a run, over a store in memory: where each game's file
// goes, what the run counts, and what it warns of.
#include "engine/run/game_storer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/reader/byte_reader.h"

namespace tarn2lumora {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

class GameStorerTest : public ::testing::Test {
 protected:
  // Stores one game of code ABCD and `id` with `text` as its file.
  void Store(std::uint32_t id, const std::string& text) {
    FormattedGame game{{'A', 'B', 'C', 'D'}, id, 0, "name", "", true, 0,
                       text.size()};
    ASSERT_TRUE(storer_->Store(game, text)) << result_.error.message();
  }
  void Start(bool replace, std::vector<std::uint64_t> repeated) {
    survey_.repeated = std::move(repeated);
    storer_ = std::make_unique<GameStorer>(store_, nullptr, replace, survey_,
                                           warnings_, &result_);
  }
  std::uint64_t Key(std::uint32_t id) { return NameKey({'A', 'B', 'C', 'D'}, id); }

  MemoryStore store_;
  IndexSurvey survey_;
  WarningSink warnings_{nullptr, 100};
  ConversionResult result_;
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
  EXPECT_EQ(result_.written_cht, 1u);
  EXPECT_EQ(result_.written_bak, 1u);
  EXPECT_EQ(warnings_.count(), 0u);
}

TEST_F(GameStorerTest, RepeatedNamesOfOneRunTakeChtThenBakThenReplaceBak) {
  Start(false, {Key(1)});
  Store(1, "first");
  Store(1, "second");
  Store(1, "third");
  EXPECT_THAT(store_.files(), ElementsAre(Pair("ABCD_00000001.cht", "first"),
                                          Pair("ABCD_00000001.cht.bak", "third")));
  EXPECT_EQ(result_.written_cht, 1u);
  EXPECT_EQ(result_.written_bak, 2u);
  EXPECT_EQ(result_.repeated_bak, 2u);
  EXPECT_EQ(result_.repeated_replaced, 1u);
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
  EXPECT_EQ(result_.replaced_cht, 1u);
  EXPECT_EQ(result_.written_cht, 2u);
  EXPECT_EQ(warnings_.count(), 1u) << "the repeat that replaced this run's .cht";
}

}  // namespace
}  // namespace tarn2lumora
