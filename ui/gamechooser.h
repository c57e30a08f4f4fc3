// The games list of the window, without a toolkit: the games of an opened
// database (tarn2lumora::OpenedDatabase) that the filter box shows, which
// of them are chosen for the next run, the count under the list and the
// cheat file of the game selected. Each window's games dialog only draws
// rows it asks for by number (a virtual list) and forwards what the user
// does; the chooser decides.
//
//   GameChooser chooser(database);          // every game chosen
//   chooser.setFilter("zel");               // shownCount() narrows
//   chooser.setChosen(0, false);            // the first game shown
//   chooser.countText();                    // "2,999 of 3,000 games chosen"
//   chooser.preview(1);                     // the second one's cheat file
//
// Rows are numbered as the filter shows them: 0 to shownCount() - 1, in
// the database's order. Text is UTF-8 for display: what is not (a name in
// another encoding) comes with replacement characters.
#ifndef TARN2LUMORA_UI_GAMECHOOSER_H_
#define TARN2LUMORA_UI_GAMECHOOSER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/games.h"
#include "ui/formdesign.h"

class GameChooser
{
public:
    // One game as the list shows it.
    struct Row
    {
        std::string code;  // four characters, "\xNN" for a byte that is not printable
        std::string id;    // eight hex digits
        std::string name;
        std::uint32_t cheats = 0;  // the cheats its file holds, not counting folders
        bool chosen = false;
    };

    // Every game of `database` chosen, no filter.
    explicit GameChooser(std::shared_ptr<const tarn2lumora::OpenedDatabase> database);

    // The rows the filter shows.
    std::size_t shownCount() const;
    // REQUIRES: shown < shownCount(), here and below.
    Row shownRow(std::size_t shown) const;

    // The filter box's text, UTF-8 as typed (see tarn2lumora::GameMatcher:
    // part of a code, identifier or name in any case, or a pattern with "*"
    // and "?" as --game takes it). Rows are numbered anew.
    void setFilter(const std::string &text);
    const std::string &filter() const;

    // A row's check box.
    void setChosen(std::size_t shown, bool chosen);
    // All and None: the games the filter shows, and no other.
    void chooseAllShown();
    void chooseNoneShown();

    // "12 of 3,000 games chosen", "1 of 1 game chosen".
    std::string countText() const;
    // The row's cheat file as a run writes it, for display.
    std::string preview(std::size_t shown) const;

    // The database's games, and how many of them are chosen.
    std::uint64_t total() const;
    std::uint64_t chosenCount() const;

    // For the run: one flag per game of the database, in its order.
    const std::vector<bool> &chosen() const;
    const std::shared_ptr<const tarn2lumora::OpenedDatabase> &database() const;

private:
    std::shared_ptr<const tarn2lumora::OpenedDatabase> games;
    std::vector<bool> chosenGames;
    std::uint64_t chosenTotal = 0;
    std::string filterText;
    tarn2lumora::GameMatcher matcher;
    // The games the filter shows, by their number in the database; empty
    // while it shows them all (allShown).
    std::vector<std::uint32_t> shownGames;
    bool allShown = true;

    std::size_t gameOf(std::size_t shown) const;
    // The games that `next` matches, of all or of those `among`, in order.
    std::vector<std::uint32_t> matching(const tarn2lumora::GameMatcher &next,
                                        const std::vector<std::uint32_t> *among) const;
    // What reading ahead read: kept, so that the reads are not left out.
    mutable unsigned char warmed = 0;
};

// Where the games dialog's controls stand in a client area of `client`
// (design pixels): the filter box and its label at the top, the list and
// the preview of the selected game's cheat file side by side under it,
// All, None, the count and Close in a row at the bottom. At
// FormDesign::kGamesDialogClient they stand as designed; a larger dialog
// gives its width to the list and the preview, half each, and its height
// to both; a smaller one never makes a rectangle's size negative.
struct GamesDialogLayout
{
    FormRect filterLabel;
    FormRect filter;
    FormRect list;
    FormRect preview;
    FormRect all;
    FormRect none;
    FormRect count;
    FormRect close;
};
GamesDialogLayout gamesDialogLayout(FormSize client);

#endif  // TARN2LUMORA_UI_GAMECHOOSER_H_
