// Tests of the Win32 window, driven by its messages as a user's keys and
// clicks would drive it, with real databases converted into temporary
// folders and the system's real dialogs: what the Win32 API does with what
// the presenter decides (tested once in formpresenter_test.cpp).
#include "ui/win32/Unit1.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/fixtures.h"
#include "tests/ui/win32/message_loop.h"
#include "ui/formpresenter.h"
#include "ui/gamechooser.h"
#include "ui/win32/gamesdialog.h"

namespace {

namespace fs = std::filesystem;
using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::ListDir;
using tarn2lumora::testing::ReadFileText;
using tarn2lumora::testing::ThreeGameDatabase;
using tarn2lumora::testing::ScopedCurrentDir;
using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The file dialog's controls, as the system's dialog templates number them.
constexpr int kFileNameCombo = 0x047c;  // cmb13
constexpr int kFileNameEdit = 0x0480;   // edt1
constexpr int kFileTypeCombo = 0x0470;  // cmb1

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

std::wstring textOf(HWND window)
{
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

// The status line's text on one line: its lines as they were broken, at a
// space, or after a path's separator.
std::wstring statusTextOf(HWND label)
{
    const std::wstring lines = textOf(label);
    std::wstring text;
    for (std::size_t start = 0;;) {
        const std::size_t end = lines.find(L"\r\n", start);
        if (!text.empty() && text.back() != L'\\' && text.back() != L'/')
            text += L' ';
        text += lines.substr(start, end == std::wstring::npos ? end : end - start);
        if (end == std::wstring::npos)
            return text;
        start = end + 2;
    }
}

std::wstring classOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::vector<int> boxOf(const FormRect &rect)
{
    return {rect.left, rect.top, rect.width, rect.height};
}

// `rect`, designed at 96 DPI, as drawn at `dpi`: each edge scaled and
// rounded to the nearest pixel.
std::vector<int> boxOf(const FormRect &rect, int dpi)
{
    const auto at = [dpi](int designed) {
        return static_cast<int>(std::lround(designed * dpi / 96.0));
    };
    return {at(rect.left), at(rect.top), at(rect.left + rect.width) - at(rect.left),
            at(rect.top + rect.height) - at(rect.top)};
}

// The DPI the system draws this program at: the one the test run asks
// for (TARN2LUMORA_TEST_DPI, set with wine's LogPixels), or else the
// screen's.
int systemDpi()
{
    if (const char *asked = std::getenv("TARN2LUMORA_TEST_DPI"))
        return std::atoi(asked);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// A control's rectangle in its parent's client area: {left, top, width, height}.
std::vector<int> boxOf(HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT *>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}


// Handles the window's messages until the run started by OK has shown its
// result, as the program's message loop would; false after 60 seconds.
bool waitForRun(TForm1 &form)
{
    return pumpUntil(form, [](TForm1 &f) { return !f.isConverting(); },
                     std::chrono::seconds(60));
}

// Holds Shift and Ctrl down or up for this thread's keyboard, as the keys
// that come next see them.
void holdModifiers(bool shift, bool control)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = keys[VK_LCONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
}

// Presses and releases `key` in the control that has the focus, through the
// message loop.
void pressKey(TForm1 &form, UINT key, bool shift = false, bool control = false)
{
    holdModifiers(shift, control);
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
    pump(form);
    holdModifiers(false, false);
}

// Types `text` into the control that has the focus.
void typeText(TForm1 &form, const std::wstring &text)
{
    for (const wchar_t c : text)
        PostMessageW(GetFocus(), WM_CHAR, c, 1);
    pump(form);
}

// While it lives, waits on a thread of its own for a modal dialog owned by
// the window, hands it to `drive`, and closes it if `drive` left it open, so
// that a failing test cannot hang. The window's thread meanwhile runs the
// dialog's own message loop. It waits until stopped, however long the
// dialog takes to come: a dialog that came once the driver had given up
// would never be closed. (The shell's folder dialog looks into every folder
// along the way to its start folder; beside a few thousand others, as in a
// busy temporary folder, it took more than 20 seconds to come under wine.)
class DialogDriver
{
public:
    // With a `caption`, only a dialog of that caption is driven; others are
    // left to whatever drives them.
    DialogDriver(HWND owner, std::function<void(HWND)> drive, std::wstring caption = {})
        : thread_([this, owner, drive = std::move(drive), caption = std::move(caption)] {
              while (!done_) {
                  HWND dialog = findOwnedDialog(owner);
                  if (dialog != nullptr && (caption.empty() || textOf(dialog) == caption)) {
                      caption_ = textOf(dialog);
                      seen_ = true;
                      drive(dialog);
                      for (int i = 0; i < 250 && IsWindow(dialog); ++i)
                          std::this_thread::sleep_for(std::chrono::milliseconds(20));
                      if (IsWindow(dialog))
                          PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                      finished_ = true;
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
              finished_ = true;
          })
    {
    }
    ~DialogDriver() { stop(); }

    // Stops waiting; returns whether a dialog was seen.
    bool stop()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        return seen_;
    }
    const std::wstring &caption() const { return caption_; }
    // Still waiting for the dialog or driving it.
    bool running() const { return !finished_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> seen_{false};
    std::atomic<bool> finished_{false};
    std::wstring caption_;
    std::thread thread_;
};

void cancel(HWND dialog)
{
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// Types `path` as the file name in a file dialog and confirms it.
void chooseFile(HWND dialog, const std::wstring &path)
{
    SetDlgItemTextW(dialog, kFileNameCombo, path.c_str());
    SetDlgItemTextW(dialog, kFileNameEdit, path.c_str());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

std::vector<std::uint8_t> twoGameDatabase()
{
    DatabaseBuilder db;
    db.Game("ABCD", 0x2a1f, "Sample Game")
        .Folder("Items", 1)
        .Cheat("Max HP", {0x02001234, 0x000003e7});
    db.Game("EFGH", 0x1, "Other Game").Cheat("Moon jump", {0x02000010, 0x1});
    return db.Build();
}

// The window's settings in the user's registry key.
constexpr wchar_t kSettingsKey[] = L"Software\\tarn2lumora\\tarn2lumora-gui";

// Made before a window: it starts without settings from an earlier test.
struct NoSettings
{
    NoSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }
};

class Win32FormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form_.show();
        pump(form_);
    }

    NoSettings noSettings_;
    TForm1 form_;
};

TEST_F(Win32FormTest, WindowHasItsCaptionPlaceAndFrame)
{
    EXPECT_EQ(classOf(form_.Form1), L"TForm1");
    EXPECT_EQ(textOf(form_.Form1), L"Tarn Cheat(*.dat) -> Lumora Cheat(*.cht)");
    RECT outer;
    GetWindowRect(form_.Form1, &outer);
    EXPECT_EQ(outer.left, FormDesign::kFormPosition.x);
    EXPECT_EQ(outer.top, FormDesign::kFormPosition.y);
    EXPECT_EQ(outer.right - outer.left, FormDesign::kFormOuterSize.width);
    EXPECT_EQ(outer.bottom - outer.top, FormDesign::kFormOuterSize.height);
    const LONG_PTR style = GetWindowLongPtrW(form_.Form1, GWL_STYLE);
    for (LONG_PTR bit : {WS_THICKFRAME, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_CAPTION})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    // Its icon is the program's own, in the sizes the system asks for.
    EXPECT_NE(GetClassLongPtrW(form_.Form1, GCLP_HICON), 0);
    for (const int size : {16, 32, 48}) {
        HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                 size, size, 0);
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &info));
        BITMAP bitmap = {};
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(static_cast<HICON>(icon));
    }
}

TEST_F(Win32FormTest, ControlsStandWhereTheFormPutsThemWithTheirStartTexts)
{
    const struct {
        const char *name;
        HWND control;
        std::wstring className;
        std::vector<int> box;
        std::wstring text;
    } cases[] = {
        {"Button1", form_.Button1, L"Button", boxOf(FormDesign::kButton1Rect), L"OK"},
        {"RzButtonEdit1", form_.RzButtonEdit1, L"Edit", boxOf(FormDesign::kRzButtonEdit1Rect),
         L""},
        {"RzButtonEdit2", form_.RzButtonEdit2, L"Edit", boxOf(FormDesign::kRzButtonEdit2Rect),
         L"c:\\"},
        {"replaceCheck", form_.replaceCheck, L"Button", boxOf(FormDesign::kReplaceCheckRect),
         L"Replace existing files (keep the old ones as .bak)"},
        {"gamesButton", form_.gamesButton, L"Button", boxOf(FormDesign::kGamesButtonRect),
         L"Games..."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GetParent(c.control), form_.Form1) << c.name;
        EXPECT_EQ(classOf(c.control), c.className) << c.name;
        EXPECT_EQ(boxOf(c.control), c.box) << c.name;
        EXPECT_EQ(textOf(c.control), c.text) << c.name;
    }
    EXPECT_EQ(statusTextOf(form_.statusLabel), L"");
    EXPECT_EQ(GetWindowLongW(form_.replaceCheck, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_EQ(SendMessageW(form_.replaceCheck, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(Win32FormTest, LabelsStandLeftOfTheirFieldsWithTheirWholeText)
{
    const struct {
        HWND label;
        HWND field;
        std::wstring text;
        int top;
    } cases[] = {
        {form_.Label1, form_.RzButtonEdit1, L"Input file:", 56},
        {form_.Label2, form_.RzButtonEdit2, L"Out Path:", 96},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(textOf(c.label), c.text);
        const std::vector<int> label = boxOf(c.label);
        EXPECT_EQ(label[1], c.top);
        EXPECT_LE(label[0] + label[2], boxOf(c.field)[0]);
        // The text fits in the label.
        HDC dc = GetDC(c.label);
        HGDIOBJ previous = SelectObject(
            dc, reinterpret_cast<HFONT>(SendMessageW(c.label, WM_GETFONT, 0, 0)));
        SIZE size;
        GetTextExtentPoint32W(dc, c.text.c_str(), static_cast<int>(c.text.size()), &size);
        SelectObject(dc, previous);
        ReleaseDC(c.label, dc);
        EXPECT_LE(size.cx, label[2]);
    }
    EXPECT_EQ(boxOf(form_.Label1)[0], boxOf(form_.Label2)[0]);
}

TEST_F(Win32FormTest, EachFieldHasAThreeDotButtonOverItsRightEnd)
{
    for (auto [field, button] : {std::pair{form_.RzButtonEdit1, form_.RzButtonEdit1Button},
                                 std::pair{form_.RzButtonEdit2, form_.RzButtonEdit2Button}}) {
        // A sibling of the field (an edit box paints over its children),
        // above it, and the field keeps its painting out of it.
        EXPECT_EQ(GetParent(button), form_.Form1);
        EXPECT_EQ(textOf(button), L"...");
        EXPECT_EQ(GetWindow(button, GW_HWNDNEXT), field);
        EXPECT_NE(GetWindowLongPtrW(field, GWL_STYLE) & WS_CLIPSIBLINGS, 0);
        // It fills the right end of the field inside its border.
        RECT inside;
        GetClientRect(field, &inside);
        MapWindowPoints(field, form_.Form1, reinterpret_cast<POINT *>(&inside), 2);
        const std::vector<int> box = boxOf(button);
        EXPECT_EQ(box[0] + box[2], inside.right);
        EXPECT_EQ(box[1], inside.top);
        EXPECT_EQ(box[3], inside.bottom - inside.top);
        // The field's text stops left of it.
        const LRESULT margins = SendMessageW(field, EM_GETMARGINS, 0, 0);
        EXPECT_GT(HIWORD(margins), box[2]);
        // Not a stop of the tab order: the keyboard reaches it through F4.
        EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & WS_TABSTOP, 0);
    }
}

TEST_F(Win32FormTest, StatusLineSitsUnderOkAndFollowsTheWindowsWidth)
{
    const std::vector<int> status = boxOf(form_.statusLabel);
    const std::vector<int> ok = boxOf(form_.Button1);
    EXPECT_GT(status[1], ok[1] + ok[3]);
    RECT client;
    GetClientRect(form_.Form1, &client);
    EXPECT_EQ(status[0], 8);
    EXPECT_EQ(status[2], client.right - 16);

    SetWindowPos(form_.Form1, nullptr, 0, 0, 600, 300, SWP_NOMOVE | SWP_NOZORDER);
    pump(form_);
    GetClientRect(form_.Form1, &client);
    EXPECT_EQ(boxOf(form_.statusLabel)[2], client.right - 16);
}

TEST_F(Win32FormTest, FocusStartsOnOkAndTabWalksTheFieldsAndBack)
{
    EXPECT_EQ(GetFocus(), form_.Button1);
    pressKey(form_, VK_TAB);
    EXPECT_EQ(GetFocus(), form_.RzButtonEdit1);
    pressKey(form_, VK_TAB);
    EXPECT_EQ(GetFocus(), form_.RzButtonEdit2);
    pressKey(form_, VK_TAB);
    EXPECT_EQ(GetFocus(), form_.replaceCheck);
    pressKey(form_, VK_TAB);
    EXPECT_EQ(GetFocus(), form_.gamesButton);
    pressKey(form_, VK_TAB);
    EXPECT_EQ(GetFocus(), form_.packButton);
    pressKey(form_, VK_TAB);
    EXPECT_EQ(GetFocus(), form_.Button1);
    pressKey(form_, VK_TAB, /*shift=*/true);
    EXPECT_EQ(GetFocus(), form_.packButton);
    pressKey(form_, VK_TAB, /*shift=*/true);
    EXPECT_EQ(GetFocus(), form_.gamesButton);
    pressKey(form_, VK_TAB, /*shift=*/true);
    EXPECT_EQ(GetFocus(), form_.replaceCheck);
    // Space ticks it, through the window's keyboard interface.
    pressKey(form_, VK_SPACE);
    EXPECT_EQ(SendMessageW(form_.replaceCheck, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(Win32FormTest, ClosingTheWindowEndsTheMessageLoopAndDestroyingItDoesNot)
{
    {
        TForm1 other;
        other.show();
    }
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));

    PostMessageW(form_.Form1, WM_CLOSE, 0, 0);
    EXPECT_EQ(form_.run(), 0);
    EXPECT_EQ(form_.Form1, nullptr);
    EXPECT_EQ(form_.Button1, nullptr);
}

TEST_F(Win32FormTest, OkIsTheDefaultButton)
{
    EXPECT_EQ(GetWindowLongPtrW(form_.Button1, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    const LRESULT defId = SendMessageW(form_.Form1, DM_GETDEFID, 0, 0);
    EXPECT_EQ(HIWORD(defId), DC_HASDEFID);
    EXPECT_EQ(GetDlgItem(form_.Form1, LOWORD(defId)), form_.Button1);
}

// The user's whole road, by keyboard alone: Tab to each field, type its
// path, Tab back round to OK, and press OK with `key`.
TEST_F(Win32FormTest, KeyboardAloneConvertsADatabaseIntoAFolder)
{
    for (const UINT key : {VK_RETURN, VK_SPACE}) {
        SCOPED_TRACE(key == VK_RETURN ? "Enter" : "Space");
        ScopedTempDir dir;
        WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
        fs::create_directory(dir.path() / "out");

        pressKey(form_, VK_TAB);
        ASSERT_EQ(GetFocus(), form_.RzButtonEdit1);
        typeText(form_, (dir.path() / "in.dat").wstring());
        pressKey(form_, VK_TAB);
        ASSERT_EQ(GetFocus(), form_.RzButtonEdit2);
        SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
        typeText(form_, (dir.path() / "out").wstring());
        pressKey(form_, VK_TAB);
        ASSERT_EQ(GetFocus(), form_.replaceCheck);
        pressKey(form_, VK_TAB);
        ASSERT_EQ(GetFocus(), form_.gamesButton);
        // After the first run "Open folder" stands in the round too.
        if (IsWindowVisible(form_.openFolderButton)) {
            pressKey(form_, VK_TAB);
            ASSERT_EQ(GetFocus(), form_.openFolderButton);
        }
        pressKey(form_, VK_TAB);
        ASSERT_EQ(GetFocus(), form_.packButton);
        pressKey(form_, VK_TAB);
        ASSERT_EQ(GetFocus(), form_.Button1);
        pressKey(form_, key);
        ASSERT_TRUE(waitForRun(form_));

        EXPECT_THAT(ListDir(dir.path() / "out"),
                    ElementsAre("ABCD_00002a1f.cht", "EFGH_00000001.cht"));
        EXPECT_THAT(ReadFileText(dir.path() / "out" / "ABCD_00002a1f.cht"),
                    HasSubstr("Max HP="));
        EXPECT_EQ(utf8(statusTextOf(form_.statusLabel)),
                  "Wrote 2 games into '" + utf8((dir.path() / "out").wstring())
                      + "' (0 warnings)");
        EXPECT_EQ(GetFocus(), form_.Button1);
    }
}

TEST_F(Win32FormTest, EnterInAFieldStartsNoConversion)
{
    for (HWND field : {form_.RzButtonEdit1, form_.RzButtonEdit2}) {
        SetFocus(field);
        ASSERT_EQ(GetFocus(), field);
        pressKey(form_, VK_RETURN);
        // OK would have refused to run without a database, and said so.
        EXPECT_EQ(utf8(statusTextOf(form_.statusLabel)), "");
    }
    // On OK, Enter presses it.
    SetFocus(form_.Button1);
    pressKey(form_, VK_RETURN);
    EXPECT_EQ(utf8(statusTextOf(form_.statusLabel)), "Choose a database first");
}

TEST_F(Win32FormTest, PathsInAnyScriptPassThroughTheFields)
{
    ScopedTempDir dir;
    // Letters no single ANSI code page holds all of.
    const fs::path folder = dir.path() / fs::path(L"\u0434\u0430\u043d\u043d\u044b\u0435 \u00e9\u4e2d");
    fs::create_directory(folder);
    WriteFileBytes(folder / L"\u0431\u0430\u0437\u0430.dat", twoGameDatabase());
    fs::create_directory(folder / L"out");

    SetWindowTextW(form_.RzButtonEdit1, (folder / L"\u0431\u0430\u0437\u0430.dat").c_str());
    SetWindowTextW(form_.RzButtonEdit2, (folder / L"out").c_str());
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));

    EXPECT_EQ(statusTextOf(form_.statusLabel),
              L"Wrote 2 games into '" + (folder / L"out").wstring() + L"' (0 warnings)");
    EXPECT_THAT(ListDir(folder / L"out"), ElementsAre("ABCD_00002a1f.cht", "EFGH_00000001.cht"));
}

TEST_F(Win32FormTest, StartupDirIsTheCurrentDirectoryWhenTheWindowIsMade)
{
    ScopedTempDir first;
    ScopedTempDir second;
    std::unique_ptr<TForm1> form;
    {
        ScopedCurrentDir inFirst(first.path());
        form = std::make_unique<TForm1>();
        ScopedCurrentDir inSecond(second.path());
    }
    EXPECT_EQ(fs::path(std::u8string(form->StartupDir.begin(), form->StartupDir.end())),
              fs::canonical(first.path()));
}

TEST_F(Win32FormTest, F4InAFieldOpensItsDialogAsItsButtonDoes)
{
    const struct {
        const char *name;
        HWND field;
        int tabs;
        std::wstring caption;
    } cases[] = {
        {"input file", form_.RzButtonEdit1, 1, L"Open"},
        {"output folder", form_.RzButtonEdit2, 2, L"Browse for Folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetFocus(form_.Button1);
        for (int i = 0; i < c.tabs; ++i)
            pressKey(form_, VK_TAB);
        ASSERT_EQ(GetFocus(), c.field);
        const std::wstring before = textOf(c.field);

        DialogDriver byKey(form_.Form1, cancel);
        pressKey(form_, VK_F4);
        EXPECT_TRUE(byKey.stop());
        EXPECT_EQ(byKey.caption(), c.caption);

        HWND button = c.field == form_.RzButtonEdit1 ? form_.RzButtonEdit1Button
                                                     : form_.RzButtonEdit2Button;
        DialogDriver byButton(form_.Form1, cancel);
        SendMessageW(button, BM_CLICK, 0, 0);
        pump(form_);
        EXPECT_TRUE(byButton.stop());
        EXPECT_EQ(byButton.caption(), c.caption);
        // Cancelled: the field is as it was, and keeps the focus.
        EXPECT_EQ(textOf(c.field), before);
        EXPECT_EQ(GetFocus(), c.field);
    }
}

TEST_F(Win32FormTest, F4WithShiftOrCtrlOpensNothing)
{
    pressKey(form_, VK_TAB);
    ASSERT_EQ(GetFocus(), form_.RzButtonEdit1);
    for (const auto &[shift, control] : {std::pair{true, false}, std::pair{false, true}}) {
        DialogDriver driver(form_.Form1, cancel);
        pressKey(form_, VK_F4, shift, control);
        EXPECT_FALSE(driver.stop()) << "shift " << shift << ", ctrl " << control;
    }
}

TEST_F(Win32FormTest, FileDialogOffersDatThenAllFilesAndFillsTheField)
{
    ScopedTempDir dir;
    const fs::path current = fs::current_path();
    // Neither the file nor its folder has to exist.
    const std::wstring chosen = (dir.path() / "later" / "cheats.dat").wstring();
    std::vector<std::wstring> filters;
    DialogDriver driver(form_.Form1, [&](HWND dialog) {
        HWND types = GetDlgItem(dialog, kFileTypeCombo);
        const LRESULT count = SendMessageW(types, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            filters.push_back(text);
        }
        chooseFile(dialog, chosen);
    });
    SendMessageW(form_.RzButtonEdit1Button, BM_CLICK, 0, 0);
    pump(form_);
    ASSERT_TRUE(driver.stop());
    EXPECT_THAT(filters, ElementsAre(L"*.dat", L"*.*"));
    EXPECT_EQ(textOf(form_.RzButtonEdit1), chosen);
    // The current folder stays the one the window was made in.
    EXPECT_EQ(fs::current_path(), current);

    // It opens next with the file last chosen through it, not the field's text.
    SetWindowTextW(form_.RzButtonEdit1, L"typed.dat");
    std::wstring offered;
    DialogDriver again(form_.Form1, [&](HWND dialog) {
        wchar_t text[MAX_PATH] = {};
        if (!GetDlgItemTextW(dialog, kFileNameCombo, text, MAX_PATH))
            GetDlgItemTextW(dialog, kFileNameEdit, text, MAX_PATH);
        offered = text;
        cancel(dialog);
    });
    SendMessageW(form_.RzButtonEdit1Button, BM_CLICK, 0, 0);
    pump(form_);
    ASSERT_TRUE(again.stop());
    EXPECT_THAT(offered, ::testing::AnyOf(chosen, L"cheats.dat"));
    EXPECT_EQ(textOf(form_.RzButtonEdit1), L"typed.dat");

    // A path whose folder exists, in quotes as pasted: the dialog opens in
    // that folder, with the field's file name.
    const fs::path other = dir.path() / "other";
    fs::create_directory(other);
    SetWindowTextW(form_.RzButtonEdit1, (L"\"" + (other / "typed.dat").wstring() + L"\"").c_str());
    std::wstring folderShown;
    DialogDriver third(form_.Form1, [&](HWND dialog) {
        wchar_t text[MAX_PATH] = {};
        if (!GetDlgItemTextW(dialog, kFileNameCombo, text, MAX_PATH))
            GetDlgItemTextW(dialog, kFileNameEdit, text, MAX_PATH);
        offered = text;
        wchar_t folder[MAX_PATH] = {};
        SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
        folderShown = folder;
        cancel(dialog);
    });
    SendMessageW(form_.RzButtonEdit1Button, BM_CLICK, 0, 0);
    pump(form_);
    ASSERT_TRUE(third.stop());
    EXPECT_EQ(offered, L"typed.dat");
    EXPECT_EQ(fs::path(folderShown), other);
    // The window holds none of the folders it showed: they can be removed.
    EXPECT_EQ(fs::current_path(), current);
    std::error_code removed;
    fs::remove_all(dir.path(), removed);
    EXPECT_FALSE(removed) << removed.message();
}

// The text of the tree view's item `item`; empty when it has none.
std::wstring itemText(HWND tree, LPARAM item)
{
    wchar_t text[MAX_PATH] = {};
    TVITEMW data = {};
    data.mask = TVIF_TEXT;
    data.hItem = reinterpret_cast<HTREEITEM>(item);
    data.pszText = text;
    data.cchTextMax = MAX_PATH;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)))
        return {};
    return text;
}

// The text of the item selected in the folder dialog's tree, waiting up to
// thirty seconds for it to be `expected`; the last text seen otherwise. The
// dialog fills its tree and selects its start folder after it is shown,
// and under wine a selection made meanwhile can be undone: `select`, when
// given, makes the selection again every second until it holds.
std::wstring waitForSelectedFolder(HWND dialog, const std::wstring &expected,
                                   const std::function<void()> &select = nullptr)
{
    HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
    std::wstring selected;
    for (int i = 0; i < 1500; ++i) {
        if (select && i % 50 == 0)
            select();
        const LPARAM caret = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
        if (caret != 0)
            selected = itemText(tree, caret);
        if (selected == expected)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return selected;
}

// Opens at the field's folder, with a prompt; the folder chosen fills the
// field. The one chosen is the folder above, picked in the dialog's tree as
// a click picks it (the tree holds it once the dialog has opened at the
// folder below).
TEST_F(Win32FormTest, FolderDialogOpensAtTheFieldsFolderAndItsChoiceFillsTheField)
{
    ScopedTempDir dir;
    const fs::path folder = dir.path() / "cheats";
    const fs::path start = folder / "start";
    fs::create_directories(start);
    SetWindowTextW(form_.RzButtonEdit2, start.c_str());
    std::wstring opened, prompt, chosen;
    bool okOnFolder = false;
    bool newFolderShown = true;
    DialogDriver driver(form_.Form1, [&](HWND dialog) {
        // Once the start folder is selected, the dialog is done opening.
        opened = waitForSelectedFolder(dialog, L"start");
        prompt = textOf(GetDlgItem(dialog, 0x3742));  // the prompt's label
        chosen = waitForSelectedFolder(dialog, L"cheats", [&] {
            HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
            const LPARAM caret = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
            const LPARAM above = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, caret);
            if (caret != 0 && above != 0 && itemText(tree, caret) == L"start")
                SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, above);
        });
        okOnFolder = IsWindowEnabled(GetDlgItem(dialog, IDOK));
        // The "Make New Folder" button.
        HWND newFolder = GetDlgItem(dialog, 0x3746);
        newFolderShown = newFolder != nullptr && IsWindowVisible(newFolder);
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    SendMessageW(form_.RzButtonEdit2Button, BM_CLICK, 0, 0);
    pump(form_);
    ASSERT_TRUE(driver.stop());
    EXPECT_EQ(driver.caption(), L"Browse for Folder");
    EXPECT_EQ(opened, L"start");
    EXPECT_THAT(prompt, StartsWith(L"Choose the folder"));
    ASSERT_EQ(chosen, L"cheats");
    EXPECT_TRUE(okOnFolder);
    EXPECT_FALSE(newFolderShown);
    EXPECT_EQ(fs::path(textOf(form_.RzButtonEdit2)), fs::canonical(folder));
}

// "Pack...": the folder of cheat files in the folder dialog, opened at the
// output folder, then the database in the save dialog, offered beside it.
TEST_F(Win32FormTest, PackButtonPacksAFolderIntoADatabase)
{
    ScopedTempDir dir;
    const fs::path current = fs::current_path();
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    EXPECT_EQ(textOf(form_.packButton), L"Pack...");
    EXPECT_EQ(boxOf(form_.packButton), boxOf(FormDesign::kPackButtonRect));
    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "in.dat").c_str());
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));

    const std::wstring packed = (dir.path() / "packed.dat").wstring();
    std::wstring opened, prompt, offered;
    DialogDriver driver(form_.Form1, [&](HWND dialog) {
        opened = waitForSelectedFolder(dialog, L"in");
        prompt = textOf(GetDlgItem(dialog, 0x3742));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        // The save dialog comes once the folder dialog is gone.
        for (int i = 0; i < 1000; ++i) {
            HWND save = findOwnedDialog(form_.Form1);
            if (save != nullptr && save != dialog && GetDlgItem(save, kFileNameCombo) != nullptr) {
                wchar_t text[MAX_PATH] = {};
                if (!GetDlgItemTextW(save, kFileNameCombo, text, MAX_PATH))
                    GetDlgItemTextW(save, kFileNameEdit, text, MAX_PATH);
                offered = text;
                chooseFile(save, packed);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    SendMessageW(form_.packButton, BM_CLICK, 0, 0);
    pump(form_);
    ASSERT_TRUE(driver.stop());
    EXPECT_EQ(opened, L"in");
    EXPECT_EQ(prompt, L"Choose the folder of the .cht files to pack:");
    EXPECT_EQ(offered, L"in.dat");
    ASSERT_TRUE(waitForRun(form_));
    EXPECT_EQ(statusTextOf(form_.statusLabel), L"Packed 2 games from '" + (dir.path() / "in").wstring()
                                                   + L"' into '" + packed + L"' (0 warnings)");
    EXPECT_TRUE(fs::exists(packed));
    EXPECT_TRUE(IsWindowEnabled(form_.Button1));
    // The window holds neither the folder packed nor the database's: both
    // can be removed while it is open.
    EXPECT_EQ(fs::current_path(), current);
    std::error_code removed;
    fs::remove_all(dir.path(), removed);
    EXPECT_FALSE(removed) << removed.message();
}

// The folder is checked before anything is written; what the check warns
// of is shown in the system's message box, whose answer is followed.
TEST_F(Win32FormTest, PackingWithWarningsAsksFirst)
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "in.dat").c_str());
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));
    // A game saved as text is left out: one warning.
    const fs::path lookAlike = dir.path() / "in" / "ABCD_00002a1f.cht.txt";
    fs::copy_file(dir.path() / "in" / "ABCD_00002a1f.cht", lookAlike);
    const std::wstring folder = (dir.path() / "in").wstring();

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        const fs::path packed = dir.path() / (yes ? "yes.dat" : "no.dat");
        // The question comes once the check, off the window's thread, is
        // done: it may come while the window's messages are pumped right
        // after the dialogs, so it is waited for from before them.
        std::wstring question;
        bool noIsDefault = false;
        DialogDriver answer(
            form_.Form1,
            [&](HWND box) {
                question = textOf(GetDlgItem(box, 0xFFFF));
                noIsDefault = (GetWindowLongW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_TYPEMASK)
                    == BS_DEFPUSHBUTTON;
                PostMessageW(box, WM_COMMAND, yes ? IDYES : IDNO, 0);
            },
            L"Pack with warnings?");
        {
            DialogDriver driver(form_.Form1, [&](HWND dialog) {
                waitForSelectedFolder(dialog, L"in");
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                for (int i = 0; i < 1000; ++i) {
                    HWND save = findOwnedDialog(form_.Form1);
                    if (save != nullptr && save != dialog
                        && GetDlgItem(save, kFileNameCombo) != nullptr) {
                        chooseFile(save, packed.wstring());
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
            SendMessageW(form_.packButton, BM_CLICK, 0, 0);
            pump(form_);
            ASSERT_TRUE(driver.stop());
        }
        ASSERT_TRUE(waitForRun(form_));
        ASSERT_TRUE(answer.stop());
        EXPECT_EQ(answer.caption(), L"Pack with warnings?");
        EXPECT_THAT(question, StartsWith(L"Checking '" + folder + L"' found 1 warning. Pack its 2 games into '"
                                         + packed.wstring() + L"' anyway?\n\n'" + lookAlike.wstring()
                                         + L"' looks like a cheat file"));
        EXPECT_TRUE(noIsDefault);
        if (yes) {
            EXPECT_EQ(statusTextOf(form_.statusLabel), L"Packed 2 games from '" + folder + L"' into '"
                                                           + packed.wstring() + L"' (1 warning)");
            EXPECT_TRUE(fs::exists(packed));
        } else {
            EXPECT_EQ(statusTextOf(form_.statusLabel),
                      L"Not packed: checking '" + folder + L"' found 1 warning; nothing was written");
            EXPECT_FALSE(fs::exists(packed));
        }
        EXPECT_TRUE(IsWindowVisible(form_.detailsButton));
        EXPECT_TRUE(IsWindowEnabled(form_.Button1));
        EXPECT_TRUE(IsWindowEnabled(form_.packButton));
    }
}

// The shell's items that are not folders of the file system (here
// Computer, which holds the drives) cannot be chosen.
TEST_F(Win32FormTest, FolderDialogRefusesWhatIsNotAFolder)
{
    PIDLIST_ABSOLUTE computer = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(form_.Form1, CSIDL_DRIVES, &computer)));
    std::wstring selected;
    bool okOnComputer = true;
    DialogDriver driver(form_.Form1, [&](HWND dialog) {
        selected = waitForSelectedFolder(dialog, L"My Computer", [&] {
            SendMessageW(dialog, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(computer));
        });
        okOnComputer = IsWindowEnabled(GetDlgItem(dialog, IDOK));
        cancel(dialog);
    });
    SendMessageW(form_.RzButtonEdit2Button, BM_CLICK, 0, 0);
    pump(form_);
    ASSERT_TRUE(driver.stop());
    CoTaskMemFree(computer);
    ASSERT_EQ(selected, L"My Computer");
    EXPECT_FALSE(okOnComputer);
    EXPECT_EQ(textOf(form_.RzButtonEdit2), L"c:\\");
}

// The controls the form places itself, with their designed rectangles.
struct DesignedControl
{
    const char *name;
    HWND control;
    FormRect rect;
};

std::vector<DesignedControl> designedControls(const TForm1 &form)
{
    return {{"Button1", form.Button1, FormDesign::kButton1Rect},
            {"RzButtonEdit1", form.RzButtonEdit1, FormDesign::kRzButtonEdit1Rect},
            {"RzButtonEdit2", form.RzButtonEdit2, FormDesign::kRzButtonEdit2Rect}};
}

// The height of the font `control` draws with, in pixels (negative: the
// characters' height, as CreateFont takes it).
LONG fontHeightOf(HWND control)
{
    LOGFONTW font = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    return font.lfHeight;
}

// The window is made at the system's DPI: its size, its controls and its
// font are the designed ones scaled by it. Run at 96 DPI and, with wine's
// LogPixels, at 144 (scripts/test-windows.sh). Wine 8 shows every program
// the system's DPI, aware or not: that the manifest's awareness is read is
// seen on Windows only.
TEST_F(Win32FormTest, WindowIsMadeAtTheSystemsDpi)
{
    const int dpi = systemDpi();
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi);
    ReleaseDC(nullptr, screen);
    RECT outer;
    GetWindowRect(form_.Form1, &outer);
    EXPECT_EQ(outer.right - outer.left, std::lround(FormDesign::kFormOuterSize.width * dpi / 96.0));
    EXPECT_EQ(outer.bottom - outer.top, std::lround(FormDesign::kFormOuterSize.height * dpi / 96.0));
    for (const DesignedControl &c : designedControls(form_))
        EXPECT_EQ(boxOf(c.control), boxOf(c.rect, dpi)) << c.name;
    EXPECT_EQ(fontHeightOf(form_.Button1), -std::lround(11 * dpi / 96.0));
}

// Moved to a monitor of another DPI (or told the scale changed), the form
// takes the rectangle the system suggests and draws itself anew at that DPI.
TEST_F(Win32FormTest, WindowFollowsItsMonitorsDpi)
{
    for (const int dpi : {144, 120, 192, 96}) {
        SCOPED_TRACE(dpi);
        RECT suggested = {100, 80, 100 + std::lround(FormDesign::kFormOuterSize.width * dpi / 96.0),
                          80 + std::lround(FormDesign::kFormOuterSize.height * dpi / 96.0)};
        SendMessageW(form_.Form1, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        pump(form_);
        RECT outer;
        GetWindowRect(form_.Form1, &outer);
        EXPECT_EQ(outer.left, suggested.left);
        EXPECT_EQ(outer.right, suggested.right);
        EXPECT_EQ(outer.bottom, suggested.bottom);
        for (const DesignedControl &c : designedControls(form_)) {
            EXPECT_EQ(boxOf(c.control), boxOf(c.rect, dpi)) << c.name;
            EXPECT_EQ(fontHeightOf(c.control), -std::lround(11 * dpi / 96.0)) << c.name;
        }
        // The labels, the buttons over the fields and the status line follow.
        EXPECT_EQ(boxOf(form_.Label1)[1], boxOf(FormDesign::kLabel1Rect, dpi)[1]);
        const std::vector<int> field = boxOf(form_.RzButtonEdit2);
        const std::vector<int> button = boxOf(form_.RzButtonEdit2Button);
        EXPECT_LT(field[0] + field[2] - (button[0] + button[2]), 4 * dpi / 96);
        EXPECT_GT(button[3], field[3] - 4 * dpi / 96 - 1);
        RECT client;
        GetClientRect(form_.Form1, &client);
        const std::vector<int> status = boxOf(form_.statusLabel);
        EXPECT_NEAR(status[0], std::lround(8 * dpi / 96.0), 1);
        EXPECT_NEAR(status[0] + status[2], client.right - std::lround(8 * dpi / 96.0), 1);
        EXPECT_GT(status[1], boxOf(form_.Button1)[1] + boxOf(form_.Button1)[3]);
    }
}

// Writes `dir`/big.dat, a database of `games` games of one cheat each
// (codes G0000, G0001, ...), makes the empty folder `dir`/out and puts both
// into the window's fields.
void fillFieldsForBigRun(TForm1& form, const fs::path& dir, int games)
{
    DatabaseBuilder db;
    for (int i = 0; i < games; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "G%04X", static_cast<unsigned>(i));
        db.Game(std::string(code + 1, 4),
                static_cast<std::uint32_t>(i + 1), "Game " + std::to_string(i))
            .Cheat("Max HP", {0x02001234, 0x000003e7});
    }
    WriteFileBytes(dir / "big.dat", db.Build());
    fs::create_directory(dir / "out");
    SetWindowTextW(form.RzButtonEdit1, (dir / "big.dat").c_str());
    SetWindowTextW(form.RzButtonEdit2, (dir / "out").c_str());
}

TEST_F(Win32FormTest, RunShowsAProgressBarWithStopThenItsSummary)
{
    ScopedTempDir dir;
    fillFieldsForBigRun(form_, dir.path(), 3000);
    SetFocus(form_.Button1);

    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    EXPECT_TRUE(form_.isConverting());
    EXPECT_TRUE(IsWindowVisible(form_.progressBar));
    EXPECT_EQ(classOf(form_.progressBar), L"msctls_progress32");
    // OK reads Stop; the line under the bar counts the games and says how
    // to stop.
    EXPECT_TRUE(IsWindowEnabled(form_.Button1));
    EXPECT_EQ(textOf(form_.Button1), L"Stop");
    EXPECT_FALSE(IsWindowEnabled(form_.gamesButton));
    EXPECT_TRUE(IsWindowVisible(form_.statusLabel));
    const std::vector<int> bar = boxOf(form_.progressBar);
    EXPECT_GT(boxOf(form_.statusLabel)[1], bar[1] + bar[3]);
    EXPECT_EQ(utf8(statusTextOf(form_.statusLabel)), FormDesign::kStopHint);
    std::vector<std::string> counted;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (form_.isConverting() && std::chrono::steady_clock::now() < deadline) {
        pump(form_);
        const std::string line = utf8(statusTextOf(form_.statusLabel));
        if (line.find(" of 3000 games. ") != std::string::npos)
            counted.push_back(line);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    ASSERT_FALSE(counted.empty());
    EXPECT_THAT(counted.back(), EndsWith("Esc or Stop ends the run after the current game"));

    ASSERT_TRUE(waitForRun(form_));
    EXPECT_FALSE(IsWindowVisible(form_.progressBar));
    EXPECT_TRUE(IsWindowVisible(form_.statusLabel));
    EXPECT_EQ(textOf(form_.Button1), L"OK");
    EXPECT_TRUE(IsWindowEnabled(form_.gamesButton));
    EXPECT_EQ(GetFocus(), form_.Button1);
    // The bar ended full.
    EXPECT_EQ(SendMessageW(form_.progressBar, PBM_GETPOS, 0, 0), 3000);
    EXPECT_EQ(SendMessageW(form_.progressBar, PBM_GETRANGE, FALSE, 0), 3000);
    EXPECT_EQ(utf8(statusTextOf(form_.statusLabel)),
              "Wrote 3000 games into '" + utf8((dir.path() / "out").wstring())
                  + "' (0 warnings)");
}

TEST_F(Win32FormTest, EscOrStopEndsTheRunBeforeItsNextGame)
{
    for (const bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "Stop" : "Esc");
        ScopedTempDir dir;
        constexpr int kGames = 20000;
        fillFieldsForBigRun(form_, dir.path(), kGames);
        SetFocus(form_.Button1);
        SendMessageW(form_.Button1, BM_CLICK, 0, 0);
        ASSERT_TRUE(form_.isConverting());
        // OK, now Stop, keeps the focus; Esc works there.
        EXPECT_EQ(GetFocus(), form_.Button1);
        if (byStop)
            pressKey(form_, VK_SPACE);
        else
            pressKey(form_, VK_ESCAPE);
        ASSERT_TRUE(waitForRun(form_));

        const std::size_t written = ListDir(dir.path() / "out").size();
        EXPECT_LT(written, static_cast<std::size_t>(kGames));
        EXPECT_EQ(utf8(statusTextOf(form_.statusLabel)),
                  "Stopped after " + std::to_string(written) + (written == 1 ? " game" : " games")
                      + " written into '" + utf8((dir.path() / "out").wstring())
                      + "' (0 warnings)");
        EXPECT_EQ(textOf(form_.Button1), L"OK");
    }
}

TEST_F(Win32FormTest, ReplaceTickedReplacesTheExistingFiles)
{
    ScopedTempDir dir;
    fillFieldsForBigRun(form_, dir.path(), 1);
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));
    const std::vector<std::string> files = ListDir(dir.path() / "out");
    ASSERT_EQ(files.size(), 1u);
    const fs::path cht = dir.path() / "out" / files.front();
    WriteFileBytes(cht, {'o', 'l', 'd'});

    SendMessageW(form_.replaceCheck, BM_CLICK, 0, 0);
    ASSERT_EQ(SendMessageW(form_.replaceCheck, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));

    EXPECT_NE(ReadFileText(cht), "old");
    EXPECT_EQ(ReadFileText(fs::path(cht.wstring() + L".bak")), "old");
}

TEST_F(Win32FormTest, TypingInAFieldClearsAnError)
{
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_EQ(utf8(statusTextOf(form_.statusLabel)), "Choose a database first");
    SetFocus(form_.RzButtonEdit1);
    typeText(form_, L"x");
    EXPECT_EQ(statusTextOf(form_.statusLabel), L"");
}

TEST_F(Win32FormTest, ATypedDatabaseBringsItsFolderUntilOneIsTyped)
{
    ScopedTempDir dir;
    SetFocus(form_.RzButtonEdit1);
    typeText(form_, (dir.path() / "cheats.dat").wstring());
    EXPECT_EQ(textOf(form_.RzButtonEdit2), (dir.path() / "cheats").wstring());

    SetFocus(form_.RzButtonEdit2);
    SendMessageW(form_.RzButtonEdit2, EM_SETSEL, 0, -1);
    typeText(form_, (dir.path() / "mine").wstring());
    EXPECT_EQ(textOf(form_.RzButtonEdit2), (dir.path() / "mine").wstring());

    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "other.dat").c_str());
    EXPECT_EQ(textOf(form_.RzButtonEdit2), (dir.path() / "other").wstring());

    // The drive's root the window starts with takes no files unchosen.
    TForm1 fresh;
    SetWindowTextW(fresh.RzButtonEdit1, (dir.path().wstring() + L"\\").c_str());
    EXPECT_EQ(utf8(textOf(fresh.RzButtonEdit2)), "c:\\");
    SendMessageW(fresh.Button1, BM_CLICK, 0, 0);
    EXPECT_FALSE(fresh.isConverting());
    EXPECT_THAT(utf8(statusTextOf(fresh.statusLabel)), StartsWith("Choose an output folder"));
}

TEST_F(Win32FormTest, QuotedPathsRunWithoutTheirQuotesAndAStrayQuoteIsNamed)
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    SetWindowTextW(form_.RzButtonEdit1, (L"\"" + (dir.path() / "in.dat").wstring() + L"\"").c_str());
    EXPECT_EQ(textOf(form_.RzButtonEdit2), (dir.path() / "in").wstring());
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));
    EXPECT_THAT(ListDir(dir.path() / "in"), ElementsAre("ABCD_00002a1f.cht", "EFGH_00000001.cht"));

    // As cmd's completion leaves "C:\dir\" once read as C:\dir".
    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "in.dat").c_str());
    SetWindowTextW(form_.RzButtonEdit2, ((dir.path() / "new").wstring() + L"\"").c_str());
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    EXPECT_EQ(statusTextOf(form_.statusLabel),
              L"Out path '" + (dir.path() / "new").wstring() + L"\"' ends in a '\"' that no '\"' opens: remove it");
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
}

TEST_F(Win32FormTest, StatusLineBreaksOnlyAtSpacesAndSeparators)
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    const fs::path out = dir.path() / "a folder of cheats" / "for the handheld" / "made today";
    fs::create_directories(out);
    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "in.dat").c_str());
    SetWindowTextW(form_.RzButtonEdit2, out.c_str());
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));
    // Read whole again, joined at spaces and after separators: no name was
    // cut, and "(0 warnings)" stands on one line.
    EXPECT_EQ(statusTextOf(form_.statusLabel),
              L"Wrote 2 games into '" + out.wstring() + L"' (0 warnings)");
    const std::wstring lines = textOf(form_.statusLabel);
    EXPECT_NE(lines.find(L"\r\n"), std::wstring::npos);
    EXPECT_NE(lines.find(L"(0 warnings)"), std::wstring::npos);
}

// The program's top-level message box, or null.
HWND findMessageBoxOf(DWORD processId)
{
    struct Search {
        DWORD processId;
        HWND found;
    } search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto *s = reinterpret_cast<Search *>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->processId && classOf(window) == L"#32770" && IsWindowVisible(window)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The program has no console: /?, -h and --help show the usage in a
// message box, and an unknown option is refused there, never taken for a
// database.
TEST(Win32ProgramTest, CommandLineOptionsAreAnsweredInAMessageBox)
{
    ScopedTempDir dir;
    const struct {
        const char *option;
        int status;
        std::wstring text;
    } cases[] = {
        {"/?", 0, L"Usage: tarn2lumora-gui [DATABASE]"},
        {"-h", 0, L"Usage: tarn2lumora-gui [DATABASE]"},
        {"--help", 0, L"Usage: tarn2lumora-gui [DATABASE]"},
        {"--bogus", 2, L"tarn2lumora-gui: unknown option '--bogus'"},
    };
    for (const auto &c : cases) {
        tarn2lumora::testing::StartedProgram program(TARN2LUMORA_GUI_PATH, {c.option}, dir.path());
        HWND box = nullptr;
        for (int i = 0; i < 500 && box == nullptr; ++i) {
            box = findMessageBoxOf(static_cast<DWORD>(program.pid()));
            if (box == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(box, nullptr) << c.option;
        const std::wstring text = textOf(GetDlgItem(box, 0xFFFF));
        EXPECT_THAT(text, StartsWith(c.text)) << c.option;
        EXPECT_THAT(text, ::testing::HasSubstr(L"Usage: tarn2lumora-gui [DATABASE]")) << c.option;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(program.Wait().exit_code, c.status) << c.option;
        EXPECT_THAT(ListDir(dir.path()), ::testing::IsEmpty()) << c.option;
    }
}

TEST_F(Win32FormTest, FieldsGrowWithTheWindowAndOpenFolderFollowsARun)
{
    const std::vector<int> designed1 = boxOf(form_.RzButtonEdit1);
    const std::vector<int> ok = boxOf(form_.Button1);
    const std::vector<int> games = boxOf(form_.gamesButton);
    RECT outer;
    GetWindowRect(form_.Form1, &outer);
    const int extra = outer.right - outer.left;
    SetWindowPos(form_.Form1, nullptr, 0, 0, 2 * extra, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    pump(form_);
    const std::vector<int> wide1 = boxOf(form_.RzButtonEdit1);
    EXPECT_EQ(wide1[0], designed1[0]);
    EXPECT_EQ(wide1[1], designed1[1]);
    EXPECT_EQ(wide1[2], designed1[2] + extra);
    EXPECT_EQ(boxOf(form_.Button1), ok);
    // Games... keeps its distance from the input field's right end.
    EXPECT_EQ(boxOf(form_.gamesButton),
              (std::vector<int>{games[0] + extra, games[1], games[2], games[3]}));
    // The "..." button stays over the field's right end.
    RECT field, button;
    GetWindowRect(form_.RzButtonEdit1, &field);
    GetWindowRect(form_.RzButtonEdit1Button, &button);
    EXPECT_LE(button.right, field.right);
    EXPECT_GE(button.right, field.right - 4);
    SetWindowPos(form_.Form1, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    pump(form_);
    EXPECT_EQ(boxOf(form_.RzButtonEdit1), designed1);
    EXPECT_EQ(boxOf(form_.gamesButton), games);

    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    EXPECT_FALSE(IsWindowVisible(form_.openFolderButton));
    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "in.dat").c_str());
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));
    EXPECT_TRUE(IsWindowVisible(form_.openFolderButton));
    EXPECT_EQ(textOf(form_.openFolderButton), L"Open folder");
    EXPECT_EQ(boxOf(form_.openFolderButton), boxOf(FormDesign::kOpenFolderButtonRect));
}

TEST_F(Win32FormTest, TheLastDatabaseAndItsFolderAreRememberedInTheRegistry)
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "in.dat").c_str());
    SetWindowTextW(form_.RzButtonEdit2, (dir.path() / "mine").c_str());
    SendMessageW(form_.replaceCheck, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));

    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"Database", RRF_RT_REG_SZ, nullptr,
                           value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(value), (dir.path() / "in.dat").wstring());

    TForm1 again;
    EXPECT_EQ(textOf(again.RzButtonEdit1), (dir.path() / "in.dat").wstring());
    EXPECT_EQ(textOf(again.RzButtonEdit2), (dir.path() / "mine").wstring());
    EXPECT_EQ(SendMessageW(again.replaceCheck, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SetWindowTextW(again.RzButtonEdit1, (dir.path() / "other.dat").c_str());
    EXPECT_EQ(textOf(again.RzButtonEdit2), (dir.path() / "other").wstring());
}

TEST_F(Win32FormTest, ClosingTheWindowStopsTheRunAndWaitsForIt)
{
    ScopedTempDir dir;
    constexpr int kGames = 20000;
    fillFieldsForBigRun(form_, dir.path(), kGames);
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(form_.isConverting());
    SendMessageW(form_.Form1, WM_CLOSE, 0, 0);
    EXPECT_EQ(form_.Form1, nullptr);
    // Nothing more is written once the window is gone.
    const std::size_t written = ListDir(dir.path() / "out").size();
    EXPECT_LT(written, static_cast<std::size_t>(kGames));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ListDir(dir.path() / "out").size(), written);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(Win32FormTest, WarningsAreReadInTheDetailsDialog)
{
    ScopedTempDir dir;
    DatabaseBuilder db;
    // An item of an unknown type is a warning.
    db.Game("ABCD", 0x2a1f, "Sample Game").Cheat("ok", {1}).RawItem(0x20000000, "odd");
    WriteFileBytes(dir.path() / "in.dat", db.Build());
    fs::create_directory(dir.path() / "out");
    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "in.dat").c_str());
    SetWindowTextW(form_.RzButtonEdit2, (dir.path() / "out").c_str());
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));
    const std::string status = utf8(statusTextOf(form_.statusLabel));
    ASSERT_THAT(status, Not(HasSubstr("(0 warnings)")));
    ASSERT_TRUE(IsWindowVisible(form_.detailsButton));

    std::wstring caption, text, saveCaption;
    LONG_PTR style = 0;
    DialogDriver driver(form_.Form1, [&](HWND dialog) {
        HWND edit = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
        text = textOf(edit);
        style = GetWindowLongPtrW(edit, GWL_STYLE);
        saveCaption = textOf(FindWindowExW(dialog, nullptr, L"Button", L"Save..."));
        cancel(dialog);
    });
    SendMessageW(form_.detailsButton, BM_CLICK, 0, 0);
    pump(form_);
    ASSERT_TRUE(driver.stop());
    EXPECT_EQ(driver.caption(), L"Details");
    EXPECT_EQ(saveCaption, L"Save...");
    EXPECT_THAT(utf8(text), StartsWith(status + "\r\n"));
    EXPECT_GT(text.size(), status.size() + 2);
    EXPECT_EQ(style & (ES_READONLY | ES_MULTILINE), ES_READONLY | ES_MULTILINE);
}

// Waits on a dialog driver's thread until `done()`; false after 10
// seconds.
template <typename Done>
bool waitUntil(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A cell of the games list as the list draws it: it asks the dialog.
std::wstring cellOf(HWND list, int row, int column)
{
    wchar_t text[256] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// The rows' check boxes, top to bottom: true for a tick.
std::vector<bool> ticksOf(HWND list)
{
    std::vector<bool> ticks;
    const int rows = ListView_GetItemCount(list);
    for (int row = 0; row < rows; ++row)
        ticks.push_back(ListView_GetItemState(list, row, LVIS_STATEIMAGEMASK)
                        == INDEXTOSTATEIMAGEMASK(2));
    return ticks;
}

// Where the list's hit test finds the check box of `row`, in the list's
// client area; {-1, -1} when it finds none.
POINT checkBoxOf(HWND list, int row)
{
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&bounds));
    const LONG y = (bounds.top + bounds.bottom) / 2;
    for (LONG x = std::max(bounds.left, 0L); x < bounds.right; ++x) {
        LVHITTESTINFO hit = {};
        hit.pt = {x, y};
        if (SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == row
            && (hit.flags & LVHT_ONITEMSTATEICON) != 0)
            return {x, y};
    }
    return {-1, -1};
}

// A click of the left button at `at` in `window`, through its queue.
void clickAt(HWND window, POINT at)
{
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

// The middle of a row's name, where a click selects the row.
POINT nameOf(HWND list, int row)
{
    RECT cell = {};
    cell.top = GamesDialog::Name;
    cell.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&cell));
    return {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
}

TEST_F(Win32FormTest, GamesListFiltersChoosesAndShowsAGamesFile)
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", ThreeGameDatabase());
    EXPECT_EQ(textOf(form_.gamesButton), L"Games...");
    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "in.dat").c_str());

    struct Seen
    {
        LONG_PTR listStyle = 0, listExStyle = 0, previewStyle = 0;
        std::vector<std::wstring> firstRow;
        int rowsAtStart = 0, rowsFiltered = 0, rowsUnfiltered = 0;
        std::vector<bool> ticksAtStart;
        std::wstring filtered, previewAfterFilter, preview, mario;
        std::vector<std::wstring> counts;
        std::vector<std::vector<bool>> ticks;
        bool fixedPitch = false, closedByEsc = false;
    } seen;
    DialogDriver driver(form_.Form1, [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, GamesDialog::kListId);
        HWND filter = GetDlgItem(dialog, GamesDialog::kFilterId);
        HWND preview = GetDlgItem(dialog, GamesDialog::kPreviewId);
        HWND count = GetDlgItem(dialog, GamesDialog::kCountId);
        const auto countIs = [count](const wchar_t *text) {
            return waitUntil([&] { return textOf(count) == text; });
        };
        seen.listStyle = GetWindowLongPtrW(list, GWL_STYLE);
        seen.listExStyle = ListView_GetExtendedListViewStyle(list);
        seen.previewStyle = GetWindowLongPtrW(preview, GWL_STYLE);
        seen.rowsAtStart = ListView_GetItemCount(list);
        for (int column = 0; column < GamesDialog::ColumnCount; ++column)
            seen.firstRow.push_back(cellOf(list, 0, column));
        seen.ticksAtStart = ticksOf(list);
        seen.counts.push_back(textOf(count));

        // Typed into the filter box: any part of a name, in any case.
        for (const wchar_t c : std::wstring(L"ZELDA"))
            SendMessageW(filter, WM_CHAR, c, 1);
        seen.rowsFiltered = ListView_GetItemCount(list);
        seen.filtered = cellOf(list, 1, GamesDialog::Name);
        // Zelda Shield's check box, clicked.
        const POINT box = checkBoxOf(list, 1);
        ASSERT_GE(box.x, 0);
        clickAt(list, box);
        ASSERT_TRUE(countIs(L"2 of 3 games chosen"));
        seen.counts.push_back(textOf(count));
        seen.ticks.push_back(ticksOf(list));
        SendMessageW(GetDlgItem(dialog, GamesDialog::kNoneId), BM_CLICK, 0, 0);
        seen.counts.push_back(textOf(count));
        seen.ticks.push_back(ticksOf(list));
        SendMessageW(GetDlgItem(dialog, GamesDialog::kAllId), BM_CLICK, 0, 0);
        seen.counts.push_back(textOf(count));
        seen.ticks.push_back(ticksOf(list));
        clickAt(list, box);
        ASSERT_TRUE(countIs(L"2 of 3 games chosen"));

        // The filter emptied: every game again, none selected.
        SetWindowTextW(filter, L"");
        seen.rowsUnfiltered = ListView_GetItemCount(list);
        seen.previewAfterFilter = textOf(preview);
        // Mario selected by a click on his name; the space bar ticks him off.
        clickAt(list, nameOf(list, 1));
        const auto previewHas = [preview](const wchar_t *text) {
            return waitUntil([&] { return textOf(preview).find(text) != std::wstring::npos; });
        };
        ASSERT_TRUE(previewHas(L"Mario"));
        seen.mario = textOf(preview);
        PostMessageW(list, WM_KEYDOWN, VK_SPACE, 1);
        PostMessageW(list, WM_KEYUP, VK_SPACE, 0xC0000001);
        ASSERT_TRUE(countIs(L"1 of 3 games chosen"));
        seen.counts.push_back(textOf(count));
        seen.ticks.push_back(ticksOf(list));
        clickAt(list, nameOf(list, 0));
        ASSERT_TRUE(previewHas(L"Sword"));
        seen.preview = textOf(preview);
        HDC dc = GetDC(preview);
        HGDIOBJ previous =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(preview, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, previous);
        ReleaseDC(preview, dc);
        // The bit set means a variable pitch.
        seen.fixedPitch = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;

        // Esc closes it.
        PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 1);
        seen.closedByEsc = waitUntil([dialog] { return !IsWindow(dialog); });
    });
    SendMessageW(form_.gamesButton, BM_CLICK, 0, 0);
    ASSERT_TRUE(pumpUntil(form_, [&driver](TForm1 &) { return !driver.running(); },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(driver.stop());
    EXPECT_EQ(driver.caption(), L"Games");

    // A virtual list: rows asked for, with check boxes.
    EXPECT_EQ(seen.listStyle & (LVS_REPORT | LVS_OWNERDATA), LVS_REPORT | LVS_OWNERDATA);
    EXPECT_NE(seen.listExStyle & LVS_EX_CHECKBOXES, 0);
    EXPECT_EQ(seen.rowsAtStart, 3);
    EXPECT_THAT(seen.firstRow, ElementsAre(L"ZELD", L"00000011", L"Zelda Sword", L"1"));
    EXPECT_THAT(seen.ticksAtStart, ElementsAre(true, true, true));
    EXPECT_EQ(seen.rowsFiltered, 2);
    EXPECT_EQ(seen.filtered, L"Zelda Shield");
    EXPECT_THAT(seen.counts, ElementsAre(L"3 of 3 games chosen", L"2 of 3 games chosen",
                                         L"1 of 3 games chosen", L"3 of 3 games chosen",
                                         L"1 of 3 games chosen"));
    EXPECT_THAT(seen.ticks, ElementsAre(ElementsAre(true, false), ElementsAre(false, false),
                                        ElementsAre(true, true), ElementsAre(true, false, false)));
    EXPECT_EQ(seen.rowsUnfiltered, 3);
    EXPECT_EQ(seen.previewAfterFilter, L"");
    EXPECT_THAT(seen.mario, HasSubstr(L"Name=Mario\r\n"));
    // The file as it is written, lines ended by CR LF, in a fixed pitch,
    // read-only.
    EXPECT_EQ(seen.preview, L"[Max HP]\r\nON=ffffffff,2,0,0,0,34,12,0,2,e7,3,0,0;\r\n"
                            L"[GameInfo]\r\nName=Zelda Sword\r\ngamecode=ZELD\r\n"
                            L"gameid=0x00000011\r\n");
    EXPECT_EQ(seen.previewStyle & (ES_READONLY | ES_MULTILINE), ES_READONLY | ES_MULTILINE);
    EXPECT_TRUE(seen.fixedPitch);
    EXPECT_TRUE(seen.closedByEsc);
    EXPECT_EQ(statusTextOf(form_.statusLabel), L"1 of 3 games chosen");

    // OK converts the one game chosen, into the folder beside the database.
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));
    const fs::path out = dir.path() / "in";
    EXPECT_EQ(statusTextOf(form_.statusLabel),
              L"Created folder '" + out.wstring() + L"'; wrote 1 of 3 games into '" + out.wstring()
                  + L"' (0 warnings)");
    EXPECT_THAT(ListDir(out), ElementsAre("ZELD_00000011.cht"));
    EXPECT_EQ(ReadFileText(out / "ZELD_00000011.cht"), utf8(seen.preview));
}

// Names in any script come whole through the list, the filter and the
// preview: UTF-8 in the database and the chooser, UTF-16 in the dialog.
TEST_F(Win32FormTest, GamesListShowsAndFiltersNamesInAnyScript)
{
    const std::wstring pokemon = L"Pok\u00e9mon Blanc";
    const std::wstring zelda = L"\u30bc\u30eb\u30c0\u306e\u4f1d\u8aac";
    ScopedTempDir dir;
    DatabaseBuilder db;
    db.Game("POKE", 0x1, utf8(pokemon)).Cheat("a", {1});
    db.Game("ZELD", 0x2, utf8(zelda)).Cheat("b", {2});
    WriteFileBytes(dir.path() / "in.dat", db.Build());
    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "in.dat").c_str());

    std::vector<std::wstring> shown;
    std::wstring preview;
    DialogDriver driver(form_.Form1, [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, GamesDialog::kListId);
        HWND filter = GetDlgItem(dialog, GamesDialog::kFilterId);
        HWND previewBox = GetDlgItem(dialog, GamesDialog::kPreviewId);
        for (const wchar_t *typed : {L"\u00e9mon", L"\u30eb\u30c0"}) {
            SetWindowTextW(filter, typed);
            shown.push_back(ListView_GetItemCount(list) == 1 ? cellOf(list, 0, GamesDialog::Name)
                                                             : L"(not one game)");
        }
        clickAt(list, nameOf(list, 0));
        waitUntil([previewBox] { return !textOf(previewBox).empty(); });
        preview = textOf(previewBox);
        cancel(dialog);
    });
    SendMessageW(form_.gamesButton, BM_CLICK, 0, 0);
    ASSERT_TRUE(pumpUntil(form_, [&driver](TForm1 &) { return !driver.running(); },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(driver.stop());
    EXPECT_THAT(shown, ElementsAre(pokemon, zelda));
    EXPECT_THAT(preview, HasSubstr(L"\r\nName=" + zelda + L"\r\n"));
}

// The games list is made at the system's DPI, as the window is: its client
// area, its controls and its font are the designed ones scaled by it,
// within the screen's work area. Run at 96 and 144 DPI
// (scripts/test-windows.sh). Moved to a monitor of another DPI, it is drawn
// anew at that one.
TEST_F(Win32FormTest, GamesListIsMadeAtTheSystemsDpiAndFollowsItsMonitors)
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", ThreeGameDatabase());
    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "in.dat").c_str());
    const int dpi = systemDpi();
    struct Drawn
    {
        int dpi;
        SIZE client, frame;
        std::vector<std::vector<int>> boxes;
        LONG fontHeight;
    };
    std::vector<Drawn> drawn;
    RECT work = {};
    bool sizeable = false;
    DialogDriver driver(form_.Form1, [&](HWND dialog) {
        const auto take = [&](int at) {
            RECT outer, inside;
            GetWindowRect(dialog, &outer);
            GetClientRect(dialog, &inside);
            Drawn d{at, {inside.right, inside.bottom},
                    {outer.right - outer.left - inside.right,
                     outer.bottom - outer.top - inside.bottom},
                    {}, fontHeightOf(GetDlgItem(dialog, GamesDialog::kListId))};
            for (const int id : {GamesDialog::kFilterId, GamesDialog::kListId,
                                 GamesDialog::kPreviewId, GamesDialog::kAllId,
                                 GamesDialog::kNoneId, GamesDialog::kCountId, IDCANCEL})
                d.boxes.push_back(boxOf(GetDlgItem(dialog, id)));
            drawn.push_back(d);
        };
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
        work = monitor.rcWork;
        sizeable = (GetWindowLongPtrW(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
        take(dpi);
        // (Not larger than 125%: the screen the tests run on would not
        // hold the dialog whole.)
        for (const int monitorDpi : {120, 96}) {
            // The rectangle the system suggests: the frame as it is, around
            // the designed client area at that DPI.
            const Drawn &last = drawn.back();
            RECT suggested = {
                20, 20,
                20 + last.frame.cx
                    + std::lround(FormDesign::kGamesDialogClient.width * monitorDpi / 96.0),
                20 + last.frame.cy
                    + std::lround(FormDesign::kGamesDialogClient.height * monitorDpi / 96.0)};
            SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(monitorDpi, monitorDpi),
                         reinterpret_cast<LPARAM>(&suggested));
            take(monitorDpi);
        }
        cancel(dialog);
    });
    SendMessageW(form_.gamesButton, BM_CLICK, 0, 0);
    ASSERT_TRUE(pumpUntil(form_, [&driver](TForm1 &) { return !driver.running(); },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(driver.stop());
    EXPECT_TRUE(sizeable);
    ASSERT_EQ(drawn.size(), 3u);
    // Made: as designed, unless the work area is smaller.
    EXPECT_EQ(drawn[0].client.cx,
              std::min(std::lround(FormDesign::kGamesDialogClient.width * dpi / 96.0),
                       work.right - work.left - drawn[0].frame.cx));
    EXPECT_EQ(drawn[0].client.cy,
              std::min(std::lround(FormDesign::kGamesDialogClient.height * dpi / 96.0),
                       work.bottom - work.top - drawn[0].frame.cy));
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Drawn &d = drawn[i];
        SCOPED_TRACE(d.dpi);
        if (i > 0) {
            const FormSize designed = FormDesign::kGamesDialogClient;
            EXPECT_EQ(d.client.cx, std::lround(designed.width * d.dpi / 96.0));
            EXPECT_EQ(d.client.cy, std::lround(designed.height * d.dpi / 96.0));
        }
        // The controls where the layout puts them in that client area.
        const GamesDialogLayout layout = gamesDialogLayout(
            {MulDiv(d.client.cx, 96, d.dpi), MulDiv(d.client.cy, 96, d.dpi)});
        EXPECT_THAT(d.boxes, ElementsAre(boxOf(layout.filter, d.dpi), boxOf(layout.list, d.dpi),
                                         boxOf(layout.preview, d.dpi), boxOf(layout.all, d.dpi),
                                         boxOf(layout.none, d.dpi), boxOf(layout.count, d.dpi),
                                         boxOf(layout.close, d.dpi)));
        EXPECT_EQ(d.fontHeight, -std::lround(11 * d.dpi / 96.0));
    }
}

// An HDROP as the shell builds one: a DROPFILES header, then the paths,
// each ended by a zero, and one more zero.
HGLOBAL makeDrop(const std::vector<std::wstring> &paths)
{
    std::wstring list;
    for (const std::wstring &path : paths)
        list += path + L'\0';
    list += L'\0';
    const std::size_t size = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto *header = static_cast<DROPFILES *>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char *>(header) + sizeof(DROPFILES), list.data(),
                list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

TEST_F(Win32FormTest, DroppedFileFillsInputAndDroppedFolderFillsOutPath)
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    fs::create_directory(dir.path() / "out");
    EXPECT_NE(GetWindowLongPtrW(form_.Form1, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);

    PostMessageW(form_.Form1, WM_DROPFILES,
                 reinterpret_cast<WPARAM>(makeDrop({(dir.path() / "out").wstring(),
                                                    (dir.path() / "in.dat").wstring()})),
                 0);
    pump(form_);
    EXPECT_EQ(textOf(form_.RzButtonEdit1), (dir.path() / "in.dat").wstring());
    EXPECT_EQ(textOf(form_.RzButtonEdit2), (dir.path() / "out").wstring());
}

TEST_F(Win32FormTest, ADatabaseArgumentFillsTheInputFieldAndOffersAFolderBesideIt)
{
    form_.takeArguments({L"tarn2lumora-gui.exe"});
    EXPECT_EQ(textOf(form_.RzButtonEdit1), L"");
    EXPECT_EQ(textOf(form_.RzButtonEdit2), L"c:\\");
    form_.takeArguments({L"tarn2lumora-gui.exe", L"D:\\Games\\cheats.dat"});
    EXPECT_EQ(textOf(form_.RzButtonEdit1), L"D:\\Games\\cheats.dat");
    // The output field held its default: the folder beside the database.
    EXPECT_EQ(textOf(form_.RzButtonEdit2), L"D:\\Games\\cheats");
}

TEST_F(Win32FormTest, LongPathsAreShortenedInTheirMiddleToFitTheStatusLine)
{
    ScopedTempDir dir;
    const fs::path out = dir.path() / std::wstring(150, L'x') / "end";
    fs::create_directories(out);
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    SetWindowTextW(form_.RzButtonEdit1, (dir.path() / "in.dat").c_str());
    SetWindowTextW(form_.RzButtonEdit2, out.c_str());
    SendMessageW(form_.Button1, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitForRun(form_));
    const std::string status = utf8(statusTextOf(form_.statusLabel));
    EXPECT_THAT(status, StartsWith("Wrote 2 games into '"));
    EXPECT_THAT(status, HasSubstr("\u2026"));
    EXPECT_THAT(status, HasSubstr("end' (0 warnings)"));
}

// The screen's pixels, as drawn: 0x00RRGGBB, rows from the top.
struct Screenshot
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
                      + static_cast<std::size_t>(x)];
    }
    // How many pixels inside `rect` (screen coordinates) `matches` takes.
    template <typename Match>
    int count(const RECT &rect, Match matches) const
    {
        int n = 0;
        for (LONG y = std::max(rect.top, 0L); y < std::min<LONG>(rect.bottom, height); ++y)
            for (LONG x = std::max(rect.left, 0L); x < std::min<LONG>(rect.right, width); ++x)
                n += matches(at(x, y)) ? 1 : 0;
        return n;
    }
};

Screenshot takeScreenshot()
{
    Screenshot shot;
    shot.width = GetSystemMetrics(SM_CXSCREEN);
    shot.height = GetSystemMetrics(SM_CYSCREEN);
    shot.pixels.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, shot.width, shot.height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(shot.height), shot.pixels.data(), &info,
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    for (std::uint32_t &pixel : shot.pixels)
        pixel &= 0xffffff;
    return shot;
}

// Writes `shot` as a .bmp file, for a person to look at.
void saveScreenshot(const Screenshot &shot, const fs::path &path)
{
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = shot.width;
    header.biHeight = -shot.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    const DWORD bytes = static_cast<DWORD>(shot.pixels.size() * sizeof(std::uint32_t));
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4d42;  // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + bytes;
    std::vector<std::uint8_t> data(file.bfSize);
    std::memcpy(data.data(), &file, sizeof file);
    std::memcpy(data.data() + sizeof file, &header, sizeof header);
    std::memcpy(data.data() + file.bfOffBits, shot.pixels.data(), bytes);
    WriteFileBytes(path, data);
}

std::uint32_t rgbOf(COLORREF color)
{
    return static_cast<std::uint32_t>(GetRValue(color)) << 16
        | static_cast<std::uint32_t>(GetGValue(color)) << 8 | GetBValue(color);
}

// Darker than a button's outline: text.
bool isDark(std::uint32_t pixel)
{
    return (pixel >> 16 & 0xff) < 0x80 && (pixel >> 8 & 0xff) < 0x80 && (pixel & 0xff) < 0x80;
}

// Tests that read what the window puts on a real screen: run by
// scripts/test-windows.sh under Xvfb with wine's X11 driver (the other
// tests run on its null driver, which draws nowhere). With
// TARN2LUMORA_SCREENSHOT set, the screen is also saved there.
class Win32FormOnScreenTest : public Win32FormTest
{
};

TEST_F(Win32FormOnScreenTest, ThreeDotButtonsAreDrawnOverTheFieldsRightEnds)
{
    RedrawWindow(form_.Form1, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Then the fields alone are drawn anew, as when a user types: a path
    // longer than the field, whose text stops left of the button, and the
    // other as it was.
    SetWindowTextW(form_.RzButtonEdit1,
                   L"C:\\Users\\Player\\Documents\\Emulators\\Cheats\\usrcheat.dat");
    for (HWND field : {form_.RzButtonEdit1, form_.RzButtonEdit2})
        RedrawWindow(field, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // The X server draws what wine sends it a moment later.
    for (int i = 0; i < 10; ++i) {
        pump(form_);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const Screenshot shot = takeScreenshot();
    if (const char *path = std::getenv("TARN2LUMORA_SCREENSHOT"))
        saveScreenshot(shot, path);

    // Under wine's theme, as under Windows 10's, a button's face is as
    // light as a field's: what tells a button is its outline and its text.
    const std::uint32_t paper = rgbOf(GetSysColor(COLOR_WINDOW));
    const auto isPaper = [paper](std::uint32_t p) { return p == paper; };
    const auto isInk = [paper](std::uint32_t p) { return !(p == paper); };
    for (auto [field, button] : {std::pair{form_.RzButtonEdit1, form_.RzButtonEdit1Button},
                                 std::pair{form_.RzButtonEdit2, form_.RzButtonEdit2Button}}) {
        SCOPED_TRACE(utf8(textOf(field)));
        RECT outline;
        GetWindowRect(button, &outline);
        const int height = outline.bottom - outline.top;
        ASSERT_GT(height, 8);
        // An outline down both its sides (corners may be rounded)...
        for (const LONG x : {outline.left, outline.right - 1}) {
            const RECT side = {x, outline.top + 2, x + 1, outline.bottom - 2};
            EXPECT_GE(shot.count(side, isInk), (height - 4) * 3 / 4) << "column " << x;
        }
        // ...and inside it, "..." dark on a face with none of the field's
        // text: a few dark pixels in its lower half, none in its upper.
        RECT face = outline;
        InflateRect(&face, -2, -2);
        const int area = (face.right - face.left) * (face.bottom - face.top);
        RECT upper = face, lower = face;
        upper.bottom = lower.top = face.top + (face.bottom - face.top) / 2;
        const int dots = shot.count(lower, isDark);
        EXPECT_GE(dots, 3);
        EXPECT_LT(dots, area / 4);
        EXPECT_EQ(shot.count(upper, isDark), 0);
        // Left of it, the field's interior is white.
        RECT interior;
        GetClientRect(field, &interior);
        MapWindowPoints(field, nullptr, reinterpret_cast<POINT *>(&interior), 2);
        interior.right = outline.left;
        const int interiorArea = (interior.right - interior.left) * (interior.bottom - interior.top);
        EXPECT_GT(shot.count(interior, isPaper), interiorArea / 2);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // As the program's entry point prepares its thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
