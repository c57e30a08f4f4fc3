#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "engine/process.h"
#include "ui/win32/Unit1.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // As the Qt program does: a drive without a disk is an error in the
    // status line, not the system's dialog, and closing the session ends a
    // running deciphering program too.
    tarn2lumora::PrepareProcessSignals();
    // The folder dialog is a shell object: COM, in a single-threaded
    // apartment, on the window's thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    try {
        TForm1 form(instance);
        // A database named on the command line (or dropped on the
        // program's icon) fills the input file field.
        std::vector<std::wstring> arguments;
        int count = 0;
        if (wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
            arguments.assign(argv, argv + count);
            LocalFree(argv);
        }
        form.takeArguments(arguments);
        form.show(showCommand);
        form.run();
    } catch (const std::exception &e) {
        TForm1::showException(nullptr, e);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}
