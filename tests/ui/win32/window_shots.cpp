// Not a test: puts the Win32 window through the states the README shows,
// on the display wine draws on, and waits at each for a picture to be taken.
//   window_shots FOLDER
// writes its database and output folder into FOLDER; at each state it
// prints the state's name on a line and reads a line from standard input
// before going on (scripts/screenshots.sh takes the picture meanwhile):
//   running   a run of many games, half done, OK reading Stop
//   replaced  after a run with Replace ticked into a folder of old files
//   wide      after that run, the window twice as wide
//   packing   packing the folder of that run back into a database
//   packed    after the packing
//   games     the games list of the database, filtered, a game selected
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/ui/fixtures.h"
#include "tests/ui/win32/message_loop.h"
#include "ui/win32/Unit1.h"
#include "ui/win32/gamesdialog.h"

namespace {

namespace fs = std::filesystem;

// The longest a run of the pictures' database may take.
constexpr std::chrono::seconds kLimit{300};

// Lets the window draw what it was told, then waits for the picture.
void holdFor(TForm1 &form, const char *state)
{
    for (int i = 0; i < 20; ++i) {
        pump(form);
        Sleep(10);
    }
    std::cout << state << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::cerr << "usage: window_shots FOLDER\n";
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    const fs::path folder = argv[1];
    // Fewer than the Qt window's 80000: a run under wine is slower.
    constexpr int kGames = 10000;
    tarn2lumora::testing::WriteFileBytes(folder / "cheats.dat",
                                         tarn2lumora::testing::ManyGameDatabase(kGames));

    TForm1 form;
    form.takeArguments({L"tarn2lumora-gui.exe", (folder / "cheats.dat").wstring()});
    form.show();

    SendMessageW(form.Button1, BM_CLICK, 0, 0);
    const bool halfDone = pumpUntil(form, [](TForm1 &f) {
        return !f.isConverting() || SendMessageW(f.progressBar, PBM_GETPOS, 0, 0) >= kGames / 2;
    }, kLimit);
    if (!halfDone || !form.isConverting())
        return 1;
    holdFor(form, "running");
    SendMessageW(form.Button1, BM_CLICK, 0, 0);
    if (!pumpUntil(form, [](TForm1 &f) { return !f.isConverting(); }, kLimit))
        return 1;

    SendMessageW(form.replaceCheck, BM_CLICK, 0, 0);
    SendMessageW(form.Button1, BM_CLICK, 0, 0);
    if (!pumpUntil(form, [](TForm1 &f) { return !f.isConverting(); }, kLimit))
        return 1;
    holdFor(form, "replaced");

    RECT outer;
    GetWindowRect(form.Form1, &outer);
    SetWindowPos(form.Form1, nullptr, 0, outer.top, 2 * (outer.right - outer.left),
                 outer.bottom - outer.top, SWP_NOZORDER);
    holdFor(form, "wide");
    SetWindowPos(form.Form1, nullptr, outer.left, outer.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOZORDER);

    // Pack the folder the runs filled: its chooser opens there (confirmed
    // once it has selected it); the database goes beside it.
    std::thread driver([&form] {
        HWND chooser = nullptr;
        for (int i = 0; i < 1000 && chooser == nullptr; ++i) {
            chooser = findOwnedDialog(form.Form1);
            Sleep(20);
        }
        if (chooser == nullptr)
            return;
        Sleep(1000);
        PostMessageW(chooser, WM_COMMAND, IDOK, 0);
        for (int i = 0; i < 1000; ++i) {
            HWND save = findOwnedDialog(form.Form1);
            if (save != nullptr && save != chooser) {
                // Not over the database the runs came from.
                Sleep(500);
                SetDlgItemTextW(save, 0x047c, L"packed.dat");
                SetDlgItemTextW(save, 0x0480, L"packed.dat");
                PostMessageW(save, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(20);
        }
    });
    SendMessageW(form.packButton, BM_CLICK, 0, 0);
    driver.join();
    if (!pumpUntil(form, [](TForm1 &f) { return !IsWindowEnabled(f.Button1) || !f.isConverting(); }, kLimit))
        return 1;
    holdFor(form, "packing");
    if (!pumpUntil(form, [](TForm1 &f) { return !f.isConverting(); }, kLimit))
        return 1;
    holdFor(form, "packed");

    // The games list, filtered as a user types, two games ticked off and
    // the first selected: its cheat file beside the list.
    std::thread games([&form] {
        HWND dialog = nullptr;
        for (int i = 0; i < 15000 && dialog == nullptr; ++i) {
            dialog = findOwnedDialog(form.Form1);
            Sleep(20);
        }
        if (dialog == nullptr)
            return;
        HWND list = GetDlgItem(dialog, GamesDialog::kListId);
        for (const wchar_t c : std::wstring(L"game 64"))
            SendMessageW(GetDlgItem(dialog, GamesDialog::kFilterId), WM_CHAR, c, 1);
        for (const int row : {1, 3}) {
            ListView_SetItemState(list, row, LVIS_FOCUSED, LVIS_FOCUSED);
            SendMessageW(list, WM_KEYDOWN, VK_SPACE, 1);
        }
        // A click on the first game's name.
        RECT name = {};
        name.top = GamesDialog::Name;
        name.left = LVIR_LABEL;
        SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&name));
        const LPARAM at = MAKELPARAM((name.left + name.right) / 2, (name.top + name.bottom) / 2);
        PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(list, WM_LBUTTONUP, 0, at);
        Sleep(1000);
        std::cout << "games" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessageW(form.gamesButton, BM_CLICK, 0, 0);
    const bool listed = pumpUntil(
        form, [](TForm1 &f) { return IsWindowEnabled(f.gamesButton) != FALSE; }, kLimit);
    games.join();
    return listed ? 0 : 1;
}
