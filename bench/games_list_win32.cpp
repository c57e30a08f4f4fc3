// Times the Win32 window's games list on a database, as a user meets it,
// as games_list.cpp does for the Qt one: opening the database (reading,
// deciphering when it is enciphered, listing its games), the dialog shown
// and drawn, each keystroke of a filter typed letter by letter (the list
// filtered and drawn again), a pattern, All and None; and takes the
// process's memory. The dialog is modal: a thread of the program's own
// drives it through its messages, as the window's tests do.
//
// Usage: games_list DATABASE [WORD]
// Prints key=value lines: seconds, and memory in KiB (rss_* the process's
// working set at that point, peak_kib its most).
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "tarn2lumora/games.h"
#include "tarn2lumora/platform.h"
#include "tarn2lumora/process.h"
#include "ui/gamechooser.h"
#include "ui/win32/gamesdialog.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

PROCESS_MEMORY_COUNTERS memory()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

long rssKib()
{
    return static_cast<long>(memory().WorkingSetSize / 1024);
}

long peakKib()
{
    return static_cast<long>(memory().PeakWorkingSetSize / 1024);
}

// The games list, the program's one dialog, once it is up; null after 60
// seconds.
HWND waitForDialog()
{
    for (int i = 0; i < 60000; ++i) {
        HWND dialog = FindWindowW(L"#32770", nullptr);
        if (dialog != nullptr && IsWindowVisible(dialog))
            return dialog;
        Sleep(1);
    }
    return nullptr;
}

// Draws `window` and its children now, as the screen would show them.
void draw(HWND window)
{
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: games_list DATABASE [WORD]\n");
        return 2;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls,
                                     ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    const std::wstring word = argc == 3 ? argv[2] : L"dragon";
    std::printf("rss_start_kib=%ld\n", rssKib());

    tarn2lumora::ConversionRequest request;
    request.input_path = tarn2lumora::NarrowPath(argv[1]);
    const auto launcher = tarn2lumora::MakeSystemLauncher();
    std::unique_ptr<tarn2lumora::OpenedDatabase> opened;
    Clock::time_point start = Clock::now();
    const tarn2lumora::Status status =
        tarn2lumora::OpenedDatabase::Open(request, *launcher, &opened);
    const double open = secondsSince(start);
    if (!status.ok()) {
        std::fprintf(stderr, "games_list: %s\n", status.message().c_str());
        return 1;
    }
    std::printf("games=%zu\nopen_s=%.3f\nrss_opened_kib=%ld\n", opened->GameCount(), open, rssKib());
    GameChooser chooser(std::move(opened));

    bool driven = false;
    std::thread driver([&] {
        HWND dialog = waitForDialog();
        if (dialog == nullptr)
            return;
        draw(dialog);
        std::printf("dialog_s=%.3f\n", secondsSince(start));
        HWND filter = GetDlgItem(dialog, GamesDialog::kFilterId);
        HWND list = GetDlgItem(dialog, GamesDialog::kListId);

        // A keystroke: the filter box changes, the list is filtered and
        // drawn.
        const auto type = [&](const std::wstring &text) {
            const Clock::time_point at = Clock::now();
            SetWindowTextW(filter, text.c_str());
            draw(list);
            return secondsSince(at);
        };
        double slowest = 0, total = 0;
        for (std::size_t i = 1; i <= word.size(); ++i) {
            const double took = type(word.substr(0, i));
            slowest = std::max(slowest, took);
            total += took;
            std::printf("key_%zu_s=%.3f shown=%zu\n", i, took, chooser.shownCount());
        }
        std::printf("keys_slowest_s=%.3f\nkeys_mean_s=%.3f\n", slowest,
                    total / double(word.size()));
        // (Typed first: the count is the one after.)
        const double pattern = type(L"*" + word + L"*");
        std::printf("pattern_s=%.3f shown=%zu\n", pattern, chooser.shownCount());
        const double cleared = type(std::wstring());
        std::printf("cleared_s=%.3f shown=%zu\n", cleared, chooser.shownCount());

        Clock::time_point at = Clock::now();
        SendMessageW(GetDlgItem(dialog, GamesDialog::kNoneId), BM_CLICK, 0, 0);
        draw(list);
        std::printf("none_s=%.3f\n", secondsSince(at));
        at = Clock::now();
        SendMessageW(GetDlgItem(dialog, GamesDialog::kAllId), BM_CLICK, 0, 0);
        draw(list);
        std::printf("all_s=%.3f\n", secondsSince(at));

        // The last game selected: its cheat file shown beside the list.
        at = Clock::now();
        const int last = ListView_GetItemCount(list) - 1;
        ListView_EnsureVisible(list, last, FALSE);
        ListView_SetItemState(list, last, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        draw(dialog);
        std::printf("preview_s=%.3f\n", secondsSince(at));
        std::fflush(stdout);
        driven = true;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    start = Clock::now();
    GamesDialog::show(GetModuleHandleW(nullptr), nullptr, chooser);
    driver.join();
    if (!driven) {
        std::fprintf(stderr, "games_list: the games list did not open\n");
        return 1;
    }
    std::printf("rss_end_kib=%ld\npeak_kib=%ld\n", rssKib(), peakKib());
    return 0;
}
