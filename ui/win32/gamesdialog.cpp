#include "gamesdialog.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "common.h"
#include "formpresenter.h"
#include "tarn2lumora/platform.h"

namespace {

// A cell's room beside its text at 96 DPI, and the least width of the
// name's column.
constexpr int kCellPadding = 16;
constexpr int kNameMinWidth = 80;
// The smallest client area the dialog can be made, at 96 DPI.
constexpr FormSize kMinimumClient{420, 220};
// The preview's font height at 96 DPI (negative: the characters' height).
constexpr int kFixedFontHeight = -12;

std::wstring widen(const std::string &utf8)
{
    return tarn2lumora::WidenPath(utf8);
}

std::wstring windowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A cheat file's lines end in CR LF, as an edit box breaks them; a lone LF
// gets its CR.
std::wstring withCrLf(const std::wstring &text)
{
    std::wstring lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            lines += L'\r';
        lines += text[i];
    }
    return lines;
}

// A message box with `e`'s message over the dialog.
void showError(HWND dialog, const std::exception &e)
{
    MessageBoxW(dialog, widen(e.what()).c_str(), widen(FormDesign::kGamesDialogCaption).c_str(),
                MB_OK | MB_ICONERROR);
}

}  // namespace

GamesDialog::GamesDialog(GameChooser &chooser)
    : chooser_(chooser)
{
}

GamesDialog::~GamesDialog()
{
    for (HFONT font : {font_, fixedFont_})
        if (font != nullptr)
            DeleteObject(font);
}

void GamesDialog::show(HINSTANCE instance, HWND owner, GameChooser &chooser)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    GamesDialog dialog(chooser);
    const std::vector<WORD> dialogTemplate =
        emptyDialogTemplate(widen(FormDesign::kGamesDialogCaption));
    if (DialogBoxIndirectParamW(instance,
                                reinterpret_cast<const DLGTEMPLATE *>(dialogTemplate.data()),
                                owner, &GamesDialog::dialogProc,
                                reinterpret_cast<LPARAM>(&dialog))
        == -1)
        throw std::runtime_error("cannot open the games list");
}

INT_PTR CALLBACK GamesDialog::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        reinterpret_cast<GamesDialog *>(lParam)->dialog_ = dialog;
    }
    auto *self = reinterpret_cast<GamesDialog *>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr)
        return FALSE;
    // An exception must not cross the system's frames: it is shown, and
    // the dialog goes on, or closes when it could not be made.
    try {
        return self->handleMessage(message, wParam, lParam);
    } catch (const std::exception &e) {
        showError(dialog, e);
        if (message == WM_INITDIALOG)
            EndDialog(dialog, 0);
    }
    return TRUE;
}

INT_PTR GamesDialog::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        createControls();
        applyDpi(dpiOf(dialog_));
        // The client area as designed, the frame around it, centred on the
        // owner (without one, on the screen); within the work area of the
        // owner's monitor, which a small screen at a large scale may not
        // give it whole.
        RECT outer, client;
        GetWindowRect(dialog_, &outer);
        GetClientRect(dialog_, &client);
        HWND owner = GetWindow(dialog_, GW_OWNER);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT &work = monitor.rcWork;
        const int width = std::min<int>(work.right - work.left,
                                        (outer.right - outer.left) - client.right
                                            + scaled(FormDesign::kGamesDialogClient.width));
        const int height = std::min<int>(work.bottom - work.top,
                                         (outer.bottom - outer.top) - client.bottom
                                             + scaled(FormDesign::kGamesDialogClient.height));
        RECT around = work;
        if (owner != nullptr)
            GetWindowRect(owner, &around);
        const int left = std::clamp<int>((around.left + around.right - width) / 2, work.left,
                                         work.right - width);
        const int top = std::clamp<int>((around.top + around.bottom - height) / 2, work.top,
                                        work.bottom - height);
        SetWindowPos(dialog_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        placeControls();
        refreshList();
        SetFocus(filter_);
        return FALSE;
    }
    case WM_SIZE:
        placeControls();
        return TRUE;
    case WM_GETMINMAXINFO: {
        if (filter_ == nullptr)
            break;
        RECT outer, client;
        GetWindowRect(dialog_, &outer);
        GetClientRect(dialog_, &client);
        auto *limits = reinterpret_cast<MINMAXINFO *>(lParam);
        limits->ptMinTrackSize.x =
            (outer.right - outer.left) - client.right + scaled(kMinimumClient.width);
        limits->ptMinTrackSize.y =
            (outer.bottom - outer.top) - client.bottom + scaled(kMinimumClient.height);
        return TRUE;
    }
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI: drawn anew at it, in the
        // rectangle the system suggests.
        applyDpi(HIWORD(wParam));
        const auto *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(dialog_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        placeControls();
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog_, 0);
            return TRUE;
        case kFilterId:
            if (HIWORD(wParam) == EN_CHANGE) {
                // Rows are numbered anew: the selection and the focus go
                // first, from their rows alone (clearing every row's state
                // would walk a million rows).
                for (const UINT which : {LVNI_SELECTED, LVNI_FOCUSED}) {
                    const int item = ListView_GetNextItem(list_, -1, which);
                    if (item >= 0)
                        ListView_SetItemState(list_, item, 0, LVIS_SELECTED | LVIS_FOCUSED);
                }
                chooser_.setFilter(tarn2lumora::NarrowPath(windowText(filter_)));
                refreshList();
                return TRUE;
            }
            break;
        case kAllId:
        case kNoneId:
            if (HIWORD(wParam) == BN_CLICKED) {
                if (LOWORD(wParam) == kAllId)
                    chooser_.chooseAllShown();
                else
                    chooser_.chooseNoneShown();
                lastRow_.reset();
                InvalidateRect(list_, nullptr, FALSE);
                showCount();
                return TRUE;
            }
            break;
        }
        break;
    case WM_NOTIFY: {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        if (header->idFrom == static_cast<UINT_PTR>(kListId)) {
            SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, handleNotify(header));
            return TRUE;
        }
        break;
    }
    case WM_CLOSE:
        EndDialog(dialog_, 0);
        return TRUE;
    }
    return FALSE;
}

LRESULT GamesDialog::handleNotify(NMHDR *header)
{
    switch (header->code) {
    case LVN_GETDISPINFOW: {
        LVITEMW &item = reinterpret_cast<NMLVDISPINFOW *>(header)->item;
        if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= chooser_.shownCount())
            return 0;
        const GameChooser::Row &game = row(static_cast<std::size_t>(item.iItem));
        if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
            std::wstring text;
            switch (item.iSubItem) {
            case Code:
                text = widen(game.code);
                break;
            case Identifier:
                text = widen(game.id);
                break;
            case Name:
                text = widen(game.name);
                break;
            case Cheats:
                text = std::to_wstring(game.cheats);
                break;
            }
            lstrcpynW(item.pszText, text.c_str(), item.cchTextMax);
        }
        if ((item.mask & LVIF_STATE) != 0) {
            // The check box: state image 1 unticked, 2 ticked.
            item.state = (item.state & ~LVIS_STATEIMAGEMASK)
                | INDEXTOSTATEIMAGEMASK(game.chosen ? 2 : 1);
            item.stateMask |= LVIS_STATEIMAGEMASK;
        }
        return 0;
    }
    case LVN_ITEMCHANGED: {
        const auto *change = reinterpret_cast<const NMLISTVIEW *>(header);
        if ((change->uChanged & LVIF_STATE) != 0
            && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED) != 0)
            showPreview();
        return 0;
    }
    case LVN_ODSTATECHANGED:
        showPreview();
        return 0;
    case LVN_ODFINDITEMW:
        // Typing in the list looks for nothing: the filter box finds games.
        return -1;
    }
    return 0;
}

LRESULT CALLBACK GamesDialog::listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self)
{
    auto *dialog = reinterpret_cast<GamesDialog *>(self);
    try {
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // A click on a check box ticks it or clears it, and selects its
            // row; the list itself could not keep the tick of a row it does
            // not hold.
            LVHITTESTINFO hit = {};
            hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (ListView_SubItemHitTest(list, &hit) >= 0 && hit.iSubItem == Code
                && (hit.flags & LVHT_ONITEMSTATEICON) != 0) {
                SetFocus(list);
                ListView_SetItemState(list, hit.iItem, LVIS_SELECTED | LVIS_FOCUSED,
                                      LVIS_SELECTED | LVIS_FOCUSED);
                dialog->toggle(hit.iItem);
                return 0;
            }
            break;
        }
        case WM_KEYDOWN:
            // Space ticks or clears the focused row's check box.
            if (wParam == VK_SPACE) {
                const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
                if (focused >= 0)
                    dialog->toggle(focused);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == L' ')
                return 0;
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(list, &GamesDialog::listProc, 0);
            break;
        }
    } catch (const std::exception &e) {
        showError(dialog->dialog_, e);
        return 0;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

void GamesDialog::createControls()
{
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog_, GWLP_HINSTANCE));
    const auto child = [&](DWORD exStyle, const wchar_t *className, const std::wstring &text,
                           DWORD style, int id) {
        HWND control = CreateWindowExW(exStyle, className, text.c_str(),
                                       WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialog_,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                       instance, nullptr);
        if (control == nullptr)
            throw std::runtime_error("cannot create the games list's controls");
        return control;
    };
    // Made in the tab order: the filter box, the list, the preview, All,
    // None, Close.
    filterLabel_ = child(0, L"STATIC", widen(FormDesign::kGamesFilterLabel), SS_LEFT,
                         kFilterLabelId);
    filter_ = child(WS_EX_CLIENTEDGE, L"EDIT", widen(chooser_.filter()),
                    WS_TABSTOP | ES_AUTOHSCROLL, kFilterId);
    const std::wstring placeholder = widen(FormDesign::kGamesFilterPlaceholder);
    SendMessageW(filter_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(placeholder.c_str()));
    // Virtual (owner data): the list holds only a count, its selection and
    // its focus, and asks for the rest of what it draws.
    list_ = child(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                  WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                  kListId);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT
                                                 | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
    // The check boxes' state images are asked for with the rest.
    ListView_SetCallbackMask(list_, LVIS_STATEIMAGEMASK);
    const char *headings[ColumnCount] = {FormDesign::kGamesCodeHeading,
                                         FormDesign::kGamesIdHeading,
                                         FormDesign::kGamesNameHeading,
                                         FormDesign::kGamesCheatsHeading};
    for (int column = 0; column < ColumnCount; ++column) {
        std::wstring heading = widen(headings[column]);
        LVCOLUMNW spec = {};
        spec.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
        spec.fmt = column == Cheats ? LVCFMT_RIGHT : LVCFMT_LEFT;
        spec.pszText = heading.data();
        spec.iSubItem = column;
        ListView_InsertColumn(list_, column, &spec);
    }
    SetWindowSubclass(list_, &GamesDialog::listProc, 0, reinterpret_cast<DWORD_PTR>(this));
    preview_ = child(WS_EX_CLIENTEDGE, L"EDIT", L"",
                     WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY
                         | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                     kPreviewId);
    // However long a game's file is.
    SendMessageW(preview_, EM_SETLIMITTEXT, 0, 0);
    all_ = child(0, L"BUTTON", widen(FormDesign::kAllCaption), WS_TABSTOP | BS_PUSHBUTTON,
                 kAllId);
    none_ = child(0, L"BUTTON", widen(FormDesign::kNoneCaption), WS_TABSTOP | BS_PUSHBUTTON,
                  kNoneId);
    count_ = child(0, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kCountId);
    close_ = child(0, L"BUTTON", widen(FormDesign::kGamesCloseCaption),
                   WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL);
}

void GamesDialog::applyDpi(UINT dpi)
{
    dpi_ = dpi;
    HFONT font = makeFormFont(dpi_);
    HFONT fixedFont = CreateFontW(scaled(kFixedFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                  FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                                  L"Courier New");
    for (HWND control : {filterLabel_, filter_, list_, all_, none_, count_, close_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(preview_, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont), FALSE);
    for (HFONT old : {font_, fixedFont_})
        if (old != nullptr)
            DeleteObject(old);
    font_ = font;
    fixedFont_ = fixedFont;

    // Each fixed column as wide as its heading or its widest text, the
    // code's with its check box; the name's takes the rest (placeControls).
    HDC dc = GetDC(list_);
    HGDIOBJ previous = SelectObject(dc, font_);
    const auto widthOf = [dc](const std::wstring &text) {
        SIZE size = {};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
    int box = 0, boxHeight = 0;
    if (HIMAGELIST boxes = ListView_GetImageList(list_, LVSIL_STATE))
        ImageList_GetIconSize(boxes, &box, &boxHeight);
    const auto fit = [&](int column, const char *heading, const wchar_t *widest, int extra) {
        ListView_SetColumnWidth(list_, column,
                                std::max(widthOf(widest) + extra,
                                         widthOf(widen(heading)) + scaled(kCellPadding)));
    };
    fit(Code, FormDesign::kGamesCodeHeading, L"WWWW", box + scaled(kCellPadding));
    fit(Identifier, FormDesign::kGamesIdHeading, L"00000000", scaled(kCellPadding));
    fit(Cheats, FormDesign::kGamesCheatsHeading, L"00000", scaled(kCellPadding));
    SelectObject(dc, previous);
    ReleaseDC(list_, dc);
}

int GamesDialog::scaled(int designed) const
{
    return MulDiv(designed, static_cast<int>(dpi_), kDesignDpi);
}

void GamesDialog::placeControls()
{
    RECT client;
    GetClientRect(dialog_, &client);
    const int dpi = static_cast<int>(dpi_);
    const GamesDialogLayout layout =
        gamesDialogLayout({MulDiv(static_cast<int>(client.right), kDesignDpi, dpi),
                           MulDiv(static_cast<int>(client.bottom), kDesignDpi, dpi)});
    const std::pair<HWND, FormRect> places[] = {
        {filterLabel_, layout.filterLabel}, {filter_, layout.filter}, {list_, layout.list},
        {preview_, layout.preview},         {all_, layout.all},       {none_, layout.none},
        {count_, layout.count},             {close_, layout.close}};
    for (const auto &[control, rect] : places) {
        // Edges, not sizes, are scaled, so that neighbours stay apart as
        // designed.
        const int left = scaled(rect.left), top = scaled(rect.top);
        MoveWindow(control, left, top, scaled(rect.left + rect.width) - left,
                   scaled(rect.top + rect.height) - top, TRUE);
    }
    // The name's column takes the list's width that the others leave, and
    // the room of a vertical scroll bar, which a long list shows: the
    // cheats' column stays in sight.
    RECT inside;
    GetClientRect(list_, &inside);
    if ((GetWindowLongPtrW(list_, GWL_STYLE) & WS_VSCROLL) == 0)
        inside.right -= GetSystemMetrics(SM_CXVSCROLL);
    const int others = ListView_GetColumnWidth(list_, Code)
        + ListView_GetColumnWidth(list_, Identifier) + ListView_GetColumnWidth(list_, Cheats);
    ListView_SetColumnWidth(list_, Name, std::max(scaled(kNameMinWidth),
                                                  static_cast<int>(inside.right) - others));
}

void GamesDialog::refreshList()
{
    lastRow_.reset();
    // A list counts its rows in an int: more games than that show the
    // first ones.
    ListView_SetItemCountEx(list_, FormPresenter::clampedToInt(chooser_.shownCount()), 0);
    if (chooser_.shownCount() != 0)
        ListView_EnsureVisible(list_, 0, FALSE);
    InvalidateRect(list_, nullptr, FALSE);
    showPreview();
    showCount();
}

void GamesDialog::showCount()
{
    SetWindowTextW(count_, widen(chooser_.countText()).c_str());
}

void GamesDialog::showPreview()
{
    int selected = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
    if (selected >= 0 && static_cast<std::size_t>(selected) >= chooser_.shownCount())
        selected = -1;
    if (selected == previewed_)
        return;
    previewed_ = selected;
    SetWindowTextW(preview_,
                   selected < 0
                       ? L""
                       : withCrLf(widen(chooser_.preview(static_cast<std::size_t>(selected))))
                             .c_str());
}

void GamesDialog::toggle(int item)
{
    if (item < 0 || static_cast<std::size_t>(item) >= chooser_.shownCount())
        return;
    const auto shown = static_cast<std::size_t>(item);
    chooser_.setChosen(shown, !chooser_.shownRow(shown).chosen);
    lastRow_.reset();
    ListView_RedrawItems(list_, item, item);
    showCount();
}

const GameChooser::Row &GamesDialog::row(std::size_t shown)
{
    if (!lastRow_ || lastRow_->first != shown)
        lastRow_.emplace(shown, chooser_.shownRow(shown));
    return lastRow_->second;
}
