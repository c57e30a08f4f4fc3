// Tests of the application object: exceptions that escape the window's start
// or an event handler are shown in a critical message box.
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

#include "ui/qt/Unit1.h"

namespace {

struct MessageBoxSeen
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Runs `open` and, from inside the event loop of the message box it brings
// up, records that box and presses its OK button.
MessageBoxSeen pressOkOnMessageBox(const std::function<void()> &open)
{
    MessageBoxSeen seen;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        seen = {true, box->windowTitle(), box->text(), box->icon()};
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->reject();
    });
    timer.start(0);
    open();
    return seen;
}

}  // namespace

class ApplicationTest : public QObject
{
    Q_OBJECT

private slots:
    void exceptionInHandlerIsShownAndWindowStaysOpen();
    void exceptionAtWindowStartIsShownAndRunReturnsZero();
    void runReturnsZeroWhenWindowIsClosed();
};

void ApplicationTest::exceptionInHandlerIsShownAndWindowStaysOpen()
{
    QPushButton button(QStringLiteral("Fail"));
    int presses = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++presses;
        throw std::runtime_error("cannot do that: out of luck");
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    // The second press proves the event loop went on after the first.
    for (int press = 1; press <= 2; ++press) {
        const MessageBoxSeen box =
            pressOkOnMessageBox([&] { QTest::mouseClick(&button, Qt::LeftButton); });
        QVERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("ui_application_test"));
        QCOMPARE(box.title, QApplication::applicationName());
        QCOMPARE(box.text, QStringLiteral("cannot do that: out of luck"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(presses, press);
        QVERIFY(button.isVisible());
    }
}

void ApplicationTest::exceptionAtWindowStartIsShownAndRunReturnsZero()
{
    auto *app = static_cast<Application *>(QApplication::instance());
    int result = -1;

    const MessageBoxSeen box = pressOkOnMessageBox([&] {
        result = app->run([]() -> std::unique_ptr<QWidget> {
            throw std::runtime_error("cannot create the window");
        });
    });

    QCOMPARE(result, 0);
    QVERIFY(box.shown);
    QCOMPARE(box.title, QApplication::applicationName());
    QCOMPARE(box.text, QStringLiteral("cannot create the window"));
    QCOMPARE(box.icon, QMessageBox::Critical);
}

void ApplicationTest::runReturnsZeroWhenWindowIsClosed()
{
    auto *app = static_cast<Application *>(QApplication::instance());
    QPointer<QWidget> shown;

    const int result = app->run([&] {
        auto window = std::make_unique<TForm1>();
        shown = window.get();
        // Closing the last window ends the event loop.
        QTimer::singleShot(0, window.get(), &QWidget::close);
        return window;
    });

    QCOMPARE(result, 0);
    QVERIFY(!shown);  // the window went with the run
}

int main(int argc, char *argv[])
{
    // As QTEST_MAIN, but with the tool's own application object.
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ApplicationTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "application_test.moc"
