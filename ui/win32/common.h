// What the Win32 window and its dialogs share: the window's DPI, the form's
// font at it, and the template of a dialog whose controls are made when it
// opens. Positions, sizes and the font are designed in pixels at 96 dots
// per inch (ui/formdesign.h) and scaled by the window's DPI.
#ifndef TARN2LUMORA_UI_WIN32_COMMON_H_
#define TARN2LUMORA_UI_WIN32_COMMON_H_

#include <windows.h>

#include <string>
#include <vector>

// The DPI the form's pixels are designed at (the system's "100%").
inline constexpr int kDesignDpi = 96;

// The window's DPI: GetDpiForWindow where the system has it (Windows 10
// 1607 and later), which follows the window's monitor; otherwise the
// system's DPI, which the window keeps.
UINT dpiOf(HWND window);

// The form's font, "MS Sans Serif" 11 pixels high at 96 DPI, at `dpi`;
// null when the system cannot make it. The caller deletes it.
HFONT makeFormFont(UINT dpi);

// A modal dialog's template without controls, captioned `caption`:
// sizeable, centred on its owner, of the system's dialog class. For
// DialogBoxIndirectParamW, which reads it as a DLGTEMPLATE.
std::vector<WORD> emptyDialogTemplate(const std::wstring &caption);

#endif  // TARN2LUMORA_UI_WIN32_COMMON_H_
