// The games list of the Win32 window: a filter box, the games the filter
// shows with a check box each, the cheat file of the selected game beside
// them, read-only, and All, None, the count and Close under them. The list
// is virtual: it asks the GameChooser (ui/gamechooser.h) for the rows it
// draws, and holds none of them, however many games there are. What the
// user does goes to the chooser, which decides; the dialog draws what it
// says. Modal, sizeable, drawn at its monitor's DPI; Esc closes it.
#ifndef TARN2LUMORA_UI_WIN32_GAMESDIALOG_H_
#define TARN2LUMORA_UI_WIN32_GAMESDIALOG_H_

#include <windows.h>

#include <cstddef>
#include <optional>
#include <utility>

#include "gamechooser.h"

class GamesDialog
{
public:
    // The dialog's controls (Close is IDCANCEL).
    static constexpr int kFilterLabelId = 301;
    static constexpr int kFilterId = 302;
    static constexpr int kListId = 303;
    static constexpr int kPreviewId = 304;
    static constexpr int kAllId = 305;
    static constexpr int kNoneId = 306;
    static constexpr int kCountId = 307;
    // The list's columns, in their order; the check box stands in the
    // first.
    enum Column { Code, Identifier, Name, Cheats, ColumnCount };

    // Shows the games list of `chooser`, owned by `owner`; returns when it
    // is closed, the choice left in the chooser.
    static void show(HINSTANCE instance, HWND owner, GameChooser &chooser);

private:
    explicit GamesDialog(GameChooser &chooser);
    ~GamesDialog();
    GamesDialog(const GamesDialog &) = delete;
    GamesDialog &operator=(const GamesDialog &) = delete;

    static INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR subclassId, DWORD_PTR self);
    INT_PTR handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleNotify(NMHDR *header);
    void createControls();
    // Makes the fonts for `dpi` and gives them to the controls.
    void applyDpi(UINT dpi);
    // Puts the controls where gamesDialogLayout has them for the client
    // area, at the dialog's DPI.
    void placeControls();
    int scaled(int designed) const;

    // The list shows the rows the chooser shows now, none selected.
    void refreshList();
    void showCount();
    // The selected row's cheat file in the preview (none: empty).
    void showPreview();
    // The row's check box, ticked or not.
    void toggle(int item);
    const GameChooser::Row &row(std::size_t shown);

    GameChooser &chooser_;
    HWND dialog_ = nullptr;
    HWND filterLabel_ = nullptr, filter_ = nullptr, list_ = nullptr, preview_ = nullptr,
         all_ = nullptr, none_ = nullptr, count_ = nullptr, close_ = nullptr;
    UINT dpi_ = 96;
    HFONT font_ = nullptr;
    // The preview's: fixed pitch, as the file reads in an editor.
    HFONT fixedFont_ = nullptr;
    // The row asked for last: the list asks for each of its cells in turn.
    std::optional<std::pair<std::size_t, GameChooser::Row>> lastRow_;
    // The row whose cheat file the preview shows; -1 for none.
    int previewed_ = -1;
};

#endif  // TARN2LUMORA_UI_WIN32_GAMESDIALOG_H_
