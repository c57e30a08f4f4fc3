/*
 * Finds a window's DPI, makes the form font at that DPI, and builds a dialog template with no
 * controls for DialogBoxIndirectParamW.
 */
#include "common.h"

namespace {

// The form's font height at 96 DPI (negative: the characters' height).
constexpr int kFontHeight = -11;

}  // namespace

UINT dpiOf(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI *)(HWND);
    // Looked up once, at run time, so the program still runs where user32 lacks GetDpiForWindow.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) {
        // A zero result falls back to the device context's DPI.
        if (const UINT dpi = getDpiForWindow(window))
            return dpi;
    }
    HDC dc = GetDC(window);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    // A non-positive LOGPIXELSY gives the design DPI.
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

HFONT makeFormFont(UINT dpi)
{
    // The design height is scaled by the DPI: at 192 DPI, MulDiv(11, 192, 96) = 22, so the height
    // is -22.
    return CreateFontW(-MulDiv(-kFontHeight, static_cast<int>(dpi), kDesignDpi), 0, 0, 0,
                       FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       L"MS Sans Serif");
}

std::vector<WORD> emptyDialogTemplate(const std::wstring &caption)
{
    // Zero-filled, in WORDs, so the header can be written in place.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto *header = reinterpret_cast<DLGTEMPLATE *>(words.data());
    header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME
        | DS_CENTER;
    header->cdit = 0;
    header->cx = 280;
    header->cy = 160;
    words.push_back(0);  // no menu
    words.push_back(0);  // the dialog class
    for (const wchar_t c : caption)
        words.push_back(static_cast<WORD>(c));
    // Ends the caption; with no DS_SETFONT, the template has no font entry after it.
    words.push_back(0);
    return words;
}
