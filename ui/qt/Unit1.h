// The main window Form1 of the tool and its application object.
//
// The window holds an input file field and an output folder field, each with
// a "..." button (or F4) that opens a file dialog or a folder chooser, the
// Replace check box, and OK, which runs the conversion off the window's
// thread: a progress bar ("3 of 20 games") stands in the status line's place
// meanwhile, OK reads "Stop", and Stop, Esc or closing the window stops the
// run after the current game. The status line under OK then reports the
// result, with a "Details..." link to the run's warnings. "Games..." lists
// the database's games, to choose those OK converts. A file dropped on
// the window goes into the input field, a folder into the output field.
// Positions and sizes are fixed pixels, not a layout: the window keeps the
// look of the form it replaces (ui/formdesign.h). What the window decides
// lives in ui/formpresenter.h, shared with the Win32 window; this window
// only draws with Qt and forwards events.
#ifndef TARN2LUMORA_UI_QT_UNIT1_H_
#define TARN2LUMORA_UI_QT_UNIT1_H_

#include <QApplication>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formpresenter.h"
#include "tarn2lumora/process.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QPushButton;
class QShortcut;
class SelectFolderDialog;

class TForm1 : public QWidget, private FormView
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The window's outer geometry, frame and title bar included as far as the
    // platform reports them.
    static constexpr QPoint kDesignedPosition{FormDesign::kFormPosition.x,
                                              FormDesign::kFormPosition.y};
    static constexpr QSize kDesignedOuterSize{FormDesign::kFormOuterSize.width,
                                              FormDesign::kFormOuterSize.height};

    // Owned by the window (children), created in the constructor, in this
    // order. The object names equal the member names.
    QPushButton *Button1;
    QLineEdit *RzButtonEdit1;  // the database file
    QLineEdit *RzButtonEdit2;  // the output folder
    QLabel *Label1;
    QLabel *Label2;
    // Off at first: a game whose .cht exists gets a .cht.bak beside it.
    // Ticked, the existing .cht becomes the .cht.bak and the new file the .cht.
    QCheckBox *replaceCheck;
    QFileDialog *OpenDialog1;
    SelectFolderDialog *RzSelectFolderDialog1;
    // Starts the deciphering program when a run meets an enciphered database.
    std::unique_ptr<tarn2lumora::ProcessLauncher> RzLauncher2;
    // The current directory when the window was created, read once; empty
    // when it could not be read. The deciphering program is looked for here.
    std::string StartupDir;

    // The line under OK that tells how the last run went, or why OK did not
    // run; empty before the first press. A long path in it is shortened in
    // its middle so that the line stays whole.
    QLabel *statusLabel;
    // Under the status line when the run had warnings or the line had to be
    // shortened: opens a dialog with the whole line and the warnings.
    QLabel *detailsLink;
    // Left of OK after a run that wrote files: the file manager opens at
    // the output folder.
    QPushButton *openFolderButton;
    // Right of OK: packs a folder of cheat files into a database, chosen in
    // packFolderDialog and a save dialog.
    QPushButton *packButton;
    SelectFolderDialog *packFolderDialog;
    // Right of the input field: the database's games, to see and choose
    // (ui/qt/gamesdialog.h).
    QPushButton *gamesButton;
    // Stands where the status line is while a run goes on: games done of
    // the total.
    QProgressBar *progressBar;

    // The database given to the program in `arguments` (as
    // QCoreApplication::arguments() gives them, the program's name first;
    // see parseWindowCommandLine) fills the input field, and the folder
    // beside it named after it the output field; without one, or when the
    // command line is refused, nothing changes.
    void takeArguments(const QStringList &arguments);
    // The database `path`, in the system's bytes (not always UTF-8; the
    // field then shows replacement characters, and a run takes the path as
    // it is), fills the input field, and the folder beside it the output
    // field.
    void openDatabase(const std::string &path);

    // A run started by OK goes on.
    bool isConverting() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Stops a run that goes on and waits until it has stopped, which takes
    // no longer than the current game (or ending the deciphering program).
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void Button1Click();
    void RzButtonEdit1ButtonClick();
    void RzButtonEdit2ButtonClick();

private:
    QLineEdit *createButtonEdit(const QString &name, void (TForm1::*buttonClick)());
    void fitFrameToDesignedSize();
    static std::vector<std::string> droppedLocalPaths(const QMimeData *data);

    // FormView
    FormFields fields() const override;
    void setFields(const FormFields &fields) override;
    void showState(const FormState &state) override;
    FormMetrics metrics() const override;
    int statusTextWidth(const std::string &text) const override;
    void showDetailsDialog(const DetailsText &text) override;
    std::string choosePackFolder(const std::string &start) override;
    std::string choosePackDatabase(const std::string &suggested) override;
    bool askPackAnyway(const PackQuestion &question) override;
    void showGamesDialog(GameChooser &chooser) override;
    void openFolder(const std::string &folder) override;
    FormMemory recall() const override;
    void remember(const FormMemory &memory) override;
    void post(std::function<void()> task) override;

    // Decides what the window shows and runs the conversion. Declared after
    // RzLauncher2 and StartupDir, which it uses, and reset first in the
    // destructor.
    std::unique_ptr<FormPresenter> presenter;
    // Esc, while a run goes on.
    QShortcut *stopShortcut;

    // What the file dialog shows on its next opening.
    QString lastChosenFile;
    QString lastNameFilter;
    // The frame size the client size was last fitted to; none before the
    // window is shown.
    QSize fittedFrameSize{-1, -1};
};

// The application object. An exception derived from std::exception that a
// handler lets escape is shown in a critical message box, and the event loop
// goes on; other exceptions are not caught.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Creates the main window with `createWindow`, shows it and runs the
    // event loop until the last window is closed. An exception derived from
    // std::exception that escapes is shown as notify() shows it. Returns 0
    // in either case.
    int run(const std::function<std::unique_ptr<QWidget>()> &createWindow);

    // A critical message box with `e`'s message, captioned with the
    // application's name (by default the executable's file name).
    static void showException(const std::exception &e);
};

#endif  // TARN2LUMORA_UI_QT_UNIT1_H_
