#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <string>
#include <vector>

#include "Unit1.h"
#include "formlogic.h"
#include "tarn2lumora/platform.h"
#include "tarn2lumora/process.h"
#include "whole_file/utf16_win32.h"

namespace {

// The program has no console: the usage, the version and a refused command
// line are told in a message box. Returns the program's exit status, or -1
// to open the window.
int answer(const std::vector<std::wstring> &arguments)
{
    std::vector<std::string> words;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        words.push_back(tarn2lumora::NarrowPath(arguments[i]));
    const WindowCommandLine line = parseWindowCommandLine(words);
    std::string text;
    UINT icon = MB_ICONINFORMATION;
    int status = 0;
    switch (line.action) {
    case WindowCommandLine::Action::Open:
        return -1;
    case WindowCommandLine::Action::Help:
        text = windowUsage();
        break;
    case WindowCommandLine::Action::Version:
        text = std::string("tarn2lumora-gui ") + TARN2LUMORA_VERSION + "\n";
        break;
    case WindowCommandLine::Action::Refuse:
        text = "tarn2lumora-gui: " + line.error + "\n\n" + windowUsage();
        icon = MB_ICONERROR;
        status = 2;
        break;
    }
    MessageBoxW(nullptr, tarn2lumora::WidenPath(text).c_str(), L"tarn2lumora-gui", MB_OK | icon);
    return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // As the Qt program does: a drive without a disk is an error in the
    // status line, not the system's dialog, and closing the session ends a
    // running deciphering program too.
    tarn2lumora::PrepareProcessSignals();
    const std::vector<std::wstring> arguments = whole_file::Utf16CommandLine();
    if (const int status = answer(arguments); status >= 0)
        return status;
    // The folder dialog is a shell object: COM, in a single-threaded
    // apartment, on the window's thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    try {
        TForm1 form(instance);
        // A database named on the command line (or dropped on the
        // program's icon) fills the input file field.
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
