// The main window Form1 of the tool and its application object.
//
// The window holds an input file field and an output folder field, each with
// a "..." button (or F4) that opens a file dialog or a folder chooser, and OK,
// which runs the conversion on the window's thread and reports the result in
// the status line under OK. Positions and sizes are fixed pixels, not a
// layout: the window keeps the look of the form it replaces. What the window
// decides without Qt lives in ui/formlogic.h, shared with the Win32 window.
#ifndef TARN2LUMORA_UI_UNIT1_H_
#define TARN2LUMORA_UI_UNIT1_H_

#include <QApplication>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "engine/process.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class SelectFolderDialog;

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The window's outer geometry, frame and title bar included as far as the
    // platform reports them.
    static constexpr QPoint kDesignedPosition{192, 114};
    static constexpr QSize kDesignedOuterSize{443, 266};

    // Owned by the window (children), created in the constructor, in this
    // order. The object names equal the member names.
    QPushButton *Button1;
    QLineEdit *RzButtonEdit1;  // the database file
    QLineEdit *RzButtonEdit2;  // the output folder
    QLabel *Label1;
    QLabel *Label2;
    QFileDialog *OpenDialog1;
    SelectFolderDialog *RzSelectFolderDialog1;
    // Starts the deciphering program when a run meets an enciphered database.
    std::unique_ptr<tarn2lumora::ProcessLauncher> RzLauncher2;
    // The current directory when the window was created, read once; empty
    // when it could not be read. The deciphering program is looked for here.
    std::string StartupDir;

    // The line under OK that tells how the last run went; empty before the
    // first run.
    QLabel *statusLabel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void Button1Click();
    void RzButtonEdit1ButtonClick();
    void RzButtonEdit2ButtonClick();

private:
    QLineEdit *createButtonEdit(const QString &name, void (TForm1::*buttonClick)());
    void fitFrameToDesignedSize();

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

#endif  // TARN2LUMORA_UI_UNIT1_H_
