// Tests of the Qt window on the real widgets and dialogs, with real
// databases converted into temporary folders: what Qt does with what the
// presenter decides (tested once in formpresenter_test.cpp).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/fixtures.h"
#include "ui/formpresenter.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/gamesdialog.h"
#include "ui/qt/selectfolderdialog.h"

using tarn2lumora::testing::DatabaseBuilder;
using tarn2lumora::testing::ListDir;
using tarn2lumora::testing::ManyGameDatabase;
using tarn2lumora::testing::ThreeGameDatabase;
using tarn2lumora::testing::ReadFileText;
using tarn2lumora::testing::ScopedCurrentDir;
using tarn2lumora::testing::ScopedTempDir;
using tarn2lumora::testing::WriteFileBytes;

namespace {

// Goes through the path's narrow string, which fromStdString reads as UTF-8.
QString qs(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// These converters map the form design's own geometry types onto Qt's, so designed rectangles,
// points and sizes can be compared with widget geometry in QCOMPARE.
QRect toQRect(const FormRect &rect)
{
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

QPoint toQPoint(const FormPoint &point)
{
    return QPoint(point.x, point.y);
}

QSize toQSize(const FormSize &size)
{
    return QSize(size.width, size.height);
}

// The status line's text on one line: its lines as they were broken, at a
// space, or after a path's separator.
QString statusText(const TForm1 &form)
{
    // Lines are joined with a space, except after a line that ends in '/'. So "/tmp/a folder/"
    // followed by "out" reads back as "/tmp/a folder/out" with no space inside the path.
    const QStringList lines = form.statusLabel->text().split(QLatin1Char('\n'));
    QString text;
    for (const QString &line : lines) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('/')))
            text += QLatin1Char(' ');
        text += line;
    }
    return text;
}

// Runs `open`, which is to bring up a modal dialog, and hands that dialog to
// `drive` from inside the dialog's own event loop. Returns the dialog that
// was up, or null when `open` returned without showing one. A dialog that
// `drive` leaves open is rejected, so that a failing test cannot hang.
QPointer<QWidget> withModalDialog(const std::function<void()> &open,
                                  const std::function<void(QWidget *)> &drive)
{
    // seen is a QPointer, so if drive makes the dialog delete itself, the later visibility check
    // finds null instead of a dangling pointer.
    QPointer<QWidget> seen;
    QTimer timer;
    timer.setSingleShot(true);
    // A zero-interval single-shot timer fires once an event loop runs. When open() shows a modal
    // dialog, that loop is the dialog's own exec(), which is still blocking inside open(). If
    // open() runs no event loop, the timer is destroyed at return without firing, and seen stays
    // null.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        seen = QApplication::activeModalWidget();
        if (!seen)
            return;
        drive(seen);
        // After drive, a dialog still visible is rejected. Otherwise exec() would never return and
        // open() would block the test forever.
        if (seen && seen->isVisible()) {
            if (auto *dialog = qobject_cast<QDialog *>(seen.data()))
                dialog->reject();
        }
    });
    // The timer is started before open() because open() does not return until the dialog is
    // closed.
    timer.start(0);
    open();
    return seen;
}

void rejectDialog(QWidget *dialog)
{
    // reject() ends the dialog's exec() with Rejected, as Cancel or Esc would.
    qobject_cast<QDialog *>(dialog)->reject();
}

QString className(const QPointer<QWidget> &widget)
{
    // An empty name stands for "no dialog appeared", which matches the empty dialogClass rows of
    // the F4 table.
    return widget ? QString::fromLatin1(widget->metaObject()->className()) : QString();
}

QToolButton *fieldButton(QLineEdit *field)
{
    // A QLineEdit draws each of its actions with a QToolButton child; the first one found is taken
    // as the field's "..." button.
    return field->findChild<QToolButton *>();
}

// Chooses `path` in a file dialog, typed as a user would type it, with the
// filter `nameFilter`, and confirms.
void acceptFileDialog(QWidget *widget, const QString &path, const QString &nameFilter)
{
    // The object names fileTypeCombo, fileNameEdit and buttonBox belong to Qt's own widget-based
    // file dialog, so this works only when the form uses that dialog and not the platform's native
    // one.
    auto *dialog = qobject_cast<QFileDialog *>(widget);
    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    types->setCurrentIndex(types->findText(nameFilter));
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    // Clicking Open, instead of calling accept(), lets the dialog handle the typed name as it
    // would for a user: it resolves the path and then closes.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
}

QTreeView *folderTree(QWidget *dialog)
{
    return dialog->findChild<QTreeView *>(QStringLiteral("folderTree"));
}

QFileSystemModel *folderModel(QWidget *dialog)
{
    // The tree's model is cast to QFileSystemModel so that paths can be turned into indexes and
    // back.
    return qobject_cast<QFileSystemModel *>(folderTree(dialog)->model());
}

// Selects `path` in the folder chooser's tree and presses `button`.
void chooseFolder(QWidget *dialog, const QString &path, QDialogButtonBox::StandardButton button)
{
    // QFileSystemModel::index(path) finds the row for that folder, making it the tree's current
    // item before the button is pressed.
    folderTree(dialog)->setCurrentIndex(folderModel(dialog)->index(path));
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QTest::mouseClick(buttons->button(button), Qt::LeftButton);
}

std::vector<std::uint8_t> twoGameDatabase()
{
    // ABCD holds a folder "Items" with one cheat, and EFGH holds one cheat. A conversion therefore
    // writes two files, each named by the game's code and its id as eight hex digits.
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

// Enough games that a run can be watched and stopped midway.
constexpr std::uint32_t kManyGames = 20000;
// A run of kManyGames under the sanitizers on a slow machine.
constexpr int kRunTimeoutMs = 120000;

// Calls `act` once, from the window's thread, when the progress bar first
// shows games done: the run is under way and has written some files.
void onFirstProgress(TForm1 &form, const std::function<void()> &act)
{
    // The flag is shared because the connected lambda is copied into the connection. The
    // connection is never removed, so the flag alone keeps act to one call while the bar keeps
    // moving.
    auto done = std::make_shared<bool>(false);
    // With the form as context, the slot runs on the window's thread and is dropped with the form.
    // A value of 0 is skipped because the bar shows 0 before any game is done.
    QObject::connect(form.progressBar, &QProgressBar::valueChanged, &form, [done, act](int value) {
        if (value <= 0 || *done)
            return;
        *done = true;
        act();
    });
}

// Sends `target` a drag of `urls` entering and then dropping them, as a
// file manager drags them: as addresses and as text too. Returns whether
// the drop was accepted.
bool dropUrls(QWidget *target, const QList<QUrl> &urls)
{
    // Filling in both the URLs and the text, as file managers do, lets the tests check that the
    // window takes the URLs and ignores the text.
    QMimeData data;
    data.setUrls(urls);
    QStringList text;
    for (const QUrl &url : urls)
        text << url.toString();
    data.setText(text.join(QLatin1Char('\n')));
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A target that refuses the drag-enter gets no drop, as with a real drag, so a refusal here
    // counts as "not accepted".
    if (!enter.isAccepted())
        return false;
    // QDropEvent takes the position as QPointF, while the enter event takes a QPoint.
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// A database whose every game has an item of an unknown type: one warning
// a game.
std::vector<std::uint8_t> warningDatabase(std::uint32_t games)
{
    // Each game gets one good cheat and one raw item, so a conversion reports exactly one warning
    // for each game.
    DatabaseBuilder db;
    for (std::uint32_t i = 0; i < games; ++i)
        db.Game("WARN", i, "game").Cheat("ok", {1}).RawItem(0x20000000, "odd");
    return db.Build();
}

// Hands the games dialog to `drive` once it is up (it comes when the
// database has been read, off the window's thread), then closes it.
// Returns a flag that is set once `drive` has returned.
std::shared_ptr<bool> onGamesDialog(QObject *context, const std::function<void(GamesDialog *)> &drive)
{
    // The dialog appears only after the database has been read off the window's thread, so a zero
    // timer as in withModalDialog could fire too early. This timer polls every 10 ms until a
    // GamesDialog is the active modal widget.
    auto driven = std::make_shared<bool>(false);
    // Parented to context, the timer is deleted with it if no dialog ever comes; once one is
    // found, it stops and schedules its own deletion.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, driven, drive] {
        auto *dialog = qobject_cast<GamesDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        timer->stop();
        timer->deleteLater();
        drive(dialog);
        *driven = true;
        // Closing through the dialog's own Close button ends its modal loop, so the click that
        // opened it in the test can return.
        if (dialog->isVisible())
            dialog->closeButton->click();
    });
    timer->start(10);
    return driven;
}

// Clicks the check box of the row `row` of the games list.
void clickCheckBox(QTableView *view, int row)
{
    // The check box is drawn at the left of the Code cell. The click lands past the focus frame
    // margin plus one, at half the indicator width, and halfway down the cell, so it toggles the
    // box instead of only selecting the row.
    const QRect cell = view->visualRect(view->model()->index(row, GamesModel::Code));
    const int indicator = view->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(cell.left() + margin + indicator / 2, cell.center().y()));
}

}  // namespace

// QtTest runs each private slot as a test function and calls init() before each one. A slot whose
// name ends in _data supplies the rows for the slot of the same name without that suffix.
class TForm1Test : public QObject
{
    Q_OBJECT

public slots:
    // The file manager, as the window asks it to open a folder.
    void openedUrl(const QUrl &url) { openedUrls << url; }

private slots:
    // The window's settings go to a folder of the test's own, and each test
    // starts without any.
    void initTestCase();
    void init();
    void windowHasDesignedOuterGeometryAndFlags();
    void controlsStandWhereTheFormPutsThem();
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
    void runShowsProgressAndKeepsWindowResponsive();
    void escOrStopEndsTheRun_data();
    void escOrStopEndsTheRun();
    void replaceCheckReplacesTheExistingFiles();
    void newChoiceClearsAnError();
    void detailsLinkTakesEnter();
    void folderDialogOpensAtTheFieldsFolderAndShowsNamesWhole();
    void escWithoutRunChangesNothing();
    void closingWindowStopsRunAndWaitsForIt();
    void detailsLinkOpensWarningsToReadAndCopy();
    void longPathIsShortenedInTheMiddle();
    void droppedPathGoesToItsField_data();
    void droppedPathGoesToItsField();
    void droppedTextIsNotTakenAsPath();
    void windowShowsItsIcon();
    void argumentFillsInputField_data();
    void argumentFillsInputField();
    void startupDirIsReadOnceWhenWindowIsCreated();
    void typedDatabaseBringsItsFolderUntilOneIsChosen();
    void quotedPathsRunWithoutTheirQuotes();
    void statusLineBreaksOnlyAtSpacesAndSeparators();
    void focusIsDrawnOnOkFromTheStart();
    void folderDialogSaysWhatToChoose();
    void fieldsGrowWithTheWindow();
    void openFolderOpensTheFolderWritten();
    void lastDatabaseAndFolderAreRemembered();
    void detailsDialogOffersSave();
    void packButtonPacksAFolderIntoADatabase();
    void packingWithWarningsAsksFirst_data();
    void packingWithWarningsAsksFirst();
    void gamesListFiltersChoosesAndShowsAGamesFile();

private:
    // Held for the whole run, because QSettings is pointed into this folder once in initTestCase.
    std::unique_ptr<ScopedTempDir> settingsDir;
    // Each folder the window asks to open through QDesktopServices, in order. init() clears it for
    // each test.
    QList<QUrl> openedUrls;
};

void TForm1Test::windowHasDesignedOuterGeometryAndFlags()
{
    TForm1 form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // frameGeometry includes the window frame, so the designed outer size and position are
    // checked, not the client area.
    QCOMPARE(form.frameGeometry(), QRect(toQPoint(FormDesign::kFormPosition),
                                         toQSize(FormDesign::kFormOuterSize)));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Differing minimum and maximum sizes mean the window can be resized.
    QVERIFY(form.minimumSize() != form.maximumSize());
}

void TForm1Test::controlsStandWhereTheFormPutsThem()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const std::pair<QWidget *, FormRect> controls[] = {
        {form.Button1, FormDesign::kButton1Rect},
        {form.RzButtonEdit1, FormDesign::kRzButtonEdit1Rect},
        {form.RzButtonEdit2, FormDesign::kRzButtonEdit2Rect},
        {form.replaceCheck, FormDesign::kReplaceCheckRect},
    };
    // The structured binding names the pointer and the designed rectangle of each control for the
    // comparison.
    for (const auto &[widget, rect] : controls)
        QCOMPARE(widget->geometry(), toQRect(rect));
}

void TForm1Test::labelsShowWholeTextBesideTheirFields()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.Label1->y(), 56);
    QCOMPARE(form.Label2->y(), 96);
    // Both labels share one left edge. Each must be as wide as its sizeHint so its text is not
    // cut, and must end more than 10 pixels left of the input field.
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
    // QTRY waits because the window system may apply the new size only after events are processed.
    QTRY_COMPARE(form.size(), QSize(600, 400));
    const QRect status = form.statusLabel->geometry();
    QVERIFY(status.top() > form.Button1->geometry().bottom());
    QVERIFY(status.left() > 0);
    // right() is inclusive, so 600 - 1 - right() is the margin on the right; it must equal the
    // left margin, which centres the status line.
    QCOMPARE(600 - 1 - status.right(), status.left());
    QCOMPARE(form.Button1->geometry(), toQRect(FormDesign::kButton1Rect));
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
    QTest::newRow("replaceCheck") << "replaceCheck"
                                  << "Replace existing files (keep the old ones as .bak)";
    QTest::newRow("inputFieldEmpty") << "RzButtonEdit1" << "";
    QTest::newRow("outputFieldDefault") << "RzButtonEdit2" << defaultFolder;
    QTest::newRow("statusLineEmpty") << "statusLabel" << "";
}

void TForm1Test::captionsAndStartTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);

    TForm1 form;
    // The window itself is looked up by its object name, the other controls as its children.
    QObject *object = name == form.objectName() ? &form : form.findChild<QObject *>(name);
    QVERIFY(object);
    QString shown;
    // The shown text is read according to the widget's kind. The window, which is neither label,
    // button nor line edit, is read by its title.
    if (auto *label = qobject_cast<QLabel *>(object))
        shown = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(object))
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
    // Active, not just exposed: keyboard focus is given only to the active window.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QCOMPARE(QApplication::focusWidget(), form.Button1);
    QVERIFY(!form.replaceCheck->isChecked());
    // Games... comes after the form's own controls.
    const QList<QWidget *> order = {form.RzButtonEdit1, form.RzButtonEdit2, form.replaceCheck,
                                    form.gamesButton, form.packButton, form.Button1};
    // Each Tab is sent to whatever has the focus, and must move it to the next control in the
    // list. The list ends at Button1, so the walk comes back to where it started.
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
        // Each stop shows it has the focus: the style draws it so.
        QVERIFY(next->hasFocus());
        QVERIFY(next->focusPolicy() & Qt::TabFocus);
    }
    // Space ticks the check box where Tab left it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form.packButton);
    // Two more Shift+Tabs step back from packButton through gamesButton to the check box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form.gamesButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form.replaceCheck);
    QTest::keyClick(form.replaceCheck, Qt::Key_Space);
    QVERIFY(form.replaceCheck->isChecked());
    // OK must be neither default nor auto-default; otherwise Enter in a field would press it,
    // which enterInFieldDoesNotRunConversion rules out.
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

    // The key goes to the focus widget, which is Button1 when the window opens.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);

    QCOMPARE(clicked.count(), 1);
    // QTRY keeps processing events while polling, which lets the run's result reach the window.
    QTRY_VERIFY(!form.isConverting());
    // The output folder is the input's own folder, so in.dat is listed beside the two written
    // files.
    QCOMPARE(toQStringList(ListDir(dir.path())),
             QStringList({kTwoGameFiles[0], kTwoGameFiles[1], QStringLiteral("in.dat")}));
    // OK was disabled during the run; the focus comes back to it.
    QCOMPARE(QApplication::focusWidget(), form.Button1);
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
    // Enter reaches the field as returnPressed, yet must not click OK, set a status, or write
    // anything.
    QSignalSpy returnPressed(edit, &QLineEdit::returnPressed);

    QTest::keyClick(edit, Qt::Key(key), modifiers);

    QCOMPARE(returnPressed.count(), 1);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(statusText(form), QString());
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

// F4 alone opens the field's dialog. With Shift, Ctrl or Alt held, no dialog must appear, so
// className gives an empty string.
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
    QCOMPARE(statusText(form), QString());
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

    // isModal is read while the dialog is up, before it is rejected.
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
    // The patterns are "*.dat" and "*". With HideNameFilterDetails on, the combo shows only the
    // part before the parenthesis, so the user sees "*.dat" and "*.*".
    QCOMPARE(form.OpenDialog1->nameFilters(),
             QStringList({QStringLiteral("*.dat (*.dat)"), QStringLiteral("*.* (*)")}));
    // The filters read as the form's: "*.dat", then "*.*".
    QVERIFY(form.OpenDialog1->testOption(QFileDialog::HideNameFilterDetails));
    QCOMPARE(form.OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
    // AnyFile lets the dialog accept a path that does not exist, which
    // fileDialogTakesFileThatDoesNotExist relies on.
    QCOMPARE(form.OpenDialog1->fileMode(), QFileDialog::AnyFile);

    QString filterShown;
    // The dialog is opened twice: once to read the filter it starts with, and once to list every
    // filter its combo offers.
    withModalDialog([&] { QTest::keyClick(form.RzButtonEdit1, Qt::Key_F4); },
                    [&](QWidget *shown) {
                        filterShown = qobject_cast<QFileDialog *>(shown)->selectedNameFilter();
                        rejectDialog(shown);
                    });
    QCOMPARE(filterShown, QStringLiteral("*.dat"));
    QStringList filtersListed;
    withModalDialog([&] { QTest::keyClick(form.RzButtonEdit1, Qt::Key_F4); },
                    [&](QWidget *shown) {
                        for (auto *box : shown->findChildren<QComboBox *>()) {
                            if (box->objectName() == QStringLiteral("fileTypeCombo")) {
                                for (int i = 0; i < box->count(); ++i)
                                    filtersListed << box->itemText(i);
                            }
                        }
                        rejectDialog(shown);
                    });
    QCOMPARE(filtersListed, QStringList({QStringLiteral("*.dat"), QStringLiteral("*.*")}));
}

void TForm1Test::fileDialogChoiceFillsFieldAndIsRemembered()
{
    ScopedTempDir dir;
    // The file is named .bin so that only the "*.*" filter shows it. Choosing that filter is then
    // part of what is remembered.
    WriteFileBytes(dir.path() / "games.bin", twoGameDatabase());
    const QString chosen = qs(dir.path() / "games.bin");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    withModalDialog([&] { QTest::mouseClick(fieldButton(form.RzButtonEdit1), Qt::LeftButton); },
                    [&](QWidget *shown) {
                        acceptFileDialog(shown, chosen, QStringLiteral("*.*"));
                    });
    // The field holds the chosen path with the platform's separators.
    QCOMPARE(form.RzButtonEdit1->text(), QDir::toNativeSeparators(chosen));

    // The next opening shows the file and filter chosen last when the field
    // names no folder that exists; cancelling it keeps the field.
    form.RzButtonEdit1->setText(QStringLiteral("/no such folder/typed by hand"));
    QStringList filesShown;
    QString filterShown;
    withModalDialog([&] { QTest::keyClick(form.RzButtonEdit1, Qt::Key_F4); },
                    [&](QWidget *shown) {
                        auto *dialog = qobject_cast<QFileDialog *>(shown);
                        filesShown = dialog->selectedFiles();
                        filterShown = dialog->selectedNameFilter();
                        rejectDialog(shown);
                    });
    // The field names no existing folder, so the dialog falls back to the file and filter chosen
    // last.
    QCOMPARE(filesShown, QStringList(chosen));
    QCOMPARE(filterShown, QStringLiteral("*.*"));
    QCOMPARE(form.RzButtonEdit1->text(), QStringLiteral("/no such folder/typed by hand"));

    // A path in a folder that exists, in quotes as pasted: the dialog opens
    // there, with the field's file name.
    std::filesystem::create_directory(dir.path() / "other");
    const QString typed = qs(dir.path() / "other" / "typed.dat");
    // The quotes are stripped before the path is used to place the dialog, so it opens in "other"
    // with typed.dat filled in.
    form.RzButtonEdit1->setText(QLatin1Char('"') + typed + QLatin1Char('"'));
    withModalDialog([&] { QTest::keyClick(form.RzButtonEdit1, Qt::Key_F4); },
                    [&](QWidget *shown) {
                        filesShown = qobject_cast<QFileDialog *>(shown)->selectedFiles();
                        rejectDialog(shown);
                    });
    QCOMPARE(filesShown, QStringList(typed));
}

void TForm1Test::fileDialogTakesFileThatDoesNotExist()
{
    ScopedTempDir dir;
    // Neither the folder nor the file exists. The dialog still accepts the name and the field
    // takes it.
    const QString missing = qs(dir.path() / "no such folder" / "new.dat");
    TForm1 form;

    const QPointer<QWidget> dialog = withModalDialog(
        [&] { QTest::keyClick(form.RzButtonEdit1, Qt::Key_F4); },
        [&](QWidget *shown) { acceptFileDialog(shown, missing, QStringLiteral("*.dat")); });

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
            auto *fileDialog = qobject_cast<QFileDialog *>(shown);
            // A name is typed before Cancel, so the field must keep "before" even though the
            // dialog held another path.
            fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(qs(dir.path() / "in.dat"));
            auto *buttons = fileDialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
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
    // OK and Cancel are the dialog's only two buttons: no new-folder or other buttons.
    QCOMPARE(dialog->findChildren<QAbstractButton *>().size(), 2);

    QFileSystemModel *model = folderModel(dialog);
    // A read-only model means no renaming or moving of folders from the tree.
    QVERIFY(model->isReadOnly());
    const QModelIndex parent = model->index(qs(dir.path()));
    QVERIFY(parent.isValid());
    // fetchMore starts reading the folder, and the model fills in asynchronously, so QTRY polls
    // until the listing is complete.
    model->fetchMore(parent);
    const auto listed = [&] {
        QStringList names;
        for (int row = 0; row < model->rowCount(parent); ++row)
            names << model->fileName(model->index(row, 0, parent));
        // Sorted, because the model's row order is not relied on.
        names.sort();
        return names;
    };
    // Only folders are listed, hidden ones included; file.dat must not appear.
    QTRY_COMPARE(listed(), QStringList({QStringLiteral(".hidden"), QStringLiteral("visible")}));
}

void TForm1Test::folderDialogChoiceIsTrimmedAndRemembered_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("expectedName");

    // Tabs and other trailing blanks are trimmed from the field, while a trailing no-break space
    // and inner spaces stay part of the name.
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
    // The folder's real name is created untrimmed, so the folder chosen in the tree can differ
    // from what the field ends up holding.
    const QString folder = qs(dir.path()) + QLatin1Char('/') + folderName;
    QVERIFY(QDir().mkpath(folder));
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QPointer<QWidget> dialog = withModalDialog(
        [&] { QTest::mouseClick(fieldButton(form.RzButtonEdit2), Qt::LeftButton); },
        [&](QWidget *shown) { chooseFolder(shown, folder, QDialogButtonBox::Ok); });

    QVERIFY(dialog);
    // The dialog's selected path keeps the folder's name exactly, while only the field's text is
    // trimmed.
    QCOMPARE(form.RzSelectFolderDialog1->SelectedPathName(), QDir::toNativeSeparators(folder));
    const QString expected =
        QDir::toNativeSeparators(qs(dir.path()) + QLatin1Char('/') + expectedName);
    QCOMPARE(form.RzButtonEdit2->text(), expected);

    // Reopened, it shows the folder confirmed last; cancelled, it keeps both
    // that choice and the field.
    QString currentShown;
    withModalDialog([&] { QTest::keyClick(form.RzButtonEdit2, Qt::Key_F4); },
                    [&](QWidget *shown) {
                        // filePath uses '/' separators, so it is compared with the '/'-built
                        // folder, not a native form.
                        currentShown = folderModel(shown)->filePath(folderTree(shown)->currentIndex());
                        chooseFolder(shown, qs(dir.path()), QDialogButtonBox::Cancel);
                    });
    QCOMPARE(currentShown, folder);
    // A cancelled dialog keeps the folder confirmed last as its selection.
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
    // Cancelled at its first opening, the dialog has still no selection.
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

    // keyClicks types character by character, as a user would. The output field is cleared first
    // because it starts at the default folder.
    QTest::keyClicks(form.RzButtonEdit1, qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->clear();
    QTest::keyClicks(form.RzButtonEdit2, out);
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QTRY_COMPARE(statusText(form),
                 QStringLiteral("Wrote 2 games into '%1' (0 warnings)").arg(out));
    QCOMPARE(toQStringList(ListDir(dir.path() / "out")), kTwoGameFiles);
    // After a run: the progress bar goes, no details link shows for zero warnings, OK reads OK
    // again, the cursor is restored with no override left, and no modal widget remains.
    QVERIFY(form.statusLabel->isVisible());
    QVERIFY(!form.progressBar->isVisible());
    QVERIFY(!form.detailsLink->isVisible());
    QCOMPARE(form.Button1->text(), QStringLiteral("OK"));
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(form.isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TForm1Test::runShowsProgressAndKeepsWindowResponsive()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", ManyGameDatabase(kManyGames));
    std::filesystem::create_directory(dir.path() / "out");
    TForm1 form;
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->setText(qs(dir.path() / "out"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // What the bar shows each time it moves, seen from the window's own
    // event loop while the run goes on.
    struct Seen
    {
        int value;
        int maximum;
        bool barVisible;
    };
    QList<Seen> seen;
    // With the form as context, the slot runs on the window's thread, where the bar is changed, so
    // seen needs no lock.
    connect(form.progressBar, &QProgressBar::valueChanged, &form, [&](int value) {
        seen.append({value, form.progressBar->maximum(), form.progressBar->isVisible()});
    });

    // The click returns at once while the run goes on off the window's thread, so the checks below
    // see the window mid-run.
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QVERIFY(form.isConverting());
    QVERIFY(form.progressBar->isVisible());
    // OK reads Stop; the line under the bar says how to stop.
    QVERIFY(form.Button1->isEnabled());
    QCOMPARE(form.Button1->text(), QStringLiteral("Stop"));
    QVERIFY(form.statusLabel->isVisible());
    QVERIFY(form.statusLabel->geometry().top() > form.progressBar->geometry().bottom());
    QCOMPARE(statusText(form),
             QStringLiteral("Esc or Stop ends the run after the current game"));
    QCOMPARE(form.cursor().shape(), Qt::BusyCursor);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isConverting(), kRunTimeoutMs);

    QCOMPARE(statusText(form),
             QStringLiteral("Wrote %1 games into '%2' (0 warnings)")
                 .arg(kManyGames)
                 .arg(qs(dir.path() / "out")));
    QVERIFY(form.statusLabel->isVisible());
    QVERIFY(!form.progressBar->isVisible());
    QCOMPARE(form.Button1->text(), QStringLiteral("OK"));
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    // At least one value strictly between 0 and the total proves the bar moved during the run and
    // not only at its ends.
    const auto midway = std::find_if(seen.cbegin(), seen.cend(), [](const Seen &s) {
        return s.value > 0 && s.value < int(kManyGames);
    });
    QVERIFY2(midway != seen.cend(), "no progress was shown while the run went on");
    for (const Seen &s : seen) {
        // Busy (no maximum) until the run has counted its games.
        QCOMPARE(s.maximum, s.value == 0 ? s.maximum : int(kManyGames));
        QVERIFY(s.barVisible);
    }
    // The bar's text uses the count twice, for games done and games in all: "20000 of 20000
    // games".
    QCOMPARE(form.progressBar->text(),
             QStringLiteral("%1 of %1 games").arg(kManyGames));
}

void TForm1Test::escOrStopEndsTheRun_data()
{
    QTest::addColumn<bool>("byStop");
    QTest::newRow("esc") << false;
    QTest::newRow("stopButton") << true;
}

void TForm1Test::escOrStopEndsTheRun()
{
    QFETCH(bool, byStop);
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", ManyGameDatabase(kManyGames));
    std::filesystem::create_directory(dir.path() / "out");
    const QString out = qs(dir.path() / "out");
    TForm1 form;
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->setText(out);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // OK, now Stop, keeps the focus it had; Esc works there.
    QWidget *focusDuringRun = nullptr;
    // The focus widget is read the moment the run first shows progress, before Stop or Esc, so the
    // test can check that the run did not move the focus.
    onFirstProgress(form, [&] {
        focusDuringRun = QApplication::focusWidget();
        if (byStop)
            QTest::mouseClick(form.Button1, Qt::LeftButton);
        else
            QTest::keyClick(focusDuringRun, Qt::Key_Escape);
    });

    // Space on the focused OK starts the run, as a keyboard user would.
    QTest::keyClick(form.Button1, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isConverting(), kRunTimeoutMs);

    QCOMPARE(focusDuringRun, form.Button1);
    QCOMPARE(QApplication::focusWidget(), form.Button1);
    QCOMPARE(form.Button1->text(), QStringLiteral("OK"));
    // The status must name exactly as many games as files in the folder, so a game started after
    // the stop must not be counted or left behind.
    const std::size_t written = ListDir(dir.path() / "out").size();
    QVERIFY(written > 0);
    QVERIFY2(written < kManyGames, "the run was not stopped");
    QVERIFY2(statusText(form).startsWith(
                 QStringLiteral("Stopped after %1 games written into '%2'").arg(written).arg(out)),
             qPrintable(statusText(form)));
}

void TForm1Test::escWithoutRunChangesNothing()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Esc must neither close the window nor set a status when no run is going on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    QVERIFY(form.isVisible());
    QCOMPARE(statusText(form), QString());
    QVERIFY(!form.isConverting());
}

void TForm1Test::closingWindowStopsRunAndWaitsForIt()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", ManyGameDatabase(kManyGames));
    std::filesystem::create_directory(dir.path() / "out");
    TForm1 form;
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->setText(qs(dir.path() / "out"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool closed = false;
    std::vector<std::string> filesAtClose;
    onFirstProgress(form, [&] {
        // close() is called from inside the progress slot. Files listed right after it returns
        // must match those present at the end, which shows the run had fully ended before close()
        // returned.
        closed = form.close();
        filesAtClose = ListDir(dir.path() / "out");
    });

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // QTRY polls on the flag because close() runs only once the first progress arrives, from
    // within the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(closed, kRunTimeoutMs);

    QVERIFY(!form.isVisible());
    // The run had ended when the window closed: nothing was written after.
    QVERIFY(!filesAtClose.empty());
    QVERIFY(filesAtClose.size() < kManyGames);
    QCOMPARE(ListDir(dir.path() / "out"), filesAtClose);
    QTRY_VERIFY(!form.isConverting());
    QVERIFY(statusText(form).startsWith(QStringLiteral("Stopped after ")));
}

void TForm1Test::detailsLinkOpensWarningsToReadAndCopy()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", warningDatabase(3));
    TForm1 form;
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->setText(qs(dir.path()));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY(!form.isConverting());

    const QString summary =
        QStringLiteral("Wrote 3 games into '%1' (3 warnings)").arg(qs(dir.path()));
    QCOMPARE(statusText(form), summary);
    QVERIFY(form.detailsLink->isVisible());
    QVERIFY(form.detailsLink->geometry().top() >= form.statusLabel->geometry().top());
    QVERIFY(form.detailsLink->geometry().bottom() < form.height());

    // The dialog goes when it is closed: what it showed is taken meanwhile.
    QString dialogName;
    QString title;
    QString text;
    bool readOnly = false;
    QString copied;
    QString textAfterTyping;
    // Inside the dialog, select-all and copy put the whole text on the clipboard. Typing
    // afterwards must change nothing, because the text is read-only.
    withModalDialog(
        [&] { QTest::mouseClick(form.detailsLink, Qt::LeftButton); },
        [&](QWidget *shown) {
            dialogName = shown->objectName();
            title = shown->windowTitle();
            auto *edit = shown->findChild<QPlainTextEdit *>(QStringLiteral("detailsText"));
            text = edit->toPlainText();
            readOnly = edit->isReadOnly();
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
            copied = QApplication::clipboard()->text();
            QTest::keyClicks(edit, QStringLiteral("typed"));
            textAfterTyping = edit->toPlainText();
            rejectDialog(shown);
        });

    QCOMPARE(dialogName, QStringLiteral("detailsDialog"));
    QCOMPARE(title, QStringLiteral("Details"));
    QVERIFY(readOnly);
    // The summary, a blank line, a warning a line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The summary, a blank line and three warnings, plus one empty piece after the final newline:
    // 1 + 1 + 3 + 1 = 6.
    QCOMPARE(lines.size(), 1 + 1 + 3 + 1);
    QCOMPARE(lines.at(0), summary);
    // A warning line begins with the game's code, its id as eight hex digits and its name.
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("game 'WARN' (id 00000000, 'game'): ")),
             qPrintable(lines.at(2)));
    QCOMPARE(copied, text);
    QCOMPARE(textAfterTyping, text);
}

void TForm1Test::longPathIsShortenedInTheMiddle()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    std::filesystem::path folder = dir.path();
    // Longer than the status line can hold, whatever the font.
    for (int level = 0; level < 8; ++level)
        folder /= "a folder of cheats for the games of console " + std::to_string(level);
    std::filesystem::create_directories(folder);
    const QString full = qs(folder);
    const QString start = QStringLiteral("Wrote 2 games into '");
    TForm1 form;
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->setText(full);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY(!form.isConverting());

    // Shortened as the label measures it in its own font, whole within its
    // place, and whole one click away.
    const QString shown = statusText(form);
    // The path shown must be shortened, and the shortening mark must appear within it.
    QVERIFY2(shown.startsWith(start) && shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.size() < start.size() + full.size());
    // heightForWidth within the label's height means every line of the wrapped text fits in the
    // place the label has.
    QVERIFY(form.statusLabel->heightForWidth(form.statusLabel->width())
            <= form.statusLabel->height());
    QVERIFY(form.detailsLink->isVisible());
    QString details;
    withModalDialog([&] { QTest::mouseClick(form.detailsLink, Qt::LeftButton); },
                    [&](QWidget *dialog) {
                        details = dialog->findChild<QPlainTextEdit *>()->toPlainText();
                        rejectDialog(dialog);
                    });
    // The details text carries the full path, not the shortened one.
    QVERIFY2(details.startsWith(start + full), qPrintable(details));
}

void TForm1Test::droppedPathGoesToItsField_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("inputField");
    QTest::addColumn<QString>("outputField");

    // Names relative to the test's folder; "-" leaves a field as it was.
    // A database brings the folder beside it named after it.
    QTest::newRow("fileOnWindow") << "Form1" << QStringList{"in.dat"} << true << "in.dat" << "in";
    QTest::newRow("folderOnWindow") << "Form1" << QStringList{"out"} << true << "-" << "out";
    QTest::newRow("fileOnOutputField") << "RzButtonEdit2" << QStringList{"in.dat"} << true
                                       << "in.dat" << "in";
    QTest::newRow("folderOnInputField") << "RzButtonEdit1" << QStringList{"out"} << true << "-"
                                        << "out";
    QTest::newRow("fileAndFolderTogether") << "Form1" << QStringList{"out", "in.dat"} << true
                                           << "in.dat" << "out";
    QTest::newRow("webAddress") << "Form1" << QStringList{"https://example.org/in.dat"} << false
                                << "-" << "-";
}

void TForm1Test::droppedPathGoesToItsField()
{
    QFETCH(QString, target);
    QFETCH(QStringList, dropped);
    QFETCH(bool, accepted);
    QFETCH(QString, inputField);
    QFETCH(QString, outputField);

    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    std::filesystem::create_directory(dir.path() / "out");
    const QString base = qs(dir.path()) + QLatin1Char('/');
    TForm1 form;
    form.RzButtonEdit1->setText(QStringLiteral("before"));
    form.RzButtonEdit2->setText(QStringLiteral("before"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.acceptDrops());
    QList<QUrl> urls;
    for (const QString &name : dropped)
        urls << (name.contains(QLatin1Char(':')) ? QUrl(name) : QUrl::fromLocalFile(base + name));
    // The window itself is matched by object name, and fields are looked up as its children.
    QWidget *widget = target == form.objectName() ? &form : form.findChild<QWidget *>(target);

    QCOMPARE(dropUrls(widget, urls), accepted);

    // A "-" in the table means the field must still read "before".
    QCOMPARE(form.RzButtonEdit1->text(),
             inputField == "-" ? QStringLiteral("before") : base + inputField);
    QCOMPARE(form.RzButtonEdit2->text(),
             outputField == "-" ? QStringLiteral("before") : base + outputField);
    // A drop must fill fields without setting any status text.
    QCOMPARE(statusText(form), QString());
}

void TForm1Test::droppedTextIsNotTakenAsPath()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QMimeData data;
    data.setText(QStringLiteral("/some/path.dat"));

    // The drag carries text only, with no URLs, so the window must refuse it already at enter.
    QDragEnterEvent enter(form.rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);

    QVERIFY(!enter.isAccepted());
    QCOMPARE(form.RzButtonEdit1->text(), QString());
}

void TForm1Test::windowShowsItsIcon()
{
    TForm1 form;
    const QIcon icon = form.windowIcon();

    QVERIFY(!icon.isNull());
    // The window's icon and the project's SVG are both drawn at 48x48 and compared pixel for
    // pixel.
    const QImage shown = icon.pixmap(QSize(48, 48)).toImage();
    QVERIFY(!shown.isNull());
    // The project's icon, as the desktop entry names it.
    const QImage drawn =
        QIcon(QStringLiteral(TARN2LUMORA_SOURCE_DIR "/data/tarn2lumora.svg")).pixmap(QSize(48, 48)).toImage();
    QVERIFY(!drawn.isNull());
    QCOMPARE(shown, drawn);
}

void TForm1Test::argumentFillsInputField_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("inputField");
    QTest::addColumn<QString>("outputField");

    // The first argument is the program's name. A database argument fills the input field, and the
    // output becomes that path without its extension, relative paths included.
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    QTest::newRow("noArgument") << QStringList{"tarn2lumora-gui"} << "" << home;
    QTest::newRow("database") << QStringList{"tarn2lumora-gui", "/home/ann/cheats.dat"}
                              << "/home/ann/cheats.dat" << "/home/ann/cheats";
    QTest::newRow("relativeWithBlank") << QStringList{"tarn2lumora-gui", "my cheats.dat"}
                                       << "my cheats.dat" << "my cheats";
}

void TForm1Test::argumentFillsInputField()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, inputField);
    QFETCH(QString, outputField);

    TForm1 form;
    form.takeArguments(arguments);

    QCOMPARE(form.RzButtonEdit1->text(), inputField);
    QCOMPARE(form.RzButtonEdit2->text(), outputField);
    QCOMPARE(statusText(form), QString());
}

void TForm1Test::startupDirIsReadOnceWhenWindowIsCreated()
{
    ScopedTempDir first;
    ScopedTempDir second;
    std::unique_ptr<TForm1> form;
    {
        ScopedCurrentDir inFirst(first.path());
        // The window is created in the first folder, then the current folder moves to the second.
        // StartupDir must still name the first, both then and after the scope restores the current
        // folder.
        form = std::make_unique<TForm1>();
        ScopedCurrentDir inSecond(second.path());
        // Compared with the canonical path, so that a temporary folder reached through a link
        // still matches.
        QCOMPARE(std::filesystem::path(form->StartupDir),
                 std::filesystem::canonical(first.path()));
    }
    QCOMPARE(std::filesystem::path(form->StartupDir), std::filesystem::canonical(first.path()));
}

void TForm1Test::replaceCheckReplacesTheExistingFiles()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    const std::filesystem::path out = dir.path() / "out";
    std::filesystem::create_directory(out);
    // The existing file holds "old". With the check box ticked, it must be replaced by the new
    // file and kept as .bak.
    WriteFileBytes(out / "ABCD_00002a1f.cht", {'o', 'l', 'd'});
    TForm1 form;
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->setText(qs(out));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The click lands 8 pixels in, halfway down, which is on the check box's indicator.
    QTest::mouseClick(form.replaceCheck, Qt::LeftButton, {}, QPoint(8, form.replaceCheck->height() / 2));
    QVERIFY(form.replaceCheck->isChecked());
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY(!form.isConverting());

    // With replace on, the status must not carry the hint the form gives for updating existing
    // files.
    QVERIFY(!statusText(form).contains(QString::fromUtf8(FormDesign::kUpdateHint)));
    QVERIFY(ReadFileText(out / "ABCD_00002a1f.cht").find("Max HP") != std::string::npos);
    QCOMPARE(ReadFileText(out / "ABCD_00002a1f.cht.bak"), std::string("old"));
}

void TForm1Test::newChoiceClearsAnError()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // OK with an empty input field gives an error at once, without starting a run.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(statusText(form), QStringLiteral("Choose a database first"));

    QTest::keyClicks(form.RzButtonEdit1, QStringLiteral("x"));

    // Any edit to a field clears the error shown.
    QCOMPARE(statusText(form), QString());
}

void TForm1Test::detailsLinkTakesEnter()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", warningDatabase(1));
    TForm1 form;
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->setText(qs(dir.path()));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY(!form.isConverting());
    QVERIFY(form.detailsLink->isVisible());

    // Tab reaches the link after the check box, "Games...", "Open folder"
    // and "Pack...", and Enter opens it.
    form.replaceCheck->setFocus();
    QTest::keyClick(form.replaceCheck, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.gamesButton);
    QTest::keyClick(form.gamesButton, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.openFolderButton);
    QTest::keyClick(form.openFolderButton, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.packButton);
    QTest::keyClick(form.packButton, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.detailsLink);
    // The dialog goes when it is closed: its name is taken meanwhile.
    QString opened;
    withModalDialog([&] { QTest::keyClick(form.detailsLink, Qt::Key_Return); },
                    [&](QWidget *shown) {
                        opened = shown->objectName();
                        rejectDialog(shown);
                    });
    QCOMPARE(opened, QStringLiteral("detailsDialog"));
}

void TForm1Test::folderDialogOpensAtTheFieldsFolderAndShowsNamesWhole()
{
    ScopedTempDir dir;
    // The folder name is 120 characters long, so a column sized to the default width would elide
    // it.
    const QString longName = QString(120, QLatin1Char('n'));
    const QString folder = qs(dir.path()) + QLatin1Char('/') + longName;
    QVERIFY(QDir().mkpath(folder));
    TForm1 form;
    form.RzButtonEdit2->setText(QDir::toNativeSeparators(folder));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QString current;
    int columnWidth = 0;
    int nameWidth = 0;
    withModalDialog([&] { QTest::keyClick(form.RzButtonEdit2, Qt::Key_F4); },
                    [&](QWidget *shown) {
                        QTreeView *tree = folderTree(shown);
                        current = folderModel(shown)->filePath(tree->currentIndex());
                        columnWidth = tree->columnWidth(0);
                        nameWidth = tree->fontMetrics().horizontalAdvance(longName);
                        rejectDialog(shown);
                    });
    QCOMPARE(current, folder);
    // The first column must be wider than the name's text, so the name shows whole.
    QVERIFY2(columnWidth > nameWidth, qPrintable(QString::number(columnWidth)));
}


void TForm1Test::typedDatabaseBringsItsFolderUntilOneIsChosen()
{
    ScopedTempDir dir;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Typing a database path fills the output with the folder beside it, named after the database
    // without its extension.
    QTest::keyClicks(form.RzButtonEdit1, qs(dir.path() / "cheats.dat"));
    QCOMPARE(form.RzButtonEdit2->text(), qs(dir.path() / "cheats"));

    // A folder typed after the database stays, until another database.
    form.RzButtonEdit2->selectAll();
    // Typed by hand, the output folder is kept, even while the input field still names a database.
    QTest::keyClicks(form.RzButtonEdit2, qs(dir.path() / "mine"));
    QCOMPARE(form.RzButtonEdit2->text(), qs(dir.path() / "mine"));
    QCOMPARE(form.RzButtonEdit1->text(), qs(dir.path() / "cheats.dat"));

    // A database chosen after it brings its own.
    form.RzButtonEdit1->setText(qs(dir.path() / "other.dat"));
    QCOMPARE(form.RzButtonEdit2->text(), qs(dir.path() / "other"));

    // The home folder the window started with takes no files unchosen.
    TForm1 fresh;
    // An input ending in a separator names no database, so the output keeps the home folder. OK
    // then refuses, since the home folder was never chosen.
    fresh.RzButtonEdit1->setText(qs(dir.path()) + QLatin1Char('/'));
    QCOMPARE(fresh.RzButtonEdit2->text(), QDir::homePath());
    QTest::mouseClick(fresh.Button1, Qt::LeftButton);
    QVERIFY(!fresh.isConverting());
    QVERIFY2(statusText(fresh).startsWith(QStringLiteral("Choose an output folder")),
             qPrintable(statusText(fresh)));
}

void TForm1Test::quotedPathsRunWithoutTheirQuotes()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Pasted as Explorer's "Copy as path" gives it.
    QApplication::clipboard()->setText(QLatin1Char('"') + qs(dir.path() / "in.dat") + QLatin1Char('"'));
    form.RzButtonEdit1->setFocus();
    QTest::keyClick(form.RzButtonEdit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.RzButtonEdit2->text(), qs(dir.path() / "in"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isConverting(), kRunTimeoutMs);
    QCOMPARE(toQStringList(ListDir(dir.path() / "in")), kTwoGameFiles);

    // A stray quote at the end is named, and nothing is made.
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    // A trailing quote with no opening one is reported by name, and no folder "new\"" is created.
    form.RzButtonEdit2->setText(qs(dir.path() / "new") + QLatin1Char('"'));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(statusText(form),
             QStringLiteral("Out path '%1\"' ends in a '\"' that no '\"' opens: remove it")
                 .arg(qs(dir.path() / "new")));
    QVERIFY(!std::filesystem::exists(dir.path() / "new\""));
}

void TForm1Test::statusLineBreaksOnlyAtSpacesAndSeparators()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    const std::filesystem::path out =
        dir.path() / "a folder of cheats" / "for the handheld" / "made today";
    std::filesystem::create_directories(out);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    form.RzButtonEdit2->setText(qs(out));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isConverting(), kRunTimeoutMs);

    QCOMPARE(statusText(form), QStringLiteral("Wrote 2 games into '%1' (0 warnings)").arg(qs(out)));
    // The label text holds the breaks the label made. Each line must fit the label's width, and no
    // break may fall inside "(0 warnings)".
    const QStringList lines = form.statusLabel->text().split(QLatin1Char('\n'));
    QVERIFY2(lines.size() > 1, qPrintable(form.statusLabel->text()));
    for (const QString &line : lines) {
        QVERIFY2(form.statusLabel->fontMetrics().horizontalAdvance(line)
                     <= form.statusLabel->width(),
                 qPrintable(line));
        // Not inside "(0 warnings)"; that the text reads whole again,
        // joined at spaces and after separators, shows no name was cut.
        QVERIFY2(!line.endsWith(QStringLiteral("(0")), qPrintable(line));
    }
    // The window is made twice as wide: fewer lines, the same text.
    form.resize(form.width() * 2, form.height());
    // Twice as wide gives fewer lines, while the text joined back stays the same.
    QTRY_VERIFY(form.statusLabel->text().split(QLatin1Char('\n')).size() < lines.size());
    QCOMPARE(statusText(form), QStringLiteral("Wrote 2 games into '%1' (0 warnings)").arg(qs(out)));
}

void TForm1Test::focusIsDrawnOnOkFromTheStart()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.Button1->hasFocus());
    // The button is grabbed with and without the focus. Differing images show that the focus is
    // drawn from the start and not only after a Tab.
    const QImage focused = form.Button1->grab().toImage();
    // The same button without the focus looks otherwise.
    form.RzButtonEdit1->setFocus();
    QTRY_VERIFY(!form.Button1->hasFocus());
    const QImage unfocused = form.Button1->grab().toImage();
    QVERIFY(focused != unfocused);
}

void TForm1Test::folderDialogSaysWhatToChoose()
{
    TForm1 form;
    QString title, prompt;
    bool newFolderButton = true;
    withModalDialog([&] { QTest::keyClick(form.RzButtonEdit2, Qt::Key_F4); },
                    [&](QWidget *shown) {
                        title = shown->windowTitle();
                        if (auto *label = shown->findChild<QLabel *>(QStringLiteral("folderPrompt")))
                            prompt = label->text();
                        // Cleared at the start of drive, so the flag is true only when some button
                        // shown has "New" in its text.
                        newFolderButton = false;
                        for (auto *button : shown->findChildren<QAbstractButton *>()) {
                            if (button->text().contains(QStringLiteral("New"), Qt::CaseInsensitive))
                                newFolderButton = true;
                        }
                        rejectDialog(shown);
                    });
    QCOMPARE(title, QStringLiteral("Browse for Folder"));
    QCOMPARE(prompt, QStringLiteral("Choose the folder the .cht files are written into:"));
    QVERIFY(!newFolderButton);
}

void TForm1Test::initTestCase()
{
    settingsDir = std::make_unique<ScopedTempDir>();
    // Pointed at the temporary folder before any window is made, so windows read and write their
    // settings there and never the user's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qs(settingsDir->path()));
    // Every "file" URL the window opens goes to the openedUrl slot, found by its name, instead of
    // the desktop's file manager.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
}

void TForm1Test::init()
{
    // The settings are cleared before each test so that no test starts with what an earlier one
    // left.
    QSettings(QStringLiteral("tarn2lumora"), QStringLiteral("tarn2lumora-gui")).clear();
    openedUrls.clear();
}

void TForm1Test::fieldsGrowWithTheWindow()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect designed1 = form.RzButtonEdit1->geometry(), designed2 = form.RzButtonEdit2->geometry();
    QCOMPARE(designed1, toQRect(FormDesign::kRzButtonEdit1Rect));
    const QRect okAt = form.Button1->geometry();

    // The window grows by its own width. Both fields must take all of it and keep their left
    // position, the status line and bar keep their margins, and OK stays put.
    const int extra = form.width();
    form.resize(form.width() + extra, form.height());
    QTRY_COMPARE(form.RzButtonEdit1->width(), designed1.width() + extra);
    QCOMPARE(form.RzButtonEdit2->width(), designed2.width() + extra);
    QCOMPARE(form.RzButtonEdit1->pos(), designed1.topLeft());
    QCOMPARE(form.statusLabel->width(), form.width() - 2 * FormDesign::kStatusMargin);
    QCOMPARE(form.progressBar->width(), form.width() - 2 * FormDesign::kStatusMargin);
    QCOMPARE(form.Button1->geometry(), okAt);
    // The field's "..." button stays at its right end.
    QAction *button = form.RzButtonEdit1->findChild<QAction *>(QStringLiteral("RzButtonEdit1Button"));
    QVERIFY(button != nullptr);

    form.resize(form.width() - extra, form.height());
    // Shrunk back, the field returns exactly to its designed geometry.
    QTRY_COMPARE(form.RzButtonEdit1->geometry(), designed1);
}

void TForm1Test::openFolderOpensTheFolderWritten()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Open folder is hidden until a run has written somewhere.
    QVERIFY(!form.openFolderButton->isVisible());

    // Only the input is set, so the output is derived as the folder "in" beside the database.
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isConverting(), kRunTimeoutMs);
    QVERIFY(form.openFolderButton->isVisible());
    QCOMPARE(form.openFolderButton->geometry(), toQRect(FormDesign::kOpenFolderButtonRect));
    QCOMPARE(form.openFolderButton->text(), QStringLiteral("Open folder"));

    QTest::mouseClick(form.openFolderButton, Qt::LeftButton);
    // The click must hand exactly that folder to the URL handler, once.
    QCOMPARE(openedUrls, QList<QUrl>({QUrl::fromLocalFile(qs(dir.path() / "in"))}));
}

void TForm1Test::lastDatabaseAndFolderAreRemembered()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    {
        // The window is destroyed at the closing brace, before the second one is created and reads
        // the settings.
        TForm1 form;
        form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
        form.RzButtonEdit2->setText(qs(dir.path() / "mine"));
        form.replaceCheck->setChecked(true);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form.isConverting(), kRunTimeoutMs);
    }
    TForm1 again;
    QCOMPARE(again.RzButtonEdit1->text(), qs(dir.path() / "in.dat"));
    QCOMPARE(again.RzButtonEdit2->text(), qs(dir.path() / "mine"));
    // The replace check box is not remembered: it starts unticked.
    QVERIFY(!again.replaceCheck->isChecked());
    // A new database brings its own folder, not the old one's.
    again.RzButtonEdit1->setText(qs(dir.path() / "other.dat"));
    QCOMPARE(again.RzButtonEdit2->text(), qs(dir.path() / "other"));
}

void TForm1Test::detailsDialogOffersSave()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // OK with no database sets an error. The link's signal is then emitted directly, which opens
    // the details dialog for that error.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QString saveCaption;
    withModalDialog([&] { QMetaObject::invokeMethod(form.detailsLink, "linkActivated", Q_ARG(QString, QStringLiteral("details"))); },
                    [&](QWidget *shown) {
                        if (auto *save = shown->findChild<QPushButton *>(QStringLiteral("saveDetailsButton")))
                            saveCaption = save->text();
                        rejectDialog(shown);
                    });
    QCOMPARE(saveCaption, QStringLiteral("Save..."));
}

void TForm1Test::packButtonPacksAFolderIntoADatabase()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.packButton->geometry(), toQRect(FormDesign::kPackButtonRect));
    QCOMPARE(form.packButton->text(), QStringLiteral("Pack..."));
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    // A conversion first creates the "in" folder of .cht files that is packed below.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isConverting(), kRunTimeoutMs);

    // The folder of cheat files, then the database to write.
    QString folderPrompt, saveName, suggested;
    const QString packed = qs(dir.path() / "packed.dat");
    // Pressed from the keyboard's focus on OK, which goes grey meanwhile.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // OK gets the focus before Pack is pressed, so the test can check that OK has it again once
    // packing ends.
    form.Button1->setFocus();
    withModalDialog([&] { form.packButton->click(); },
                    [&](QWidget *shown) {
                        folderPrompt = shown->findChild<QLabel *>(QStringLiteral("folderPrompt"))->text();
                        // The save dialog appears only after the folder dialog's OK has been
                        // clicked. This zero timer is queued first, so it fires inside the save
                        // dialog's own event loop.
                        QTimer::singleShot(0, [&] {
                            auto *save = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                            if (save == nullptr)
                                return;
                            saveName = save->objectName();
                            suggested = save->selectedFiles().value(0);
                            save->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(packed);
                            // accept is invoked so the typed name is taken without going through
                            // the dialog's buttons.
                            QMetaObject::invokeMethod(save, "accept");
                        });
                        chooseFolder(shown, qs(dir.path() / "in"), QDialogButtonBox::Ok);
                    });
    QCOMPARE(folderPrompt, QStringLiteral("Choose the folder of the .cht files to pack:"));
    QCOMPARE(saveName, QStringLiteral("packDatabaseDialog"));
    // The database name offered is the input field's path.
    QCOMPARE(suggested, qs(dir.path() / "in.dat"));
    QTRY_VERIFY_WITH_TIMEOUT(!form.isConverting(), kRunTimeoutMs);
    QCOMPARE(statusText(form), QStringLiteral("Packed 2 games from '%1' into '%2' (0 warnings)")
                                   .arg(qs(dir.path() / "in"), packed));
    QVERIFY(std::filesystem::exists(dir.path() / "packed.dat"));
    QVERIFY(form.Button1->isEnabled());
    // OK has the focus it had before, and no field's text was selected.
    // (The window's own focus: offscreen, no window is active again once
    // the dialogs are gone.)
    QTRY_COMPARE(form.focusWidget(), form.Button1);
    // Focus returning to OK must not leave a field's text selected.
    QVERIFY(!form.RzButtonEdit1->hasSelectedText());
}

void TForm1Test::packingWithWarningsAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes packs") << true;
    QTest::newRow("no writes nothing") << false;
}

// The folder is checked before anything is written; what the check warns
// of is shown in a question, whose answer is followed.
void TForm1Test::packingWithWarningsAsksFirst()
{
    QFETCH(bool, yes);
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", twoGameDatabase());
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isConverting(), kRunTimeoutMs);
    // A game saved as text is left out: one warning.
    const std::filesystem::path lookAlike = dir.path() / "in" / "ABCD_00002a1f.cht.txt";
    std::filesystem::copy_file(dir.path() / "in" / "ABCD_00002a1f.cht", lookAlike);
    const QString folder = qs(dir.path() / "in");
    const QString packed = qs(dir.path() / "packed.dat");

    // The question comes once the check, off the window's thread, is done.
    int asked = 0;
    QString caption, question, warnings;
    bool plainText = false, noIsDefault = false;
    // The question appears only after the check off the window's thread, and possibly after the
    // dialogs close. This timer polls every 10 ms and answers once a message box named
    // packQuestion is up.
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != QStringLiteral("packQuestion"))
            return;
        ++asked;
        caption = box->windowTitle();
        question = box->text();
        warnings = box->informativeText();
        const auto labels = box->findChildren<QLabel *>();
        // Every label with text must be plain text, and the box must have at least one label.
        plainText = !labels.isEmpty()
            && std::all_of(labels.begin(), labels.end(), [](QLabel *label) {
                   return label->text().isEmpty() || label->textFormat() == Qt::PlainText;
               });
        // No is the default, so Enter on the question writes nothing.
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
    });
    answer.start();
    withModalDialog([&] { form.packButton->click(); },
                    [&](QWidget *shown) {
                        QTimer::singleShot(0, [&] {
                            auto *save = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                            if (save == nullptr)
                                return;
                            save->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(packed);
                            QMetaObject::invokeMethod(save, "accept");
                        });
                        chooseFolder(shown, folder, QDialogButtonBox::Ok);
                    });
    QTRY_VERIFY_WITH_TIMEOUT(!form.isConverting(), kRunTimeoutMs);
    answer.stop();

    // Exactly one question, whatever the answer.
    QCOMPARE(asked, 1);
    QCOMPARE(caption, QStringLiteral("Pack with warnings?"));
    QCOMPARE(question, QStringLiteral("Checking '%1' found 1 warning. Pack its 2 games into '%2' anyway?")
                           .arg(folder, packed));
    QVERIFY2(warnings.startsWith(QStringLiteral("'%1' looks like a cheat file").arg(qs(lookAlike))),
             qPrintable(warnings));
    QVERIFY(plainText);
    QVERIFY(noIsDefault);
    if (yes) {
        QCOMPARE(statusText(form), QStringLiteral("Packed 2 games from '%1' into '%2' (1 warning)")
                                       .arg(folder, packed));
        QVERIFY(std::filesystem::exists(dir.path() / "packed.dat"));
    } else {
        QCOMPARE(statusText(form),
                 QStringLiteral("Not packed: checking '%1' found 1 warning; nothing was written").arg(folder));
        QVERIFY(!std::filesystem::exists(dir.path() / "packed.dat"));
    }
    // In both cases the warnings stay readable through the details link, and OK and Pack are
    // enabled again.
    QVERIFY(form.detailsLink->isVisible());
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(form.packButton->isEnabled());
}

void TForm1Test::gamesListFiltersChoosesAndShowsAGamesFile()
{
    ScopedTempDir dir;
    WriteFileBytes(dir.path() / "in.dat", ThreeGameDatabase());
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.gamesButton->text(), QStringLiteral("Games..."));
    QCOMPARE(form.gamesButton->geometry(), toQRect(FormDesign::kGamesButtonRect));
    // Right of the input field, clear of it and inside the window.
    QVERIFY(form.gamesButton->x() > form.RzButtonEdit1->geometry().right());
    QVERIFY(form.gamesButton->geometry().right() < form.width());
    form.RzButtonEdit1->setText(qs(dir.path() / "in.dat"));

    QString countAtStart, preview, filtered;
    int rowsAtStart = 0, rowsFiltered = 0;
    QRect listAt;
    std::vector<QString> counts;
    const auto driven = onGamesDialog(&form, [&](GamesDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Games"));
        QTableView *view = dialog->gamesView;
        listAt = view->geometry();
        rowsAtStart = view->model()->rowCount();
        countAtStart = dialog->countLabel->text();
        // "ZELDA" in capitals must match the two Zelda games, so the filter ignores case.
        QTest::keyClicks(dialog->filterEdit, QStringLiteral("ZELDA"));
        rowsFiltered = view->model()->rowCount();
        filtered = view->model()->index(1, GamesModel::Name).data().toString();
        // Row 1 under the filter is Zelda Shield, and clicking its box unticks it: 2 of 3. None
        // then unticks both Zeldas, leaving 1 of 3, and All ticks them both: 3 of 3.
        clickCheckBox(view, 1);  // Zelda Shield
        counts.push_back(dialog->countLabel->text());
        QTest::mouseClick(dialog->noneButton, Qt::LeftButton);
        counts.push_back(dialog->countLabel->text());
        QTest::mouseClick(dialog->allButton, Qt::LeftButton);
        counts.push_back(dialog->countLabel->text());
        // Zelda Shield is unticked again, then the filter is cleared to show all three rows.
        clickCheckBox(view, 1);
        dialog->filterEdit->clear();
        counts.push_back(QString::number(view->model()->rowCount()));
        // The space bar ticks the current game off too.
        view->setFocus();
        view->setCurrentIndex(view->model()->index(1, GamesModel::Code));
        // Space on the current row toggles it too: the count falls to 1 of 3.
        QTest::keyClick(view, Qt::Key_Space);
        counts.push_back(dialog->countLabel->text());
        // Clicking the Name cell of row 0 makes it current, and the preview shows that game's
        // file.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(view->model()->index(0, GamesModel::Name)).center());
        preview = dialog->previewText->toPlainText();
        QVERIFY(dialog->previewText->isReadOnly());
    });
    QTest::mouseClick(form.gamesButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(*driven, kRunTimeoutMs);

    QCOMPARE(listAt, toQRect(gamesDialogLayout(FormDesign::kGamesDialogClient).list));
    QCOMPARE(rowsAtStart, 3);
    QCOMPARE(countAtStart, QStringLiteral("3 of 3 games chosen"));
    QCOMPARE(rowsFiltered, 2);
    QCOMPARE(filtered, QStringLiteral("Zelda Shield"));
    QCOMPARE(counts, (std::vector<QString>{QStringLiteral("2 of 3 games chosen"),
                                           QStringLiteral("1 of 3 games chosen"),
                                           QStringLiteral("3 of 3 games chosen"),
                                           QStringLiteral("3"),
                                           QStringLiteral("1 of 3 games chosen")}));
    // The file's lines, as the text box holds them.
    QCOMPARE(preview, QStringLiteral("[Max HP]\nON=ffffffff,2,0,0,0,34,12,0,2,e7,3,0,0;\n"
                                     "[GameInfo]\nName=Zelda Sword\ngamecode=ZELD\n"
                                     "gameid=0x00000011\n"));
    // After the dialog closes, the window's status line shows how many games are chosen.
    QCOMPARE(statusText(form), QStringLiteral("1 of 3 games chosen"));

    // OK converts the one game chosen, into the folder beside the database.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isConverting(), kRunTimeoutMs);
    const std::filesystem::path out = dir.path() / "in";
    // Only the chosen game is written. Its output folder did not exist, so the status names it as
    // created.
    QCOMPARE(statusText(form), QStringLiteral("Created folder '%1'; wrote 1 of 3 games into '%1' "
                                              "(0 warnings)").arg(qs(out)));
    QCOMPARE(toQStringList(ListDir(out)), QStringList{QStringLiteral("ZELD_00000011.cht")});
    // The written file has CRLF line ends while the text box holds LF, so the line ends are
    // converted before comparing it with the preview.
    QCOMPARE(QString::fromStdString(ReadFileText(out / "ZELD_00000011.cht"))
                 .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
             preview);
}

// QTEST_MAIN creates the QApplication and runs every test slot. The moc file is included here
// because the class with Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TForm1Test)
#include "unit1_test.moc"
