#include "ui/Unit1.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "ui/formlogic.h"
#include "ui/selectfolderdialog.h"

namespace {

// Geometry of the children in client pixels at 96 dots per inch, as the
// window was laid out originally.
constexpr QRect kButton1Rect(176, 152, 75, 25);
constexpr QRect kRzButtonEdit1Rect(120, 48, 217, 21);
constexpr QRect kRzButtonEdit2Rect(120, 88, 217, 21);
constexpr QRect kLabel1Rect(64, 56, 43, 13);
constexpr QRect kLabel2Rect(64, 96, 45, 13);
// The status line sits under OK and spans the window less a margin.
constexpr int kStatusTop = 186;
constexpr int kStatusHeight = 40;
constexpr int kStatusMargin = 8;

// The glyph of the field buttons: three dots side by side near the bottom,
// drawn in the text colour, at 16 and 32 pixels.
QIcon createEllipsisIcon(const QColor &color)
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const int dot = size / 8;
        const int gap = size / 8 + size / 16;
        const int width = 3 * dot + 2 * gap;
        const int left = (size - width) / 2;
        const int top = size - size / 4 - dot;
        for (int i = 0; i < 3; ++i)
            painter.fillRect(left + i * (dot + gap), top, dot, dot, color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// Restores the cursor on every way out, exceptions included.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

}  // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tarn Cheat(*.dat) -> Lumora Cheat(*.cht)"));

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(kButton1Rect);
    // Enter on the focused OK presses it (handled in eventFilter); Enter in
    // a field must not, so OK is neither default nor auto-default.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    Button1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    RzButtonEdit1 = createButtonEdit(QStringLiteral("RzButtonEdit1"),
                                     &TForm1::RzButtonEdit1ButtonClick);
    RzButtonEdit1->setGeometry(kRzButtonEdit1Rect);

    RzButtonEdit2 = createButtonEdit(QStringLiteral("RzButtonEdit2"),
                                     &TForm1::RzButtonEdit2ButtonClick);
    RzButtonEdit2->setGeometry(kRzButtonEdit2Rect);
    RzButtonEdit2->setText(QDir::toNativeSeparators(fromUtf8(defaultOutputFolder())));

    Label1 = new QLabel(QStringLiteral("Input file:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Out Path:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The labels size themselves to their text. A font wider than the one
    // the window was designed with moves both left together, so that they
    // stay aligned and keep their designed distance from the fields.
    const std::pair<QLabel *, QRect> labels[] = {{Label1, kLabel1Rect}, {Label2, kLabel2Rect}};
    int shift = 0;
    for (const auto &[label, rect] : labels)
        shift = qMax(shift, label->sizeHint().width() - rect.width());
    for (const auto &[label, rect] : labels) {
        const QSize size = rect.size().expandedTo(label->sizeHint());
        label->setGeometry(QRect(QPoint(qMax(0, rect.left() - shift), rect.top()), size));
    }

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // Neither the file nor its folder has to exist.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    // "*.*" means every file, with or without a dot, as on Windows.
    OpenDialog1->setNameFilters({QStringLiteral("*.dat (*.dat)"), QStringLiteral("*.* (*)")});
    lastNameFilter = OpenDialog1->nameFilters().constFirst();

    RzSelectFolderDialog1 = new SelectFolderDialog(this);
    RzSelectFolderDialog1->setObjectName(QStringLiteral("RzSelectFolderDialog1"));

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel->setFocusPolicy(Qt::NoFocus);

    setTabOrder(Button1, RzButtonEdit1);
    setTabOrder(RzButtonEdit1, RzButtonEdit2);
    Button1->setFocus();

    move(kDesignedPosition);
    resize(kDesignedOuterSize);

    StartupDir = readStartupDir();
    RzLauncher2 = tarn2lumora::MakeSystemLauncher();
}

TForm1::~TForm1() = default;

QLineEdit *TForm1::createButtonEdit(const QString &name, void (TForm1::*buttonClick)())
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    QAction *button = edit->addAction(createEllipsisIcon(palette().color(QPalette::WindowText)),
                                      QLineEdit::TrailingPosition);
    button->setObjectName(name + QStringLiteral("Button"));
    button->setText(QStringLiteral("..."));
    connect(button, &QAction::triggered, this, buttonClick);
    edit->installEventFilter(this);
    return edit;
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers held = key->modifiers()
            & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (watched == Button1 && held == Qt::NoModifier
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            Button1->click();
            return true;
        }
        if (key->key() == Qt::Key_F4 && held == Qt::NoModifier) {
            if (watched == RzButtonEdit1) {
                RzButtonEdit1ButtonClick();
                return true;
            }
            if (watched == RzButtonEdit2) {
                RzButtonEdit2ButtonClick();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitFrameToDesignedSize();
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A window manager may add its frame after the window was shown.
    fitFrameToDesignedSize();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    statusLabel->setGeometry(kStatusMargin, kStatusTop,
                             qMax(0, width() - 2 * kStatusMargin), kStatusHeight);
}

void TForm1::fitFrameToDesignedSize()
{
    if (!isVisible() || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QSize frame = frameGeometry().size() - size();
    if (frame == fittedFrameSize)
        return;
    fittedFrameSize = frame;
    resize(kDesignedOuterSize - frame);
    move(kDesignedPosition);
}

void TForm1::Button1Click()
{
    const std::string outputFolder = RzButtonEdit2->text().toStdString();

    statusLabel->setText(fromUtf8(std::string(kConvertingText)));
    statusLabel->setToolTip(QString());
    // The run holds the window's thread, so the line is painted now or never.
    statusLabel->repaint();

    tarn2lumora::ConversionResult result;
    {
        WaitCursor waitCursor;
        result = runConversion(RzButtonEdit1->text().toStdString(), outputFolder, StartupDir,
                               *RzLauncher2);
    }

    statusLabel->setText(fromUtf8(conversionSummary(result, outputFolder)));
    statusLabel->setToolTip(fromUtf8(warningLines(result)));
}

void TForm1::RzButtonEdit1ButtonClick()
{
    OpenDialog1->selectNameFilter(lastNameFilter);
    if (!lastChosenFile.isEmpty())
        OpenDialog1->selectFile(lastChosenFile);
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialog1->selectedFiles();
    if (files.isEmpty())
        return;
    lastChosenFile = files.constFirst();
    lastNameFilter = OpenDialog1->selectedNameFilter();
    RzButtonEdit1->setText(QDir::toNativeSeparators(lastChosenFile));
}

void TForm1::RzButtonEdit2ButtonClick()
{
    if (RzSelectFolderDialog1->exec() != QDialog::Accepted)
        return;
    RzButtonEdit2->setText(fromUtf8(outputFolderAfterChoice(
        RzButtonEdit2->text().toStdString(),
        RzSelectFolderDialog1->SelectedPathName().toStdString())));
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        showException(e);
    }
    return false;
}

int Application::run(const std::function<std::unique_ptr<QWidget>()> &createWindow)
{
    try {
        std::unique_ptr<QWidget> window = createWindow();
        window->show();
        // Without a window manager (a bare X display) nobody else would
        // give the new window the keyboard.
        window->activateWindow();
        exec();
    } catch (const std::exception &e) {
        showException(e);
    }
    return 0;
}

void Application::showException(const std::exception &e)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                          QString::fromLocal8Bit(e.what()));
}
