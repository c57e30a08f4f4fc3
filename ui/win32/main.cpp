#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <exception>

#include "ui/win32/Unit1.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // The folder dialog is a shell object: COM, in a single-threaded
    // apartment, on the window's thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    try {
        TForm1 form(instance);
        form.show(showCommand);
        form.run();
    } catch (const std::exception &e) {
        TForm1::showException(nullptr, e);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}
