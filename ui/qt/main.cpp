#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QtGlobal>

#include "Unit1.h"
#include "formlogic.h"
#include "tarn2lumora/process.h"

namespace {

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

// While the application starts, Qt's messages are held back: a display
// that is named but does not answer makes Qt print several lines and
// abort, where one line and status 1 say it better.
void startupMessage(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type != QtFatalMsg)
        return;
    const char *display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "tarn2lumora-gui: the display '%s' does not answer, so the window "
                 "cannot open; the command line tool is tarn2lumora\n",
                 display != nullptr ? display : "");
    std::fflush(stderr);
    std::_Exit(1);
}

std::vector<std::string> argumentsOf(int argc, char *argv[])
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

// 0 after the usage or the version; 2 after a refusal, with the usage.
int answer(const WindowCommandLine &line)
{
    switch (line.action) {
    case WindowCommandLine::Action::Help:
        std::fputs(windowUsage().c_str(), stdout);
        return 0;
    case WindowCommandLine::Action::Version:
        std::printf("tarn2lumora-gui %s\n", TARN2LUMORA_VERSION);
        return 0;
    case WindowCommandLine::Action::Refuse:
        std::fprintf(stderr, "tarn2lumora-gui: %s\n%s", line.error.c_str(), windowUsage().c_str());
        return 2;
    case WindowCommandLine::Action::Open:
        break;
    }
    return -1;
}

}  // namespace

int main(int argc, char *argv[])
{
    // The usage and the version are answered before Qt starts: neither
    // needs a display. Qt's own options (-platform, -style...) are left to
    // Qt, and refused when Qt does not take them.
    const WindowCommandLine early = parseWindowCommandLine(argumentsOf(argc, argv));
    if (early.action == WindowCommandLine::Action::Help
        || early.action == WindowCommandLine::Action::Version)
        return answer(early);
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
    const QtMessageHandler earlier = qInstallMessageHandler(startupMessage);
    Application app(argc, argv);
    qInstallMessageHandler(earlier);
    const WindowCommandLine line = parseWindowCommandLine(argumentsOf(argc, argv));
    if (line.action != WindowCommandLine::Action::Open)
        return answer(line);
    // The database as the system gave it: Qt's own arguments would have
    // decoded a name that is not UTF-8 beyond use.
    return app.run([&line] {
        auto window = std::make_unique<TForm1>();
        if (!line.database.empty())
            window->openDatabase(line.database);
        return window;
    });
}
