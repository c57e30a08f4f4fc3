#include "Unit1.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common.h"
#include "formlogic.h"
#include "gamesdialog.h"
#include "tarn2lumora/platform.h"

namespace {

std::wstring widen(const std::string &utf8)
{
    return tarn2lumora::WidenPath(utf8);
}

std::string narrow(const std::wstring &utf16)
{
    return tarn2lumora::NarrowPath(utf16);
}

std::wstring windowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void moveTo(HWND control, const FormRect &rect, BOOL repaint)
{
    MoveWindow(control, rect.left, rect.top, rect.width, rect.height, repaint);
}

// An edit box or a tooltip shows "\r\n" as a line break.
std::wstring withCarriageReturns(std::wstring text)
{
    for (std::size_t at = 0; (at = text.find(L'\n', at)) != std::wstring::npos; at += 2)
        text.insert(at, 1, L'\r');
    return text;
}

void registerWindowClass(HINSTANCE instance, WNDPROC windowProc)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = TForm1::kClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("cannot register the window class");
}

// Opens the folder dialog at `startFolder`, and gives the dialog its
// caption whatever the system's language. The folder is selected as the
// dialog starts and once more after it has started: a dialog that is still
// filling its tree can miss the first (wine's now and then opens at the
// desktop).
int CALLBACK browseCallback(HWND dialog, UINT message, LPARAM, LPARAM startFolder)
{
    if (message == BFFM_INITIALIZED) {
        SetWindowTextW(dialog, widen(FormDesign::kFolderDialogCaption).c_str());
        const auto *folder = reinterpret_cast<const std::wstring *>(startFolder);
        if (!folder->empty()) {
            const auto path = reinterpret_cast<LPARAM>(folder->c_str());
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, path);
            PostMessageW(dialog, BFFM_SETSELECTIONW, TRUE, path);
        }
    }
    return 0;
}

bool isFolder(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The Details dialog: the text, read-only and selectable, in a box that
// follows the dialog's size, and Close (or Esc).
constexpr int kDetailsTextId = 201;

constexpr int kSaveDetailsId = 202;

struct DetailsDialogData
{
    const std::wstring *text;
    // What "Save..." writes.
    const std::string *whole;
    HFONT font;
};

// Asks in the system's save dialog, which asks before it replaces a file,
// for a file to write: `offered` is the path first offered (the dialog opens
// in its folder, when it has one), `filter` the dialog's filter and
// `extension` what a name typed without one gets (none when null). Empty
// when the user cancels.
std::wstring askFileToWrite(HWND owner, const std::wstring &offered, const wchar_t *filter,
                            const wchar_t *extension)
{
    const std::size_t nameStart = offered.find_last_of(L"\\/") + 1;
    const std::wstring folder = offered.substr(0, nameStart), name = offered.substr(nameStart);
    std::vector<wchar_t> file(32768, L'\0');
    std::copy_n(name.begin(), std::min(name.size(), file.size() - 1), file.begin());
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = extension;
    // OFN_NOCHANGEDIR: see RzButtonEdit1ButtonClick.
    dialog.Flags =
        OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog))
        return std::wstring();
    return file.data();
}

// "Save...": every warning into a text file the user names.
void saveDetailsFrom(HWND dialog, const std::string &whole)
{
    const std::wstring file =
        askFileToWrite(dialog, L"warnings.txt", L"*.txt\0*.txt\0*.*\0*.*\0", nullptr);
    if (file.empty())
        return;
    const std::string error = FormPresenter::saveDetails(tarn2lumora::NarrowPath(file), whole);
    if (!error.empty())
        MessageBoxW(dialog, tarn2lumora::WidenPath(error).c_str(), L"Details", MB_OK | MB_ICONERROR);
}

void placeDetailsControls(HWND dialog)
{
    RECT client;
    GetClientRect(dialog, &client);
    const int dpi = static_cast<int>(dpiOf(dialog));
    const int margin = MulDiv(8, dpi, kDesignDpi), buttonWidth = MulDiv(75, dpi, kDesignDpi),
              buttonHeight = MulDiv(25, dpi, kDesignDpi);
    MoveWindow(GetDlgItem(dialog, kDetailsTextId), margin, margin,
               std::max(0, static_cast<int>(client.right) - 2 * margin),
               std::max(0, static_cast<int>(client.bottom) - 3 * margin - buttonHeight), TRUE);
    MoveWindow(GetDlgItem(dialog, IDCANCEL), client.right - margin - buttonWidth,
               client.bottom - margin - buttonHeight, buttonWidth, buttonHeight, TRUE);
    MoveWindow(GetDlgItem(dialog, kSaveDetailsId), client.right - 2 * (margin + buttonWidth),
               client.bottom - margin - buttonHeight, buttonWidth, buttonHeight, TRUE);
}

INT_PTR CALLBACK detailsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const auto *data = reinterpret_cast<const DetailsDialogData *>(lParam);
        HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
        HWND text = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", data->text->c_str(),
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL
                                        | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL
                                        | ES_AUTOVSCROLL,
                                    0, 0, 0, 0, dialog,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDetailsTextId)),
                                    instance, nullptr);
        HWND close = CreateWindowExW(0, L"BUTTON", L"Close",
                                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0,
                                     0, 0, dialog,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)),
                                     instance, nullptr);
        HWND save = CreateWindowExW(
            0, L"BUTTON", tarn2lumora::WidenPath(FormDesign::kSaveDetailsCaption).c_str(),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, dialog,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSaveDetailsId)), instance, nullptr);
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(data->whole));
        for (HWND control : {text, close, save})
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(data->font), FALSE);
        const int dpi = static_cast<int>(dpiOf(dialog));
        SetWindowPos(dialog, nullptr, 0, 0, MulDiv(560, dpi, kDesignDpi),
                     MulDiv(320, dpi, kDesignDpi), SWP_NOMOVE | SWP_NOZORDER);
        placeDetailsControls(dialog);
        SetFocus(close);
        return FALSE;
    }
    case WM_SIZE:
        placeDetailsControls(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        if (LOWORD(wParam) == kSaveDetailsId && HIWORD(wParam) == BN_CLICKED) {
            saveDetailsFrom(dialog, *reinterpret_cast<const std::string *>(
                                        GetWindowLongPtrW(dialog, DWLP_USER)));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

TForm1::TForm1(HINSTANCE instance)
    : instance_(instance)
{
    registerWindowClass(instance_, &TForm1::windowProc);
    // The window's position as designed, and its outer size, frame and
    // title bar included, as designed at 96 DPI; sizeable, with the system
    // menu and the minimise and maximise buttons. Its DPI is known once it
    // stands on a monitor.
    Form1 = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName,
                            widen(FormDesign::kCaption).c_str(),
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, FormDesign::kFormPosition.x,
                            FormDesign::kFormPosition.y, FormDesign::kFormOuterSize.width,
                            FormDesign::kFormOuterSize.height, nullptr, nullptr, instance_,
                            this);
    if (Form1 == nullptr)
        throw std::runtime_error("cannot create the main window");
    dpi_ = dpiOf(Form1);
    if (dpi_ != kDesignDpi)
        SetWindowPos(Form1, nullptr, 0, 0, scaled(FormDesign::kFormOuterSize.width),
                     scaled(FormDesign::kFormOuterSize.height),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    {
        // The client area at the designed size, in design pixels: what the
        // window has beyond it goes to the fields.
        RECT client;
        GetClientRect(Form1, &client);
        designedClient_ = {unscaled(static_cast<int>(client.right)),
                           unscaled(static_cast<int>(client.bottom))};
    }
    createControls();
    StartupDir = tarn2lumora::StartupDirectory();
    RzLauncher2 = tarn2lumora::MakeSystemLauncher();
    DragAcceptFiles(Form1, TRUE);
    tasksWindow_ = Form1;
    FormView &view = *this;
    presenter_ = std::make_unique<FormPresenter>(view, *RzLauncher2, StartupDir,
                                                 FormPresenter::DetailsPlacement::BesideOk);
    presenter_->layout();
}

TForm1::~TForm1()
{
    // Stops a run that goes on and waits for its thread.
    presenter_.reset();
    if (Form1 != nullptr) {
        // Not closed by the user: the thread's message loop goes on.
        endsMessageLoop_ = false;
        DestroyWindow(Form1);
    }
    if (font_ != nullptr)
        DeleteObject(font_);
}

void TForm1::createControls()
{
    const auto child = [this](const wchar_t *className, const std::wstring &text, DWORD style,
                              int id) {
        HWND control = CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                       0, 0, 0, 0, Form1,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                       instance_, nullptr);
        if (control == nullptr)
            throw std::runtime_error("cannot create the window's controls");
        return control;
    };
    // Created in the tab order: OK, the input file field, the output folder
    // field, the Replace check box, Games.... Each "..." button comes just before its
    // field: above it, so that the field does not paint over it.
    Button1 = child(L"BUTTON", widen(FormDesign::kButton1Caption),
                    WS_TABSTOP | BS_DEFPUSHBUTTON, kButton1Id);
    RzButtonEdit1 = createButtonEdit(kRzButtonEdit1Id, kRzButtonEdit1ButtonId,
                                     &RzButtonEdit1Button);
    RzButtonEdit2 = createButtonEdit(kRzButtonEdit2Id, kRzButtonEdit2ButtonId,
                                     &RzButtonEdit2Button);
    SetWindowTextW(RzButtonEdit2, widen(defaultOutputFolder()).c_str());
    replaceCheck = child(L"BUTTON", widen(FormDesign::kReplaceCaption),
                         WS_TABSTOP | BS_AUTOCHECKBOX, kReplaceCheckId);
    gamesButton = child(L"BUTTON", widen(FormDesign::kGamesCaption), WS_TABSTOP | BS_PUSHBUTTON,
                        kGamesButtonId);

    Label1 = child(L"STATIC", widen(FormDesign::kLabel1Caption), SS_LEFT | SS_NOPREFIX,
                   kLabel1Id);
    Label2 = child(L"STATIC", widen(FormDesign::kLabel2Caption), SS_LEFT | SS_NOPREFIX,
                   kLabel2Id);

    // Placed by the presenter once it is made.
    statusLabel = child(L"STATIC", L"", SS_CENTER | SS_NOPREFIX | SS_NOTIFY | SS_EDITCONTROL,
                        kStatusLabelId);
    progressBar = child(PROGRESS_CLASSW, L"", PBS_SMOOTH, kProgressBarId);
    ShowWindow(progressBar, SW_HIDE);
    detailsButton = child(L"BUTTON", widen(FormDesign::kDetailsCaption),
                          WS_TABSTOP | BS_PUSHBUTTON, kDetailsButtonId);
    ShowWindow(detailsButton, SW_HIDE);
    openFolderButton = child(L"BUTTON", widen(FormDesign::kOpenFolderCaption),
                             WS_TABSTOP | BS_PUSHBUTTON, kOpenFolderButtonId);
    ShowWindow(openFolderButton, SW_HIDE);
    packButton = child(L"BUTTON", widen(FormDesign::kPackCaption), WS_TABSTOP | BS_PUSHBUTTON,
                       kPackButtonId);

    statusTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Form1, nullptr,
                                instance_, nullptr);
    if (statusTip != nullptr) {
        TTTOOLINFOW tool = {};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = Form1;
        tool.uId = reinterpret_cast<UINT_PTR>(statusLabel);
        tool.lpszText = statusTipText_.data();
        SendMessageW(statusTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(statusTip, TTM_SETMAXTIPWIDTH, 0, 600);
        SendMessageW(statusTip, TTM_ACTIVATE, FALSE, 0);
    }
    applyFont();
    placeControls();
}

HWND TForm1::createButtonEdit(int id, int buttonId, HWND *button)
{
    // A sibling, not a child of the edit box: an edit box paints over its
    // children. Pressing it gives the focus back to the field.
    *button = CreateWindowExW(0, L"BUTTON", L"...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0,
                              0, 0, Form1,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttonId)), instance_,
                              nullptr);
    // WS_CLIPSIBLINGS keeps the field's painting out of its button.
    HWND field = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS
                                     | ES_AUTOHSCROLL,
                                 0, 0, 0, 0, Form1,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_,
                                 nullptr);
    if (*button == nullptr || field == nullptr)
        throw std::runtime_error("cannot create the window's controls");
    SetWindowSubclass(field, &TForm1::fieldProc, 0, reinterpret_cast<DWORD_PTR>(this));
    return field;
}

void TForm1::applyFont()
{
    HFONT font = makeFormFont(dpi_);
    if (font == nullptr)
        return;
    for (HWND control = GetWindow(Form1, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT))
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (font_ != nullptr)
        DeleteObject(font_);
    font_ = font;
}

void TForm1::placeControls()
{
    moveTo(Button1, scaled(FormDesign::kButton1Rect), TRUE);
    moveTo(replaceCheck, scaled(replaceRect_), TRUE);
    moveTo(openFolderButton, scaled(openFolderRect_), TRUE);
    moveTo(gamesButton, scaled(gamesRect_), TRUE);
    moveTo(packButton, scaled(FormDesign::kPackButtonRect), TRUE);
    const std::pair<HWND, HWND> fields[] = {{RzButtonEdit1, RzButtonEdit1Button},
                                            {RzButtonEdit2, RzButtonEdit2Button}};
    const FormRect fieldRects[] = {inputRect_, outputRect_};
    for (int i = 0; i < 2; ++i) {
        const auto [field, button] = fields[i];
        moveTo(field, scaled(fieldRects[i]), TRUE);
        // The button fills the right end of the field inside its border,
        // as a square.
        RECT inside;
        GetClientRect(field, &inside);
        MapWindowPoints(field, Form1, reinterpret_cast<POINT *>(&inside), 2);
        const int side = static_cast<int>(inside.bottom - inside.top);
        MoveWindow(button, inside.right - side, inside.top, side, side, TRUE);
        // After the font: a new font resets the margins.
        SendMessageW(field, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, side + scaled(1)));
    }
    placeLabels();
}

void TForm1::placeLabels()
{
    HDC dc = GetDC(Form1);
    HGDIOBJ previous = SelectObject(dc, font_);
    FormSize texts[2];
    for (int i = 0; i < 2; ++i) {
        const std::wstring text = windowText(i == 0 ? Label1 : Label2);
        SIZE size = {};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        texts[i] = {unscaled(static_cast<int>(size.cx)), unscaled(static_cast<int>(size.cy))};
    }
    SelectObject(dc, previous);
    ReleaseDC(Form1, dc);
    const FormPresenter::LabelRects rects = FormPresenter::labelRects(texts[0], texts[1]);
    moveTo(Label1, scaled(rects.label1), TRUE);
    moveTo(Label2, scaled(rects.label2), TRUE);
}

int TForm1::statusLineHeight() const
{
    HDC dc = GetDC(statusLabel);
    HGDIOBJ previous = SelectObject(dc, font_);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(statusLabel, dc);
    return unscaled(static_cast<int>(metrics.tmHeight));
}

int TForm1::scaled(int designed) const
{
    return MulDiv(designed, static_cast<int>(dpi_), kDesignDpi);
}

FormRect TForm1::scaled(const FormRect &designed) const
{
    // Edges, not sizes, are scaled, so that neighbours stay touching.
    const int left = scaled(designed.left), top = scaled(designed.top);
    return {left, top, scaled(designed.left + designed.width) - left,
            scaled(designed.top + designed.height) - top};
}

int TForm1::unscaled(int pixels) const
{
    // Rounded up: text measured at this DPI still fits once scaled back.
    const int dpi = static_cast<int>(dpi_);
    return (pixels * kDesignDpi + dpi - 1) / dpi;
}

void TForm1::takeArguments(const std::vector<std::wstring> &arguments)
{
    std::vector<std::string> words;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        words.push_back(narrow(arguments[i]));
    const WindowCommandLine line = parseWindowCommandLine(words);
    if (line.action == WindowCommandLine::Action::Open && !line.database.empty())
        presenter_->databaseGiven(line.database);
}

bool TForm1::isConverting() const
{
    return presenter_->isConverting();
}

void TForm1::show(int showCommand)
{
    ShowWindow(Form1, showCommand);
    UpdateWindow(Form1);
    SetForegroundWindow(Form1);
    SetFocus(Button1);
}

bool TForm1::preTranslateMessage(MSG *message)
{
    return Form1 != nullptr && IsDialogMessageW(Form1, message);
}

int TForm1::run()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!preTranslateMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}

void TForm1::showException(HWND owner, const std::exception &e)
{
    // The caption is the program's file name without its folder and suffix,
    // as the application's title would be.
    std::wstring title = widen(tarn2lumora::CurrentExecutablePath());
    title = title.substr(title.find_last_of(L"\\/") + 1);
    title = title.substr(0, title.rfind(L'.'));
    MessageBoxW(owner, widen(e.what()).c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

LRESULT CALLBACK TForm1::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        reinterpret_cast<TForm1 *>(create->lpCreateParams)->Form1 = window;
    }
    auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    // An exception must not cross the system's frames: it is shown, and the
    // message loop goes on.
    try {
        return form->handleMessage(message, wParam, lParam);
    } catch (const std::exception &e) {
        showException(window, e);
    }
    return 0;
}

LRESULT TForm1::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kButton1Id && HIWORD(wParam) == BN_CLICKED) {
            Button1Click();
            return 0;
        }
        if ((LOWORD(wParam) == kRzButtonEdit1ButtonId || LOWORD(wParam) == kRzButtonEdit2ButtonId)
            && HIWORD(wParam) == BN_CLICKED) {
            // The field keeps the focus, not its button.
            HWND field = LOWORD(wParam) == kRzButtonEdit1ButtonId ? RzButtonEdit1 : RzButtonEdit2;
            SetFocus(field);
            fieldButtonClick(field);
            return 0;
        }
        if (LOWORD(wParam) == kDetailsButtonId && HIWORD(wParam) == BN_CLICKED) {
            presenter_->detailsClicked();
            return 0;
        }
        if (LOWORD(wParam) == kPackButtonId && HIWORD(wParam) == BN_CLICKED) {
            presenter_->packClicked();
            return 0;
        }
        if (LOWORD(wParam) == kGamesButtonId && HIWORD(wParam) == BN_CLICKED) {
            presenter_->gamesClicked();
            return 0;
        }
        if (LOWORD(wParam) == kOpenFolderButtonId && HIWORD(wParam) == BN_CLICKED) {
            presenter_->openFolderClicked();
            return 0;
        }
        // The fields change before the presenter is made, too.
        if ((LOWORD(wParam) == kRzButtonEdit1Id || LOWORD(wParam) == kRzButtonEdit2Id)
            && HIWORD(wParam) == EN_CHANGE && presenter_ != nullptr) {
            presenter_->fieldChanged();
            return 0;
        }
        // Esc, through the window's keyboard interface.
        if (LOWORD(wParam) == IDCANCEL) {
            presenter_->stopClicked();
            return 0;
        }
        break;
    case kTasksMessage:
        runPostedTasks();
        return 0;
    case WM_DROPFILES:
        filesDropped(reinterpret_cast<HDROP>(wParam));
        return 0;
    case DM_GETDEFID: {
        // Enter presses the button that has the focus, and nothing else: the
        // form has no default button, so Enter in a field starts no run.
        HWND focus = GetFocus();
        wchar_t className[16] = {};
        if (focus != nullptr && IsChild(Form1, focus)
            && GetClassNameW(focus, className, 16) > 0 && lstrcmpiW(className, L"Button") == 0
            && (GetWindowLongW(focus, GWL_STYLE) & BS_TYPEMASK) <= BS_DEFPUSHBUTTON)
            return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
        return 0;
    }
    case WM_ACTIVATE:
        // As a dialog does: the focus leaves with the window and comes back
        // to the control that had it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(Form1, focus))
                focusBeforeDeactivation_ = focus;
        } else {
            SetFocus(focusBeforeDeactivation_ != nullptr && IsWindow(focusBeforeDeactivation_)
                         ? focusBeforeDeactivation_
                         : Button1);
        }
        return 0;
    case WM_SETCURSOR:
        if (running_ && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
            return TRUE;
        }
        break;
    case WM_SIZE:
        // Made after the window; a minimised window shows no status line.
        if (presenter_ != nullptr && wParam != SIZE_MINIMIZED)
            presenter_->layout();
        break;
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI, or the user changed its scale:
        // the form is drawn anew at that DPI, in the rectangle the system
        // suggests, which keeps it under the mouse.
        // What the window has grown beyond its design stays; the rest of
        // its client area, rounded anew at this DPI, is the design.
        const FormSize before = metrics().client;
        const FormSize grown{before.width - designedClient_.width,
                             before.height - designedClient_.height};
        dpi_ = HIWORD(wParam);
        applyFont();
        placeControls();
        const auto *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(Form1, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        const FormSize after = metrics().client;
        designedClient_ = {after.width - grown.width, after.height - grown.height};
        presenter_->layout();
        InvalidateRect(Form1, nullptr, TRUE);
        return 0;
    }
    case WM_CLOSE:
        // A run stops before its next game, and the window waits for it:
        // its files stay whole.
        presenter_->closing();
        DestroyWindow(Form1);
        return 0;
    case WM_NCDESTROY: {
        SetWindowLongPtrW(Form1, GWLP_USERDATA, 0);
        const LRESULT result = DefWindowProcW(Form1, message, wParam, lParam);
        Form1 = Button1 = RzButtonEdit1 = RzButtonEdit1Button = RzButtonEdit2
            = RzButtonEdit2Button = Label1 = Label2 = replaceCheck = statusLabel = statusTip = progressBar = detailsButton
            = openFolderButton = packButton = gamesButton = nullptr;
        if (endsMessageLoop_)
            PostQuitMessage(0);
        return result;
    }
    }
    return DefWindowProcW(Form1, message, wParam, lParam);
}

LRESULT CALLBACK TForm1::fieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR form)
{
    auto *self = reinterpret_cast<TForm1 *>(form);
    try {
        switch (message) {
        case WM_KEYDOWN:
            // F4 without Shift or Ctrl (Alt+F4 arrives as a system key).
            if (wParam == VK_F4 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0) {
                self->fieldButtonClick(field);
                return 0;
            }
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(field, &TForm1::fieldProc, 0);
            break;
        }
    } catch (const std::exception &e) {
        showException(self->Form1, e);
        return 0;
    }
    return DefSubclassProc(field, message, wParam, lParam);
}

void TForm1::fieldButtonClick(HWND field)
{
    if (field == RzButtonEdit1)
        RzButtonEdit1ButtonClick();
    else if (field == RzButtonEdit2)
        RzButtonEdit2ButtonClick();
}

void TForm1::Button1Click()
{
    presenter_->okClicked();
}

void TForm1::filesDropped(HDROP drop)
{
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
        paths.push_back(narrow(path));
    }
    DragFinish(drop);
    presenter_->pathsDropped(paths);
}

void TForm1::runPostedTasks()
{
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(tasksMutex_);
        tasks.swap(tasks_);
    }
    for (const std::function<void()> &task : tasks)
        task();
}

FormFields TForm1::fields() const
{
    return {narrow(windowText(RzButtonEdit1)), narrow(windowText(RzButtonEdit2)),
            SendMessageW(replaceCheck, BM_GETCHECK, 0, 0) == BST_CHECKED};
}

void TForm1::setFields(const FormFields &fields)
{
    // A field keeps its text, and where its caret stands, when that does
    // not change.
    for (const auto &[field, text] : {std::pair{RzButtonEdit1, &fields.inputFile},
                                      std::pair{RzButtonEdit2, &fields.outputFolder}}) {
        const std::wstring wide = widen(*text);
        if (windowText(field) != wide)
            SetWindowTextW(field, wide.c_str());
    }
}

void TForm1::showState(const FormState &state)
{
    SetWindowTextW(Button1, widen(state.okCaption).c_str());
    if ((IsWindowEnabled(Button1) != FALSE) != state.okEnabled) {
        // OK's focus waits on the window meanwhile, not on a field whose
        // text it would select, and comes back with OK.
        if (!state.okEnabled && GetFocus() == Button1)
            SetFocus(Form1);
        EnableWindow(Button1, state.okEnabled ? TRUE : FALSE);
        if (state.okEnabled && GetFocus() == Form1)
            SetFocus(Button1);
    }
    EnableWindow(packButton, state.packEnabled ? TRUE : FALSE);
    EnableWindow(gamesButton, state.gamesEnabled ? TRUE : FALSE);
    if (running_ != state.running) {
        running_ = state.running;
        // The pointer changes at once, not at the mouse's next move.
        POINT cursor;
        if (GetCursorPos(&cursor) && WindowFromPoint(cursor) == Form1)
            SetCursor(LoadCursorW(nullptr, running_ ? IDC_APPSTARTING : IDC_ARROW));
    }

    // A progress bar draws no text: the status line under it says it. With
    // no total yet (a packing, a run counting its games) it shows that it
    // works by a block going to and fro.
    const bool busy = state.progressVisible && state.progressTotal == 0;
    const LONG_PTR style = GetWindowLongPtrW(progressBar, GWL_STYLE);
    if (((style & PBS_MARQUEE) != 0) != busy) {
        SetWindowLongPtrW(progressBar, GWL_STYLE, busy ? style | PBS_MARQUEE : style & ~PBS_MARQUEE);
        SendMessageW(progressBar, PBM_SETMARQUEE, busy ? TRUE : FALSE, 0);
    }
    SendMessageW(progressBar, PBM_SETRANGE32, 0, state.progressTotal);
    SendMessageW(progressBar, PBM_SETPOS, static_cast<WPARAM>(state.progressDone), 0);
    moveTo(progressBar, scaled(state.progressBar), TRUE);
    ShowWindow(progressBar, state.progressVisible ? SW_SHOW : SW_HIDE);

    std::string lines;
    for (const std::string &line : state.statusLines)
        lines += (lines.empty() ? "" : "\r\n") + line;
    SetWindowTextW(statusLabel, widen(lines).c_str());
    moveTo(statusLabel, scaled(state.status), TRUE);
    // The line moves up when a run ends, its new text already drawn at the
    // old height; moving copies those pixels, so the whole line is drawn
    // anew.
    InvalidateRect(statusLabel, nullptr, TRUE);
    if (statusTip != nullptr) {
        // The tooltip holds the text whole when the line had to shorten it.
        statusTipText_ = state.statusShown == state.statusWhole
            ? std::wstring()
            : withCarriageReturns(widen(state.statusWhole));
        TTTOOLINFOW tool = {};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = Form1;
        tool.uId = reinterpret_cast<UINT_PTR>(statusLabel);
        tool.lpszText = statusTipText_.data();
        SendMessageW(statusTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(statusTip, TTM_ACTIVATE, statusTipText_.empty() ? FALSE : TRUE, 0);
    }

    moveTo(detailsButton, scaled(state.details), TRUE);
    ShowWindow(detailsButton, state.detailsVisible ? SW_SHOW : SW_HIDE);
    ShowWindow(openFolderButton, state.openFolderVisible ? SW_SHOW : SW_HIDE);

    if (inputRect_ != state.inputField || outputRect_ != state.outputField
        || replaceRect_ != state.replaceCheck || openFolderRect_ != state.openFolder
        || gamesRect_ != state.games) {
        inputRect_ = state.inputField;
        outputRect_ = state.outputField;
        replaceRect_ = state.replaceCheck;
        openFolderRect_ = state.openFolder;
        gamesRect_ = state.games;
        placeControls();
    }
}

// The presenter lays the form out in design pixels; the view scales.
FormMetrics TForm1::metrics() const
{
    RECT client;
    GetClientRect(Form1, &client);
    const int dpi = static_cast<int>(dpi_);
    return {{MulDiv(static_cast<int>(client.right), kDesignDpi, dpi),
             MulDiv(static_cast<int>(client.bottom), kDesignDpi, dpi)},
            designedClient_,
            FormDesign::kProgressBarHeight,
            FormDesign::kDetailsButtonRect.height,
            statusLineHeight(),
            false};
}

int TForm1::statusTextWidth(const std::string &text) const
{
    RECT box = {0, 0, 0, 0};
    const std::wstring wide = widen(text);
    HDC dc = GetDC(statusLabel);
    HGDIOBJ previous = SelectObject(dc, font_);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(statusLabel, dc);
    return unscaled(static_cast<int>(box.right));
}

void TForm1::showDetailsDialog(const DetailsText &details)
{
    const std::wstring text = withCarriageReturns(widen(details.shown));
    const std::vector<WORD> dialogTemplate = emptyDialogTemplate(L"Details");
    DetailsDialogData data{&text, &details.whole, font_};
    DialogBoxIndirectParamW(instance_, reinterpret_cast<const DLGTEMPLATE *>(dialogTemplate.data()),
                            Form1, &detailsDialogProc, reinterpret_cast<LPARAM>(&data));
}

void TForm1::showGamesDialog(GameChooser &chooser)
{
    GamesDialog::show(instance_, Form1, chooser);
}

bool TForm1::askPackAnyway(const PackQuestion &question)
{
    // The system's message box: it grows with its text, and the question
    // shows the first warnings only.
    const std::wstring text = widen(question.question + "\n\n" + question.warnings);
    return MessageBoxW(Form1, text.c_str(), widen(FormDesign::kPackQuestionCaption).c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
        == IDYES;
}

void TForm1::openFolder(const std::string &folder)
{
    ShellExecuteW(Form1, L"explore", widen(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

namespace {

// The window's settings: values of the user's own registry key.
constexpr wchar_t kSettingsKey[] = L"Software\\tarn2lumora\\tarn2lumora-gui";

std::string readSetting(HKEY key, const wchar_t *name)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return std::string();
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value.data()),
                         &size)
        != ERROR_SUCCESS)
        return std::string();
    value.resize(wcsnlen(value.c_str(), value.size()));
    return narrow(value);
}

void writeSetting(HKEY key, const wchar_t *name, const std::string &text)
{
    const std::wstring value = widen(text);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

FormMemory TForm1::recall() const
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    FormMemory memory{readSetting(key, L"Database"), readSetting(key, L"OutputFolder")};
    RegCloseKey(key);
    return memory;
}

void TForm1::remember(const FormMemory &memory)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr)
        != ERROR_SUCCESS)
        return;
    writeSetting(key, L"Database", memory.database);
    writeSetting(key, L"OutputFolder", memory.outputFolder);
    RegCloseKey(key);
}

void TForm1::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(tasksMutex_);
        tasks_.push_back(std::move(task));
    }
    // Fails harmlessly once the window is gone; its tasks go with it.
    PostMessageW(tasksWindow_, kTasksMessage, 0, 0);
}

void TForm1::RzButtonEdit1ButtonClick()
{
    // It opens at the folder of the path in the field when that folder
    // exists, with the field's file name; else at the file last chosen.
    const std::wstring field = widen(pathOfField(narrow(windowText(RzButtonEdit1))));
    const std::size_t nameStart = field.find_last_of(L"\\/") + 1;
    std::wstring folder = field.substr(0, nameStart), initial = lastChosenFile_;
    if (nameStart != 0 && isFolder(folder))
        initial = field.substr(nameStart);
    else
        folder.clear();
    // Room for the longest path the system has.
    std::vector<wchar_t> file(32768, L'\0');
    std::copy_n(initial.begin(), std::min(initial.size(), file.size() - 1), file.begin());
    OPENFILENAMEW dialog = {};
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = Form1;
    dialog.lpstrFilter = L"*.dat\0*.dat\0*.*\0*.*\0";
    dialog.nFilterIndex = lastFilterIndex_;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    // Neither the file nor its folder has to exist. The dialog leaves the
    // current folder as it was (it would make the chosen file's folder
    // current): the window would hold that folder, which then could not be
    // removed, nor its SD card ejected, while the window is open, and
    // relative paths typed later would be taken from it instead of from the
    // folder the window was started in.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog))
        return;
    lastChosenFile_ = file.data();
    lastFilterIndex_ = dialog.nFilterIndex;
    SetWindowTextW(RzButtonEdit1, lastChosenFile_.c_str());
}

void TForm1::RzButtonEdit2ButtonClick()
{
    // It opens at the folder in the field, or, when the field names none,
    // at the folder last chosen through it.
    std::wstring startFolder = windowText(RzButtonEdit2);
    if (!isFolder(startFolder))
        startFolder = lastChosenFolder_;
    bool confirmed = false;
    const std::wstring path = browseForFolder(FormDesign::kFolderDialogPrompt, startFolder, &confirmed);
    if (!confirmed)
        return;
    if (!path.empty())
        lastChosenFolder_ = path;
    presenter_->outputFolderChosen(
        outputFolderAfterChoice(narrow(windowText(RzButtonEdit2)), narrow(path)));
}

std::wstring TForm1::browseForFolder(const char *prompt, std::wstring startFolder, bool *confirmed)
{
    *confirmed = false;
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW dialog = {};
    dialog.hwndOwner = Form1;
    dialog.pszDisplayName = displayName;
    const std::wstring title = widen(prompt);
    dialog.lpszTitle = title.c_str();
    // Only folders of the file system can be chosen: on the shell's other
    // items (Computer, Network, the Recycle Bin) OK is disabled.
    // As the form's chooser: no button to make a folder (a missing output
    // folder is made by the run).
    dialog.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    dialog.lpfn = &browseCallback;
    dialog.lParam = reinterpret_cast<LPARAM>(&startFolder);
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&dialog);
    if (item == nullptr)
        return std::wstring();
    *confirmed = true;
    // An item of the shell's namespace without a file-system path gives an
    // empty text.
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(item, path))
        path[0] = L'\0';
    CoTaskMemFree(item);
    return path;
}

std::string TForm1::choosePackFolder(const std::string &start)
{
    bool confirmed = false;
    const std::wstring startFolder = widen(start);
    return narrow(browseForFolder(FormDesign::kPackFolderPrompt,
                                  isFolder(startFolder) ? startFolder : lastChosenFolder_,
                                  &confirmed));
}

std::string TForm1::choosePackDatabase(const std::string &suggested)
{
    return narrow(askFileToWrite(Form1, widen(suggested), L"*.dat\0*.dat\0*.*\0*.*\0", L"dat"));
}
