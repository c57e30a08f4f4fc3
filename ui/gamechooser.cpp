/*
 * Keeps, for one opened database, a flag per game saying whether it is chosen, a running count of
 * the set flags, and the list of games that the current filter text matches. Callers address rows
 * by their shown position, and gameOf turns that position into a database index: directly while no
 * filter is set, otherwise through shownGames. setFilter rebuilds shownGames with matching, and
 * when the new matcher narrows the old one it rescans only the previous result. setChosen keeps
 * chosenTotal equal to the number of true flags. gamesDialogLayout separately turns a client size
 * into the games dialog's control rectangles.
 */
#include "ui/gamechooser.h"

#include <algorithm>
#include <utility>

#include "ui/formlogic.h"

// Starts with one true flag per game, so chosenTotal begins at GameCount(). chosenGames is sized
// here and never resized, so every database index stays valid for it.
GameChooser::GameChooser(std::shared_ptr<const tarn2lumora::OpenedDatabase> database)
    : games(std::move(database)), chosenGames(games->GameCount(), true),
      chosenTotal(games->GameCount())
{
}

std::size_t GameChooser::shownCount() const
{
    return allShown ? games->GameCount() : shownGames.size();
}

std::size_t GameChooser::gameOf(std::size_t shown) const
{
    // While allShown, a shown position is the database index itself; nothing checks shown against
    // shownCount().
    return allShown ? shown : shownGames[shown];
}

GameChooser::Row GameChooser::shownRow(std::size_t shown) const
{
    const std::size_t game = gameOf(shown);
    const tarn2lumora::ListedGame &listed = games->Game(game);
    // The summary gets only code and id, and serves just to format them through CodeText and
    // IdText.
    tarn2lumora::GameSummary summary;
    summary.code = listed.code;
    summary.id = listed.id;
    return {summary.CodeText(), summary.IdText(), withReplacementCharacters(games->Name(game)),
            listed.cheat_count, chosenGames[game]};
}

void GameChooser::setFilter(const std::string &text)
{
    tarn2lumora::GameMatcher next(text);
    // An empty matcher shows every game. Clearing shownGames lets gameOf fall back to identity.
    if (next.empty()) {
        allShown = true;
        shownGames = {};
    } else {
        // Typing on narrows what is shown: only those games are asked.
        const bool narrows = !allShown && next.Narrows(matcher);
        // With narrows the scan covers only the games shown so far. From an all-shown state, or
        // when the old filter does not cover the new one, it covers the whole database.
        shownGames = matching(next, narrows ? &shownGames : nullptr);
        allShown = false;
    }
    // The old matcher is replaced only after Narrows has compared against it. It is kept even when
    // empty, so the next call has something to compare with.
    matcher = std::move(next);
    filterText = text;
}

std::vector<std::uint32_t> GameChooser::matching(const tarn2lumora::GameMatcher &next,
                                                 const std::vector<std::uint32_t> *among) const
{
    // count and gameAt hide which source is used, either the indices in among or 0 to GameCount()
    // - 1, so the loops below serve both.
    const std::size_t count = among != nullptr ? among->size() : games->GameCount();
    const auto gameAt = [&](std::size_t i) {
        return among != nullptr ? (*among)[i] : static_cast<std::uint32_t>(i);
    };
    std::vector<std::uint32_t> found;
    // The names lie far apart in the database: the first bytes of a block
    // of them are read before any is compared, so that the reads from
    // memory go on together rather than one after another.
    constexpr std::size_t kBlock = 32;
    unsigned char touched = 0;
    for (std::size_t begin = 0; begin < count; begin += kBlock) {
        // The last block may be short: with 70 games the blocks are 0–31, 32–63 and 64–69.
        const std::size_t end = std::min(count, begin + kBlock);
        for (std::size_t i = begin; i < end; ++i) {
            const std::string_view name = games->Name(gameAt(i));
            // XORing each first byte into touched makes the first loop's reads part of a result;
            // an empty name adds 0.
            touched = static_cast<unsigned char>(touched ^ (name.empty() ? 0 : name.front()));
        }
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t game = gameAt(i);
            const tarn2lumora::ListedGame &listed = games->Game(game);
            if (next.Matches(listed.code, listed.id, games->Name(game)))
                found.push_back(game);
        }
    }
    // matching is const, which is why warmed is mutable.
    warmed = touched;
    return found;
}

const std::string &GameChooser::filter() const
{
    return filterText;
}

void GameChooser::setChosen(std::size_t shown, bool chosen)
{
    const std::size_t game = gameOf(shown);
    // A flag set to the value it already has returns here, so chosenTotal moves only on a real
    // change and stays equal to the number of true flags.
    if (chosenGames[game] == chosen)
        return;
    chosenGames[game] = chosen;
    if (chosen)
        ++chosenTotal;
    else
        --chosenTotal;
}

void GameChooser::chooseAllShown()
{
    // Each game goes through setChosen, so the count stays in step; games the filter hides keep
    // their flags.
    for (std::size_t shown = 0; shown < shownCount(); ++shown)
        setChosen(shown, true);
}

void GameChooser::chooseNoneShown()
{
    for (std::size_t shown = 0; shown < shownCount(); ++shown)
        setChosen(shown, false);
}

std::string GameChooser::countText() const
{
    // The plural follows total(), not chosenTotal: a database of one game reads "0 of 1 game
    // chosen".
    return tarn2lumora::WithThousands(chosenTotal) + " of " + tarn2lumora::WithThousands(total())
        + (total() == 1 ? " game chosen" : " games chosen");
}

std::string GameChooser::preview(std::size_t shown) const
{
    return withReplacementCharacters(games->CheatFile(gameOf(shown)));
}

std::uint64_t GameChooser::total() const
{
    return games->GameCount();
}

std::uint64_t GameChooser::chosenCount() const
{
    return chosenTotal;
}

const std::vector<bool> &GameChooser::chosen() const
{
    return chosenGames;
}

const std::shared_ptr<const tarn2lumora::OpenedDatabase> &GameChooser::database() const
{
    return games;
}

GamesDialogLayout gamesDialogLayout(FormSize client)
{
    using FormDesign::kGamesDialogClient;
    constexpr int kMargin = 8;
    constexpr int kGap = 8;
    constexpr int kButtonWidth = 75;
    constexpr int kButtonHeight = 23;
    constexpr int kFieldHeight = 21;
    constexpr int kLabelHeight = 13;
    constexpr int kFilterLeft = 52;
    // The list's width at the designed size; the preview takes the rest.
    constexpr int kListWidth = 420;
    const int grownWidth = client.width - kGamesDialogClient.width;
    const auto atLeast0 = [](int n) { return std::max(0, n); };

    GamesDialogLayout layout;
    // The label ends 4 pixels short of the filter box, so it is 52 - 8 - 4 = 40 wide.
    layout.filterLabel = {kMargin, kMargin + 4, kFilterLeft - kMargin - 4, kLabelHeight};
    layout.filter = {kFilterLeft, kMargin, atLeast0(client.width - kFilterLeft - kMargin),
                     kFieldHeight};
    // top sits under the filter box: 8 + 21 + 8 = 37. bottom is the buttons' top edge, and the
    // list and preview fill the space between them less one gap.
    const int top = kMargin + kFieldHeight + kGap;
    const int bottom = client.height - kMargin - kButtonHeight;
    const int height = atLeast0(bottom - kGap - top);
    // Growing or shrinking, the list and the preview share the difference.
    const int listWidth = atLeast0(kListWidth + grownWidth / 2);
    layout.list = {kMargin, top, listWidth, height};
    const int previewLeft = kMargin + listWidth + kGap;
    layout.preview = {previewLeft, top, atLeast0(client.width - kMargin - previewLeft), height};
    layout.all = {kMargin, bottom, kButtonWidth, kButtonHeight};
    // None follows All with a 6-pixel gap, not kGap.
    layout.none = {kMargin + kButtonWidth + 6, bottom, kButtonWidth, kButtonHeight};
    layout.close = {client.width - kMargin - kButtonWidth, bottom, kButtonWidth, kButtonHeight};
    const int countLeft = layout.none.left + kButtonWidth + kGap;
    // The count is centred on the buttons, (23 - 13) / 2 = 5 pixels below their top, and stretches
    // from after None to a gap before Close.
    layout.count = {countLeft, bottom + (kButtonHeight - kLabelHeight) / 2,
                    atLeast0(layout.close.left - kGap - countLeft), kLabelHeight};
    return layout;
}
