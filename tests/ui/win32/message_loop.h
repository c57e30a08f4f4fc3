// The window's message loop as its tests and its screenshot driver run it:
// what is in the queue, handled as the program's own loop handles it; and
// the dialogs the window opens, found.
#ifndef TARN2LUMORA_TESTS_UI_WIN32_MESSAGE_LOOP_H_
#define TARN2LUMORA_TESTS_UI_WIN32_MESSAGE_LOOP_H_

#include <windows.h>

#include <chrono>
#include <cwchar>

#include "ui/win32/Unit1.h"

// Handles what is in the queue as the program's message loop would.
inline void pump(TForm1 &form)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!form.preTranslateMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// Handles the window's messages until `done(form)`; false when it is not so
// within `limit`.
template <typename Done>
bool pumpUntil(TForm1 &form, Done done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pump(form);
        if (done(form))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The visible modal dialog (of class #32770) that `owner` owns, or null.
inline HWND findOwnedDialog(HWND owner)
{
    struct Search {
        HWND owner;
        HWND found;
    } search{owner, nullptr};
    EnumThreadWindows(
        GetWindowThreadProcessId(owner, nullptr),
        [](HWND window, LPARAM param) -> BOOL {
            auto *s = reinterpret_cast<Search *>(param);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (std::wcscmp(name, L"#32770") == 0 && GetWindow(window, GW_OWNER) == s->owner
                && IsWindowVisible(window)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

#endif  // TARN2LUMORA_TESTS_UI_WIN32_MESSAGE_LOOP_H_
