#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/process.h"
#include "ui/qt/Unit1.h"

namespace {

constexpr char kHelp[] =
    "Usage: tarn2lumora-gui [DATABASE]\n"
    "Opens the window that converts a Tarn cheat database (*.dat) into one\n"
    "Lumora cheat file (*.cht) per game. DATABASE fills the input field, and\n"
    "the folder beside it named after it the output field.\n"
    "  --help     print this and exit\n"
    "  --version  print the version and exit\n";

bool isSet(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether Qt's platform would need a display server that is not there: the
// X and Wayland platforms (Qt's choice when none is named) need one of
// theirs; offscreen, vnc and the like need none.
bool displayMissing()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const bool needsServer = platform == nullptr || *platform == '\0'
        || std::strncmp(platform, "xcb", 3) == 0 || std::strncmp(platform, "wayland", 7) == 0;
    return needsServer && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char *argv[])
{
    // Answered before Qt starts: neither needs a display.
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tarn2lumora-gui %s\n", TARN2LUMORA_VERSION);
        return 0;
    }
    // Without a display Qt aborts with a core dump; one line says it better.
    if (displayMissing()) {
        std::fputs("tarn2lumora-gui: no display to open the window on (DISPLAY and "
                   "WAYLAND_DISPLAY are unset); the command line tool is tarn2lumora\n",
                   stderr);
        return 1;
    }
    // Closing the terminal or killing the window ends a running
    // deciphering program too.
    tarn2lumora::PrepareProcessSignals();
    Application app(argc, argv);
    return app.run([&app] {
        auto window = std::make_unique<TForm1>();
        window->takeArguments(app.arguments());
        return window;
    });
}
