// The games list as both windows show it, on databases opened from real
// files.
#include "ui/gamechooser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/games.h"
#include "engine/process.h"
#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Writes the builder's bytes to in.dat in a temporary folder and opens that file through the
// system launcher. The folder object lives only until this function returns, so each test here
// works with a database that was opened while the file was still there.
std::shared_ptr<const tarn2lumora::OpenedDatabase> opened(const DatabaseBuilder &db)
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", db.Build());
    tarn2lumora::ConversionRequest request;
    request.input_path = dir.Join("in.dat");
    const auto launcher = tarn2lumora::MakeSystemLauncher();
    std::unique_ptr<tarn2lumora::OpenedDatabase> database;
    const tarn2lumora::Status status =
        tarn2lumora::OpenedDatabase::Open(request, *launcher, &database);
    // ASSERT_* can only be used in functions that return void, so a failed open is recorded as a
    // failure with its message and the pointer is returned as it stands.
    EXPECT_TRUE(status.ok()) << status.message();
    // The unique_ptr converts to the shared_ptr<const> return type here, so one opened database
    // can be held by a chooser and by the test at once.
    return database;
}

// Five games, each making a case for the tests below. Two share the code ZELD but differ in id.
// POKE's id 0x2a1f shows as 00002a1f, so "2a1f" finds it by id. POKE has a folder beside its
// cheat. The last game has a control byte in its code and a name that is not UTF-8.
DatabaseBuilder fiveGames()
{
    DatabaseBuilder db;
    // Cheat counts by database row are 2, 1, 0, 1, 0; the row assertions in the first test read
    // them back.
    db.Game("ZELD", 0x11, "Zelda Sword").Cheat("a", {1}).Cheat("b", {2});
    db.Game("MARI", 0x22, "Mario").Cheat("a", {1});
    db.Game("ZELD", 0x44, "Zelda Shield");
    db.Game("POKE", 0x2a1f, "Pok\xc3\xa9mon").Folder("f", 1).Cheat("c", {3});
    db.Game("K\x01Z!", 0x5, "Kart \xe9t\xe9");  // a code byte and a name of another encoding
    return db;
}

// The names of the rows shown.
std::vector<std::string> shownNames(const GameChooser &chooser)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < chooser.shownCount(); ++i)
        names.push_back(chooser.shownRow(i).name);
    return names;
}

// The id shows as eight lowercase hex digits: 0x11 becomes "00000011". In the name, bytes that are
// not valid UTF-8 come out replaced, as the expected strings spell them.
TEST(GameChooserTest, RowsShowEachGameForDisplayAndEveryGameStartsChosen)
{
    const GameChooser chooser(opened(fiveGames()));
    ASSERT_EQ(chooser.shownCount(), 5u);
    const GameChooser::Row first = chooser.shownRow(0);
    EXPECT_EQ(first.code, "ZELD");
    EXPECT_EQ(first.id, "00000011");
    EXPECT_EQ(first.name, "Zelda Sword");
    EXPECT_EQ(first.cheats, 2u);
    EXPECT_TRUE(first.chosen);
    // Row 3 holds a folder and one cheat, yet counts 1: folders are not counted as cheats.
    EXPECT_EQ(chooser.shownRow(3).cheats, 1u);  // a folder and its cheat
    EXPECT_EQ(chooser.shownRow(2).cheats, 0u);
    // The control byte in the code is shown as the four characters backslash, x, 0, 1, not as the
    // raw byte.
    EXPECT_EQ(chooser.shownRow(4).code, "K\\x01Z!");
    EXPECT_EQ(chooser.shownRow(4).name, "Kart \xef\xbf\xbdt\xef\xbf\xbd");
    EXPECT_EQ(chooser.countText(), "5 of 5 games chosen");
    EXPECT_EQ(chooser.total(), 5u);
    EXPECT_EQ(chooser.chosenCount(), 5u);
    EXPECT_THAT(chooser.chosen(), ElementsAre(true, true, true, true, true));
}

TEST(GameChooserTest, FilterShowsTheGamesItMatchesInTheDatabasesOrder)
{
    // The cases run in order on one chooser, so each filter replaces the one before it. The "ma"
    // row checks that a pattern filter leaves nothing behind that narrows the next plain filter.
    GameChooser chooser(opened(fiveGames()));
    const struct {
        const char *filter;
        std::vector<std::string> names;
    } cases[] = {
        {"zel", {"Zelda Sword", "Zelda Shield"}},
        {"zelda s", {"Zelda Sword", "Zelda Shield"}},
        {"zelda sw", {"Zelda Sword"}},
        {"zelda swx", {}},
        {"", {"Zelda Sword", "Mario", "Zelda Shield", "Pok\xc3\xa9mon", "Kart \xef\xbf\xbdt\xef\xbf\xbd"}},
        {"MAR", {"Mario"}},
        {"2a1f", {"Pok\xc3\xa9mon"}},     // part of an identifier
        {"poke", {"Pok\xc3\xa9mon"}},     // the code, in another case
        {"\xc3\xa9", {"Pok\xc3\xa9mon"}}, // typed beyond ASCII
        {"*i?", {"Mario"}},               // a pattern takes the whole name
        {"z*", {"Zelda Sword", "Zelda Shield"}},
        {"ma", {"Mario"}},                // after a pattern: all games asked again
        {"m", {"Mario", "Pok\xc3\xa9mon"}},
    };
    for (const auto &c : cases) {
        chooser.setFilter(c.filter);
        EXPECT_EQ(chooser.filter(), c.filter);
        // The filter goes into the failure message, so a failing row can be told from the others.
        EXPECT_THAT(shownNames(chooser), ElementsAreArray(c.names)) << "'" << c.filter << "'";
    }
}

// "zelda" shows database rows 0 and 2. Choosing none there unticks only those two, so 3 of 5 stay
// chosen. setChosen takes a shown index: index 1 under this filter is Zelda Shield, database row
// 2.
TEST(GameChooserTest, CheckBoxesAllAndNoneActOnTheGamesShown)
{
    GameChooser chooser(opened(fiveGames()));
    chooser.setFilter("zelda");
    chooser.chooseNoneShown();
    EXPECT_EQ(chooser.countText(), "3 of 5 games chosen");
    EXPECT_THAT(chooser.chosen(), ElementsAre(false, true, false, true, true));
    // Setting an already chosen row again must not count it twice: the count goes from 3 to 4
    // once.
    chooser.setChosen(1, true);
    chooser.setChosen(1, true);  // twice is once
    EXPECT_TRUE(chooser.shownRow(1).chosen);
    EXPECT_EQ(chooser.chosenCount(), 4u);

    chooser.setFilter("");
    chooser.chooseNoneShown();
    EXPECT_EQ(chooser.countText(), "0 of 5 games chosen");
    // "m" shows Mario and Pokémon, database rows 1 and 3. Choosing all of them after everything
    // was unticked leaves exactly those two chosen once the filter is cleared.
    chooser.setFilter("m");
    chooser.chooseAllShown();
    chooser.setFilter("");
    EXPECT_THAT(chooser.chosen(), ElementsAre(false, true, false, true, false));
    EXPECT_FALSE(chooser.shownRow(0).chosen);
    EXPECT_TRUE(chooser.shownRow(1).chosen);
}

// Counts of a thousand or more carry a comma separator. With one game the text uses the singular
// "game".
TEST(GameChooserTest, CountSeparatesThousandsAndSaysGameForOne)
{
    DatabaseBuilder many;
    for (std::uint32_t i = 0; i < 1234; ++i)
        many.Game("GAME", i, "game " + std::to_string(i));
    GameChooser chooser(opened(many));
    // The names are "game 0" to "game 1233", so "game 12" matches 12, 120 to 129 and 1200 to 1233:
    // 1 + 10 + 34 = 45 rows. Unticking them leaves 1234 - 45 = 1189 chosen.
    chooser.setFilter("game 12");  // 12, 120 to 129, 1200 to 1233
    EXPECT_EQ(chooser.shownCount(), 1u + 10u + 34u);
    chooser.chooseNoneShown();
    EXPECT_EQ(chooser.countText(), "1,189 of 1,234 games chosen");

    GameChooser one(opened(DatabaseBuilder().Game("ONE!", 1, "only")));
    EXPECT_EQ(one.countText(), "1 of 1 game chosen");
}

// The preview is the cheat file text with CRLF line ends. Its Name line shows the replaced bytes,
// while its gamecode line keeps the raw control byte that the list row shows escaped.
TEST(GameChooserTest, PreviewIsTheCheatFileAsARunWritesItShownAsUtf8)
{
    const auto database = opened(fiveGames());
    GameChooser chooser(database);
    chooser.setFilter("kart");
    ASSERT_EQ(chooser.shownCount(), 1u);
    EXPECT_EQ(chooser.preview(0),
              "[GameInfo]\r\nName=Kart \xef\xbf\xbdt\xef\xbf\xbd\r\ngamecode=K\x01Z!\r\n"
              "gameid=0x00000005\r\n");
    chooser.setFilter("mario");
    // Under "mario" the only shown row is 0, yet it must give database game 1's file: preview maps
    // the shown index back to the database index.
    EXPECT_EQ(chooser.preview(0), database->CheatFile(1));
}

TEST(GameChooserTest, DialogLayoutStandsAsDesignedAndGivesTheListAndPreviewWhatItGrows)
{
    const FormSize designed = FormDesign::kGamesDialogClient;
    const GamesDialogLayout at = gamesDialogLayout(designed);
    // Both lambdas give the exclusive edge (left + width, top + height), so strict less-than means
    // a gap of at least one pixel.
    const auto right = [](const FormRect &r) { return r.left + r.width; };
    const auto bottom = [](const FormRect &r) { return r.top + r.height; };
    // Nothing overlaps, and everything is inside.
    EXPECT_LT(right(at.filterLabel), at.filter.left);
    EXPECT_LT(bottom(at.filter), at.list.top);
    // The preview stands beside the list at the same top, not below it.
    EXPECT_EQ(at.preview.top, at.list.top);
    EXPECT_LT(right(at.list), at.preview.left);
    EXPECT_LT(bottom(at.list), at.all.top);
    EXPECT_LT(right(at.all), at.none.left);
    EXPECT_LT(right(at.none), at.count.left);
    EXPECT_LT(right(at.count), at.close.left);
    EXPECT_LE(right(at.close), designed.width);
    EXPECT_LE(bottom(at.close), designed.height);
    EXPECT_LE(right(at.preview), designed.width);

    // 200 more wide and 100 more tall: list and preview each take half the extra width (100). The
    // list takes all the extra height. Close follows the bottom-right corner, and "all" stays
    // where it was.
    const GamesDialogLayout grown = gamesDialogLayout({designed.width + 200, designed.height + 100});
    EXPECT_EQ(grown.list.width, at.list.width + 100);
    EXPECT_EQ(grown.preview.width, at.preview.width + 100);
    EXPECT_EQ(grown.list.height, at.list.height + 100);
    EXPECT_EQ(grown.close.left, at.close.left + 200);
    EXPECT_EQ(grown.close.top, at.close.top + 100);
    EXPECT_EQ(grown.all.left, at.all.left);

    // A client far smaller than the design must still give no negative sizes for the controls that
    // stretch.
    const GamesDialogLayout tiny = gamesDialogLayout({10, 10});
    for (const FormRect &r : {tiny.filter, tiny.list, tiny.preview, tiny.count}) {
        EXPECT_GE(r.width, 0);
        EXPECT_GE(r.height, 0);
    }
}

}  // namespace
