// Not a test: puts the Qt window through the states the README shows, on
// the X display it runs on, and waits at each for a picture to be taken.
//   window_shots FOLDER
// writes its databases and output folders into FOLDER; at each state it
// prints the state's name on a line and reads a line from standard input
// before going on (scripts/screenshots.sh takes the picture meanwhile):
//   running   a run of many games, half done, OK reading Stop
//   replaced  after a run with Replace ticked into a folder of old files
//   wide      after that run, the window twice as wide
//   packing   packing the folder of that run back into a database
//   packed    after the packing
//   games     the games list of a database of 3,000 games, filtered, a
//             few of its games chosen and one selected
//   focus     the Replace box with the keyboard focus
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/fixtures.h"
#include "ui/formdesign.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/gamesdialog.h"

namespace {

namespace fs = std::filesystem;

// Lets the window draw what it was told, then waits for the picture.
void holdFor(const char *state)
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTest::qSleep(10);
    }
    std::cout << state << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

bool waitUntil(const std::function<bool()> &done)
{
    for (int i = 0; i < 12000 && !done(); ++i) {
        QApplication::processEvents();
        QTest::qSleep(5);
    }
    return done();
}

// 3,000 games with names as real ones read, a few cheats each.
std::vector<std::uint8_t> namedGameDatabase()
{
    const char *const first[] = {"Dragon", "Final", "Star", "Tales of", "Metal", "Shadow",
                                 "Monster", "Street", "Ridge", "Ninja"};
    const char *const second[] = {"Quest", "Fantasy", "Ocean", "Legend", "Gear", "Hunter",
                                  "Racer", "Fighter", "Saga", "Chronicles"};
    const char *const suffixes[] = {"", " II", " III", " Portable", " Zero", " (USA)",
                                    " (Japan)", " Deluxe", " 2", " Remix"};
    const char *const prefixes[] = {"SLUS", "SLES", "ULUS", "ULJM", "NPJH", "SCUS"};
    tarn2lumora::testing::DatabaseBuilder db;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        std::string name = first[i % 10];
        name += ' ';
        name += second[i / 10 % 10];
        name += suffixes[i / 100 % 10];
        if (i >= 1000) {
            name += ' ';
            name += std::to_string(i / 1000 + 1);
        }
        db.Game(prefixes[i % 6], 0x1000 + i * 7, name)
            .Folder("Player Stats", 2)
            .Cheat("Infinite HP", {0x20123456, 0x0000270f})
            .Cheat("Max Money", {0x20123460, 0x05f5e0ff})
            .Cheat("Moon Jump (Hold X)", {0xd0100000, 0x0000bfff, 0x20123470, 0x3f800000});
    }
    return db.Build();
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: window_shots FOLDER\n";
        return 2;
    }
    const fs::path folder = argv[1];
    // The window's settings stay in the pictures' folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(folder.string()));
    constexpr std::uint32_t kGames = 80000;
    tarn2lumora::testing::WriteFileBytes(folder / "cheats.dat",
                                         tarn2lumora::testing::ManyGameDatabase(kGames));

    TForm1 form;
    form.takeArguments({QStringLiteral("tarn2lumora-gui"),
                        QString::fromStdString((folder / "cheats.dat").string())});
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        return 1;

    // Half way through a run, then stopped.
    QObject::connect(form.progressBar, &QProgressBar::valueChanged, &form, [&](int value) {
        static bool held = false;
        if (!held && value >= int(kGames / 2)) {
            held = true;
            holdFor("running");
            form.Button1->click();
        }
    });
    form.Button1->click();
    if (!waitUntil([&] { return !form.isConverting(); }))
        return 1;

    // The same database again into the folder it filled, Replace ticked.
    form.replaceCheck->setChecked(true);
    form.Button1->click();
    if (!waitUntil([&] { return !form.isConverting(); }))
        return 1;
    holdFor("replaced");

    // Twice as wide: the fields, the status line and the bar take the width.
    const QSize designed = form.size();
    const QPoint place = form.pos();
    form.move(0, place.y());
    form.resize(form.width() * 2, form.height());
    waitUntil([&] { return form.RzButtonEdit1->width() > FormDesign::kRzButtonEdit1Rect.width; });
    holdFor("wide");
    form.resize(designed);
    form.move(place);

    // Pack the folder the runs filled: its chooser opens there; the
    // database goes beside it.
    QTimer::singleShot(0, [&] {
        auto *chooser = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (chooser == nullptr)
            return;
        QTimer::singleShot(0, [] {
            auto *save = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (save == nullptr)
                return;
            // Not over the database the runs came from.
            if (auto *name = save->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(QStringLiteral("packed.dat"));
            QMetaObject::invokeMethod(save, "accept");
        });
        chooser->accept();
    });
    form.packButton->click();
    if (!waitUntil([&] { return !form.Button1->isEnabled() || !form.isConverting(); }))
        return 1;
    holdFor("packing");
    if (!waitUntil([&] { return !form.isConverting(); }))
        return 1;
    holdFor("packed");

    // The games list: every game ticked off, "dragon" typed, three of the
    // games it shows ticked, the second one selected.
    tarn2lumora::testing::WriteFileBytes(folder / "games.dat", namedGameDatabase());
    form.openDatabase((folder / "games.dat").string());
    bool listed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<GamesDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        poll.stop();
        dialog->noneButton->click();
        QTest::keyClicks(dialog->filterEdit, QStringLiteral("dragon"));
        QTableView *view = dialog->gamesView;
        for (int row : {0, 1, 3})
            view->model()->setData(view->model()->index(row, GamesModel::Code), Qt::Checked,
                                   Qt::CheckStateRole);
        view->setFocus();
        view->selectRow(1);
        holdFor("games");
        dialog->accept();
        listed = true;
    });
    poll.start(10);
    form.gamesButton->click();
    if (!waitUntil([&] { return listed; }))
        return 1;

    // Tab from OK walks the fields to the Replace box, as a user would. The
    // form is made active again first: without a window manager, closing
    // the games list gives the activation back to no window.
    form.activateWindow();
    static_cast<void>(QTest::qWaitForWindowActive(&form));
    form.Button1->setFocus();
    for (int i = 0; i < 3; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : form.Button1, Qt::Key_Tab);
    }
    holdFor("focus");
    return 0;
}
