// Tests of the main window on the real widgets and dialogs, with real
// databases converted into temporary folders.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"
#include "tools/tarncrypt/cipher.h"
#include "ui/Unit1.h"
#include "ui/selectfolderdialog.h"

using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::ListDir;
using tarn2lumora::testing::ReadFileText;
using tarn2lumora::testing::ScopedCurrentDir;
using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;

namespace {

QString qs(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Runs `open`, which is to bring up a modal dialog, and hands that dialog to
// `drive` from inside the dialog's own event loop. Returns the dialog that
// was up, or null when `open` returned without showing one. A dialog that
// `drive` leaves open is rejected, so that a failing test cannot hang.
QPointer<QWidget> withModalDialog(const std::function<void()> &open,
                                  const std::function<void(QWidget *)> &drive)
{
    QPointer<QWidget> seen;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        seen = QApplication::activeModalWidget();
        if (!seen)
            return;
        drive(seen);
        if (seen && seen->isVisible()) {
            if (auto *dialog = qobject_cast<QDialog *>(seen.data()))
                dialog->reject();
        }
    });
    timer.start(0);
    open();
    return seen;
}

void rejectDialog(QWidget *dialog)
{
    qobject_cast<QDialog *>(dialog)->reject();
}

QString className(const QPointer<QWidget> &widget)
{
    return widget ? QString::fromLatin1(widget->metaObject()->className()) : QString();
}

QToolButton *fieldButton(QLineEdit *field)
{
    return field->findChild<QToolButton *>();
}

// Chooses `path` in a file dialog, typed as a user would type it, with the
// filter `nameFilter`, and confirms.
void acceptFileDialog(QWidget *widget, const QString &path, const QString &nameFilter)
{
    auto *dialog = qobject_cast<QFileDialog *>(widget);
    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    types->setCurrentIndex(types->findText(nameFilter));
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
}

QTreeView *folderTree(QWidget *dialog)
{
    return dialog->findChild<QTreeView *>(QStringLiteral("folderTree"));
}

QFileSystemModel *folderModel(QWidget *dialog)
{
    return qobject_cast<QFileSystemModel *>(folderTree(dialog)->model());
}

// Selects `path` in the folder chooser's tree and presses `button`.
void chooseFolder(QWidget *dialog, const QString &path, QDialogButtonBox::StandardButton button)
{
    folderTree(dialog)->setCurrentIndex(folderModel(dialog)->index(path));
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QTest::mouseClick(buttons->button(button), Qt::LeftButton);
}

std::vector<std::uint8_t> twoGameDatabase()
{
    DatabaseBuilder db;
    db.Game("ABCD", 0x2a1f, "Sample Game")
        .Folder("Items", 1)
        .Cheat("Max HP", {0x02001234, 0x000003e7});
    db.Game("EFGH", 0x1, "Other Game").Cheat("Moon jump", {0x02000010, 0x1});
    return db.Build();
}

const QStringList kTwoGameFiles = {QStringLiteral("ABCD_00002a1f.cht"),
                                   QStringLiteral("EFGH_00000001.cht")};

QStringList toQStringList(const std::vector<std::string> &names)
{
    QStringList list;
    for (const std::string &name : names)
        list << QString::fromStdString(name);
    return list;
}

}  // namespace

class TForm1Test : public QObject
{
    Q_OBJECT

private slots:
    void windowHasDesignedOuterGeometryAndFlags();
    void componentsHaveDesignedGeometry_data();
    void componentsHaveDesignedGeometry();
    void labelsShowWholeTextBesideTheirFields();
    void windowResizesAndStatusLineFollows();
    void captionsAndStartTexts_data();
    void captionsAndStartTexts();
    void focusStartsOnOkAndTabWalksTheFields();
    void enterOrSpaceOnOkRunsConversion_data();
    void enterOrSpaceOnOkRunsConversion();
    void enterInFieldDoesNotRunConversion_data();
    void enterInFieldDoesNotRunConversion();
    void f4InFieldActsAsItsButton_data();
    void f4InFieldActsAsItsButton();
    void fieldButtonsOpenTheirDialogs_data();
    void fieldButtonsOpenTheirDialogs();
    void fileDialogOffersDatThenAllFiles();
    void fileDialogChoiceFillsFieldAndIsRemembered();
    void fileDialogTakesFileThatDoesNotExist();
    void cancellingFileDialogLeavesField();
    void folderDialogListsFoldersOnlyHiddenIncluded();
    void folderDialogChoiceIsTrimmedAndRemembered_data();
    void folderDialogChoiceIsTrimmedAndRemembered();
    void cancellingFolderDialogLeavesField();
    void okConvertsDatabaseAndReportsIt();
    void okConvertsEncipheredDatabaseWithProgramFromStartupDir();
    void okPassesFieldTextsAsTheyStand();
    void errorShowsInStatusLine_data();
    void errorShowsInStatusLine();
    void startupDirIsReadOnceWhenWindowIsCreated();
    void startupDirIsEmptyWhenCurrentDirCannotBeRead();
};

void TForm1Test::windowHasDesignedOuterGeometryAndFlags()
{
    TForm1 form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.frameGeometry(), QRect(192, 114, 443, 266));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(form.minimumSize() != form.maximumSize());
}

void TForm1Test::componentsHaveDesignedGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("okButton") << "Button1" << QRect(176, 152, 75, 25);
    QTest::newRow("inputField") << "RzButtonEdit1" << QRect(120, 48, 217, 21);
    QTest::newRow("outputField") << "RzButtonEdit2" << QRect(120, 88, 217, 21);
}

void TForm1Test::componentsHaveDesignedGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *widget = form.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
}

void TForm1Test::labelsShowWholeTextBesideTheirFields()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.Label1->y(), 56);
    QCOMPARE(form.Label2->y(), 96);
    QCOMPARE(form.Label1->x(), form.Label2->x());
    QVERIFY(form.Label1->x() <= 64);
    for (QLabel *label : {form.Label1, form.Label2}) {
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
        QVERIFY2(label->height() >= 13, qPrintable(label->objectName()));
        QVERIFY2(label->geometry().right() < form.RzButtonEdit1->x() - 10,
                 qPrintable(label->objectName()));
    }
}

void TForm1Test::windowResizesAndStatusLineFollows()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    form.resize(600, 400);
    QTRY_COMPARE(form.size(), QSize(600, 400));
    QVERIFY(form.statusLabel->geometry().top() > form.Button1->geometry().bottom());
    QCOMPARE(form.statusLabel->geometry().right(), 600 - 8 - 1);
    QCOMPARE(form.Button1->geometry(), QRect(176, 152, 75, 25));
}

void TForm1Test::captionsAndStartTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

#ifdef Q_OS_WIN
    const QString defaultFolder = QStringLiteral("c:\\");
#else
    const QString defaultFolder = QDir::toNativeSeparators(QDir::homePath());
#endif
    QTest::newRow("window") << "Form1" << "Tarn Cheat(*.dat) -> Lumora Cheat(*.cht)";
    QTest::newRow("inputLabel") << "Label1" << "Input file:";
    QTest::newRow("outputLabel") << "Label2" << "Out Path:";
    QTest::newRow("okButton") << "Button1" << "OK";
    QTest::newRow("inputFieldEmpty") << "RzButtonEdit1" << "";
    QTest::newRow("outputFieldDefault") << "RzButtonEdit2" << defaultFolder;
    QTest::newRow("statusLineEmpty") << "statusLabel" << "";
}

void TForm1Test::captionsAndStartTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);

    TForm1 form;
    QObject *object = name == form.objectName() ? &form : form.findChild<QObject *>(name);
    QVERIFY(object);
    QString shown;
    if (auto *label = qobject_cast<QLabel *>(object))
        shown = label->text();
    else if (auto *button = qobject_cast<QPushButton *>(object))
        shown = button->text();
    else if (auto *field = qobject_cast<QLineEdit *>(object))
        shown = field->text();
    else
        shown = qobject_cast<QWidget *>(object)->windowTitle();
    QCOMPARE(shown, text);
}

void TForm1Test::focusStartsOnOkAndTabWalksTheFields()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QCOMPARE(QApplication::focusWidget(), form.Button1);
    const QList<QWidget *> order = {form.RzButtonEdit1, form.RzButtonEdit2, form.Button1};
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QVERIFY(!form.Button1->isDefault());
    QVERIFY(!form.Button1->autoDefault());
}

void TForm1Test::enterOrSpaceOnOkRunsConversion_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("keypadEnter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::NoModifier);
}

void TForm1Test::enterOrSpaceOnOkRunsConversion()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    TForm1 form;
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->setText(qs(dir.path()));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy clicked(form.Button1, &QPushButton::clicked);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);

    QCOMPARE(clicked.count(), 1);
    QCOMPARE(toQStringList(ListDir(dir.path())),
             QStringList({kTwoGameFiles[0], kTwoGameFiles[1], QStringLiteral("in.dat")}));
}

void TForm1Test::enterInFieldDoesNotRunConversion_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("returnInInputField") << "RzButtonEdit1" << int(Qt::Key_Return)
                                        << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("keypadEnterInInputField") << "RzButtonEdit1" << int(Qt::Key_Enter)
                                             << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("returnInOutputField") << "RzButtonEdit2" << int(Qt::Key_Return)
                                         << Qt::KeyboardModifiers(Qt::NoModifier);
}

void TForm1Test::enterInFieldDoesNotRunConversion()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    TForm1 form;
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->setText(qs(dir.path()));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *edit = form.findChild<QLineEdit *>(field);
    edit->setFocus();
    QCOMPARE(QApplication::focusWidget(), edit);
    QSignalSpy clicked(form.Button1, &QPushButton::clicked);
    QSignalSpy returnPressed(edit, &QLineEdit::returnPressed);

    QTest::keyClick(edit, Qt::Key(key), modifiers);

    QCOMPARE(returnPressed.count(), 1);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(form.statusLabel->text(), QString());
    QCOMPARE(toQStringList(ListDir(dir.path())), QStringList({QStringLiteral("in.dat")}));
}

void TForm1Test::f4InFieldActsAsItsButton_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("dialogClass");

    QTest::newRow("f4InInputField") << "RzButtonEdit1" << Qt::KeyboardModifiers()
                                    << "QFileDialog";
    QTest::newRow("f4InOutputField") << "RzButtonEdit2" << Qt::KeyboardModifiers()
                                     << "SelectFolderDialog";
    QTest::newRow("shiftF4InInputField") << "RzButtonEdit1"
                                         << Qt::KeyboardModifiers(Qt::ShiftModifier) << "";
    QTest::newRow("ctrlF4InOutputField") << "RzButtonEdit2"
                                         << Qt::KeyboardModifiers(Qt::ControlModifier) << "";
    QTest::newRow("altF4InInputField") << "RzButtonEdit1"
                                       << Qt::KeyboardModifiers(Qt::AltModifier) << "";
}

void TForm1Test::f4InFieldActsAsItsButton()
{
    QFETCH(QString, field);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, dialogClass);

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *edit = form.findChild<QLineEdit *>(field);
    edit->setFocus();
    const QString before = edit->text();

    const QPointer<QWidget> dialog = withModalDialog(
        [&] { QTest::keyClick(edit, Qt::Key_F4, modifiers); }, rejectDialog);

    QCOMPARE(className(dialog), dialogClass);
    QCOMPARE(edit->text(), before);
    QCOMPARE(form.statusLabel->text(), QString());
}

void TForm1Test::fieldButtonsOpenTheirDialogs_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("dialogName");

    QTest::newRow("inputFieldButton") << "RzButtonEdit1" << "OpenDialog1";
    QTest::newRow("outputFieldButton") << "RzButtonEdit2" << "RzSelectFolderDialog1";
}

void TForm1Test::fieldButtonsOpenTheirDialogs()
{
    QFETCH(QString, field);
    QFETCH(QString, dialogName);

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *edit = form.findChild<QLineEdit *>(field);
    QToolButton *button = fieldButton(edit);
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QVERIFY(!button->icon().isNull());

    bool modal = false;
    const QPointer<QWidget> dialog = withModalDialog(
        [&] { QTest::mouseClick(button, Qt::LeftButton); },
        [&](QWidget *shown) {
            modal = shown->isModal();
            rejectDialog(shown);
        });

    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), dialogName);
    QVERIFY(modal);
}

void TForm1Test::fileDialogOffersDatThenAllFiles()
{
    TForm1 form;
    QCOMPARE(form.OpenDialog1->nameFilters(),
             QStringList({QStringLiteral("*.dat (*.dat)"), QStringLiteral("*.* (*)")}));
    QCOMPARE(form.OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(form.OpenDialog1->fileMode(), QFileDialog::AnyFile);

    QString filterShown;
    withModalDialog([&] { QTest::keyClick(form.RzButtonEdit1, Qt::Key_F4); },
                    [&](QWidget *shown) {
                        filterShown = qobject_cast<QFileDialog *>(shown)->selectedNameFilter();
                        rejectDialog(shown);
                    });
    QCOMPARE(filterShown, QStringLiteral("*.dat (*.dat)"));
}

void TForm1Test::fileDialogChoiceFillsFieldAndIsRemembered()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "games.bin", twoGameDatabase());
    const QString chosen = qs(dir.path() / "games.bin");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    withModalDialog([&] { QTest::mouseClick(fieldButton(form.RzButtonEdit1), Qt::LeftButton); },
                    [&](QWidget *shown) {
                        acceptFileDialog(shown, chosen, QStringLiteral("*.* (*)"));
                    });
    QCOMPARE(form.RzButtonEdit1->text(), QDir::toNativeSeparators(chosen));

    // The next opening shows the file and filter chosen last, whatever the
    // field says by now; cancelling it keeps the field.
    form.RzButtonEdit1->setText(QStringLiteral("typed by hand"));
    QStringList filesShown;
    QString filterShown;
    withModalDialog([&] { QTest::keyClick(form.RzButtonEdit1, Qt::Key_F4); },
                    [&](QWidget *shown) {
                        auto *dialog = qobject_cast<QFileDialog *>(shown);
                        filesShown = dialog->selectedFiles();
                        filterShown = dialog->selectedNameFilter();
                        rejectDialog(shown);
                    });
    QCOMPARE(filesShown, QStringList(chosen));
    QCOMPARE(filterShown, QStringLiteral("*.* (*)"));
    QCOMPARE(form.RzButtonEdit1->text(), QStringLiteral("typed by hand"));
}

void TForm1Test::fileDialogTakesFileThatDoesNotExist()
{
    ScopedTempDir dir;
    const QString missing = qs(dir.path() / "no such folder" / "new.dat");
    TForm1 form;

    const QPointer<QWidget> dialog = withModalDialog(
        [&] { QTest::keyClick(form.RzButtonEdit1, Qt::Key_F4); },
        [&](QWidget *shown) { acceptFileDialog(shown, missing, QStringLiteral("*.dat (*.dat)")); });

    QVERIFY(dialog);
    QCOMPARE(form.RzButtonEdit1->text(), QDir::toNativeSeparators(missing));
}

void TForm1Test::cancellingFileDialogLeavesField()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    TForm1 form;
    form.RzButtonEdit1->setText(QStringLiteral("before"));

    const QPointer<QWidget> dialog = withModalDialog(
        [&] { QTest::keyClick(form.RzButtonEdit1, Qt::Key_F4); },
        [&](QWidget *shown) {
            auto *dialog = qobject_cast<QFileDialog *>(shown);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(qs(dir.path() / "in.dat"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });

    QVERIFY(dialog);
    QCOMPARE(form.RzButtonEdit1->text(), QStringLiteral("before"));
}

void TForm1Test::folderDialogListsFoldersOnlyHiddenIncluded()
{
    ScopedTempDir dir;
    std::filesystem::create_directory(dir.path() / "visible");
    std::filesystem::create_directory(dir.path() / ".hidden");
    WriteFileBytes(dir.path() / "file.dat", {1, 2, 3});
    TForm1 form;
    SelectFolderDialog *dialog = form.RzSelectFolderDialog1;

    QCOMPARE(dialog->windowTitle(), QStringLiteral("Browse for Folder"));
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->SelectedPathName(), QString());
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(dialog->findChildren<QAbstractButton *>().size(), 2);

    QFileSystemModel *model = folderModel(dialog);
    QVERIFY(model->isReadOnly());
    const QModelIndex parent = model->index(qs(dir.path()));
    QVERIFY(parent.isValid());
    model->fetchMore(parent);
    const auto listed = [&] {
        QStringList names;
        for (int row = 0; row < model->rowCount(parent); ++row)
            names << model->fileName(model->index(row, 0, parent));
        names.sort();
        return names;
    };
    QTRY_COMPARE(listed(), QStringList({QStringLiteral(".hidden"), QStringLiteral("visible")}));
}

void TForm1Test::folderDialogChoiceIsTrimmedAndRemembered_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("expectedName");

    QTest::newRow("plainFolder") << "out" << "out";
    QTest::newRow("nameEndingInTabLosesIt") << "out\t" << "out";
    QTest::newRow("nameEndingInNoBreakSpaceKeepsIt") << QStringLiteral("out\u00a0")
                                                     << QStringLiteral("out\u00a0");
    QTest::newRow("nameWithInnerBlanksKeepsThem") << "my out" << "my out";
}

void TForm1Test::folderDialogChoiceIsTrimmedAndRemembered()
{
    QFETCH(QString, folderName);
    QFETCH(QString, expectedName);

    ScopedTempDir dir;
    const QString folder = qs(dir.path()) + QLatin1Char('/') + folderName;
    QVERIFY(QDir().mkpath(folder));
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QPointer<QWidget> dialog = withModalDialog(
        [&] { QTest::mouseClick(fieldButton(form.RzButtonEdit2), Qt::LeftButton); },
        [&](QWidget *shown) { chooseFolder(shown, folder, QDialogButtonBox::Ok); });

    QVERIFY(dialog);
    QCOMPARE(form.RzSelectFolderDialog1->SelectedPathName(), QDir::toNativeSeparators(folder));
    const QString expected =
        QDir::toNativeSeparators(qs(dir.path()) + QLatin1Char('/') + expectedName);
    QCOMPARE(form.RzButtonEdit2->text(), expected);

    // Reopened, it shows the folder confirmed last; cancelled, it keeps both
    // that choice and the field.
    QString currentShown;
    withModalDialog([&] { QTest::keyClick(form.RzButtonEdit2, Qt::Key_F4); },
                    [&](QWidget *shown) {
                        currentShown = folderModel(shown)->filePath(folderTree(shown)->currentIndex());
                        chooseFolder(shown, qs(dir.path()), QDialogButtonBox::Cancel);
                    });
    QCOMPARE(currentShown, folder);
    QCOMPARE(form.RzSelectFolderDialog1->SelectedPathName(), QDir::toNativeSeparators(folder));
    QCOMPARE(form.RzButtonEdit2->text(), expected);
}

void TForm1Test::cancellingFolderDialogLeavesField()
{
    ScopedTempDir dir;
    TForm1 form;
    form.RzButtonEdit2->setText(QStringLiteral("before"));

    const QPointer<QWidget> dialog = withModalDialog(
        [&] { QTest::keyClick(form.RzButtonEdit2, Qt::Key_F4); },
        [&](QWidget *shown) { chooseFolder(shown, qs(dir.path()), QDialogButtonBox::Cancel); });

    QVERIFY(dialog);
    QCOMPARE(form.RzButtonEdit2->text(), QStringLiteral("before"));
    QCOMPARE(form.RzSelectFolderDialog1->SelectedPathName(), QString());
}

void TForm1Test::okConvertsDatabaseAndReportsIt()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    std::filesystem::create_directory(dir.path() / "out");
    const QString out = qs(dir.path() / "out");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::keyClicks(form.RzButtonEdit1, qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->clear();
    QTest::keyClicks(form.RzButtonEdit2, out);
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(form.statusLabel->text(), QStringLiteral("2 games written into %1, 0 warnings").arg(out));
    QCOMPARE(toQStringList(ListDir(dir.path() / "out")), kTwoGameFiles);
    QVERIFY(ReadFileText(dir.path() / "out" / "ABCD_00002a1f.cht").find("Max HP") != std::string::npos);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(form.isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TForm1Test::okConvertsEncipheredDatabaseWithProgramFromStartupDir()
{
    ScopedTempDir dir;
    std::vector<std::uint8_t> bytes = twoGameDatabase();
    std::string error;
    QVERIFY2(tarncrypt::Encipher(std::span<std::uint8_t>(bytes), &error), error.c_str());
    WriteFileBytes(dir.path() / "in.dat", bytes);
    // The program is found in the directory that was current when the
    // window was created, not beside this test.
    const std::filesystem::path programDir =
        std::filesystem::path(TARNCRYPT_PATH).parent_path();
    std::unique_ptr<TForm1> form;
    {
        ScopedCurrentDir inProgramDir(programDir);
        form = std::make_unique<TForm1>();
    }
    QCOMPARE(std::filesystem::path(form->StartupDir), std::filesystem::canonical(programDir));
    form->RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form->RzButtonEdit2->setText(qs(dir.path()));

    QTest::mouseClick(form->Button1, Qt::LeftButton);

    QCOMPARE(form->statusLabel->text(),
             QStringLiteral("2 games written into %1, 0 warnings").arg(qs(dir.path())));
    const QStringList written = toQStringList(ListDir(dir.path()));
    QVERIFY2(written.contains(kTwoGameFiles[0]) && written.contains(kTwoGameFiles[1]),
             qPrintable(written.join(QLatin1Char(' '))));
}

void TForm1Test::okPassesFieldTextsAsTheyStand()
{
    // A blank after the folder is part of the folder's name: the run gets
    // the text untrimmed and writes into "out ", not "out".
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    std::filesystem::create_directory(dir.path() / "out ");
    std::filesystem::create_directory(dir.path() / "out");
    TForm1 form;
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->setText(qs(dir.path() / "out "));

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QCOMPARE(toQStringList(ListDir(dir.path() / "out ")), kTwoGameFiles);
    QCOMPARE(toQStringList(ListDir(dir.path() / "out")), QStringList());
}

void TForm1Test::errorShowsInStatusLine_data()
{
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<bool>("writeEnciphered");
    QTest::addColumn<QString>("expectedPart");

    QTest::newRow("missingInput") << "absent.dat" << false << "absent.dat";
    QTest::newRow("emptyInputPath") << "" << false << "";
    QTest::newRow("decipherProgramMissing") << "in.dat" << true << "tarncrypt";
}

void TForm1Test::errorShowsInStatusLine()
{
    QFETCH(QString, inputName);
    QFETCH(bool, writeEnciphered);
    QFETCH(QString, expectedPart);

    ScopedTempDir dir;
    if (writeEnciphered) {
        std::vector<std::uint8_t> bytes = twoGameDatabase();
        std::string error;
        QVERIFY2(tarncrypt::Encipher(std::span<std::uint8_t>(bytes), &error), error.c_str());
        WriteFileBytes(dir.path() / inputName.toStdString(), bytes);
    }
    // Started from a folder without the deciphering program.
    std::unique_ptr<TForm1> form;
    {
        ScopedCurrentDir inEmptyDir(dir.path());
        form = std::make_unique<TForm1>();
    }
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    if (!inputName.isEmpty())
        form->RzButtonEdit1->setText(qs(dir.path() / inputName.toStdString()));
    form->RzButtonEdit2->setText(qs(dir.path()));

    QTest::mouseClick(form->Button1, Qt::LeftButton);

    const QString status = form->statusLabel->text();
    QVERIFY2(status.startsWith(QStringLiteral("Conversion failed: ")), qPrintable(status));
    QVERIFY2(status.size() > QStringLiteral("Conversion failed: ").size(), qPrintable(status));
    QVERIFY2(status.contains(expectedPart), qPrintable(status));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(form->isVisible());
}

void TForm1Test::startupDirIsReadOnceWhenWindowIsCreated()
{
    ScopedTempDir first;
    ScopedTempDir second;
    std::unique_ptr<TForm1> form;
    {
        ScopedCurrentDir inFirst(first.path());
        form = std::make_unique<TForm1>();
        ScopedCurrentDir inSecond(second.path());
        QCOMPARE(std::filesystem::path(form->StartupDir),
                 std::filesystem::canonical(first.path()));
    }
    QCOMPARE(std::filesystem::path(form->StartupDir), std::filesystem::canonical(first.path()));
}

void TForm1Test::startupDirIsEmptyWhenCurrentDirCannotBeRead()
{
#ifdef Q_OS_WIN
    QSKIP("Windows does not remove a folder that is some process's current directory");
#else
    ScopedTempDir dir;
    const std::filesystem::path gone = dir.path() / "gone";
    std::filesystem::create_directory(gone);
    std::unique_ptr<TForm1> form;
    {
        ScopedCurrentDir inGone(gone);
        std::filesystem::remove(gone);
        std::error_code error;
        static_cast<void>(std::filesystem::current_path(error));
        if (!error)
            QSKIP("this system still reads a removed current directory");
        form = std::make_unique<TForm1>();
    }
    QCOMPARE(form->StartupDir, std::string());
#endif
}

QTEST_MAIN(TForm1Test)
#include "unit1_test.moc"
