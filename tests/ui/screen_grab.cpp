// Saves a picture of the X screen this program runs on, as another program
// has drawn it: screen_grab OUTPUT.png [X Y WIDTH HEIGHT].
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 6) {
        QTextStream(stderr) << "usage: screen_grab OUTPUT.png [X Y WIDTH HEIGHT]\n";
        return 2;
    }
    int x = 0, y = 0, width = -1, height = -1;
    if (args.size() == 6) {
        x = args.at(2).toInt();
        y = args.at(3).toInt();
        width = args.at(4).toInt();
        height = args.at(5).toInt();
    }
    // Window 0 is the whole screen, the root window on X11.
    const QPixmap picture = app.primaryScreen()->grabWindow(0, x, y, width, height);
    if (picture.isNull() || !picture.save(args.at(1), "PNG")) {
        QTextStream(stderr) << "screen_grab: cannot save " << args.at(1) << '\n';
        return 1;
    }
    return 0;
}
