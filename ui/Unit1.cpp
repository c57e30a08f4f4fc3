#include "ui/Unit1.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

#include "ui/formlogic.h"
#include "ui/runcontroller.h"
#include "ui/selectfolderdialog.h"

namespace {

// Geometry of the children in client pixels at 96 dots per inch, as the
// window was laid out originally.
constexpr QRect kButton1Rect(176, 152, 75, 25);
constexpr QRect kRzButtonEdit1Rect(120, 48, 217, 21);
constexpr QRect kRzButtonEdit2Rect(120, 88, 217, 21);
constexpr QRect kLabel1Rect(64, 56, 43, 13);
constexpr QRect kLabel2Rect(64, 96, 45, 13);
// The status line sits under OK and spans the window less a margin, down
// to the window's bottom, at least three lines of the window's font.
constexpr int kStatusTop = 186;
constexpr int kStatusHeight = 40;
constexpr int kStatusMargin = 8;
// The window's icon, from data/ by way of the resource file.
constexpr char kIconPath[] = ":/icons/tarn2lumora.svg";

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

int clampedToInt(std::uint64_t n)
{
    return int(qMin<std::uint64_t>(n, std::numeric_limits<int>::max()));
}

}  // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tarn Cheat(*.dat) -> Lumora Cheat(*.cht)"));
    setWindowIcon(QIcon(QString::fromLatin1(kIconPath)));
    setAcceptDrops(true);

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

    detailsLink = new QLabel(QStringLiteral("<a href=\"details\">Details...</a>"), this);
    detailsLink->setObjectName(QStringLiteral("detailsLink"));
    detailsLink->setTextFormat(Qt::RichText);
    detailsLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    detailsLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse
                                         | Qt::LinksAccessibleByKeyboard);
    detailsLink->hide();
    connect(detailsLink, &QLabel::linkActivated, this, &TForm1::showDetails);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setFormat(QStringLiteral("%v of %m games"));
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->hide();

    stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stopShortcut->setObjectName(QStringLiteral("stopShortcut"));
    stopShortcut->setEnabled(false);
    connect(stopShortcut, &QShortcut::activated, this, &TForm1::stopConversion);

    setTabOrder(Button1, RzButtonEdit1);
    setTabOrder(RzButtonEdit1, RzButtonEdit2);
    setTabOrder(RzButtonEdit2, detailsLink);
    Button1->setFocus();

    move(kDesignedPosition);
    resize(kDesignedOuterSize);

    StartupDir = readStartupDir();
    RzLauncher2 = tarn2lumora::MakeSystemLauncher();
    // The handlers run on the run's thread; what they carry is handed to the
    // window's thread. Events still queued when the window goes are dropped
    // with it.
    runController = std::make_unique<RunController>(
        *RzLauncher2,
        [this](std::uint64_t done, std::uint64_t total) {
            QMetaObject::invokeMethod(
                this, [this, done, total] { showProgress(done, total); }, Qt::QueuedConnection);
        },
        [this](tarn2lumora::ConversionResult result) {
            QMetaObject::invokeMethod(
                this, [this, result = std::move(result)] { conversionFinished(result); },
                Qt::QueuedConnection);
        });
}

TForm1::~TForm1()
{
    // Stops and waits for a run before any member it uses goes.
    runController.reset();
}

void TForm1::takeArguments(const QStringList &arguments)
{
    if (arguments.size() > 1)
        RzButtonEdit1->setText(QDir::toNativeSeparators(arguments.at(1)));
}

bool TForm1::isConverting() const
{
    return progressBar->isVisibleTo(this);
}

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
    // Paths dropped on a field go where they belong, as on the rest of the
    // window; plain text dropped on a field is still the field's.
    if (watched == RzButtonEdit1 || watched == RzButtonEdit2) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (droppedLocalPaths(drag->mimeData()).empty())
                break;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const std::vector<std::string> paths = droppedLocalPaths(drop->mimeData());
            if (paths.empty())
                break;
            takeDroppedPaths(paths);
            drop->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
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
    layoutStatus();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (runController->running()) {
        runController->stop();
        runController->wait();
    }
    QWidget::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedLocalPaths(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const std::vector<std::string> paths = droppedLocalPaths(event->mimeData());
    if (paths.empty())
        return;
    takeDroppedPaths(paths);
    event->acceptProposedAction();
}

std::vector<std::string> TForm1::droppedLocalPaths(const QMimeData *data)
{
    std::vector<std::string> paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
    }
    return paths;
}

void TForm1::takeDroppedPaths(const std::vector<std::string> &paths)
{
    const DroppedPaths sorted = sortDroppedPaths(paths);
    if (!sorted.inputFile.empty())
        RzButtonEdit1->setText(fromUtf8(sorted.inputFile));
    if (!sorted.outputFolder.empty())
        RzButtonEdit2->setText(fromUtf8(sorted.outputFolder));
}

// The status line, its link and the progress bar share the place under OK.
// The line gets the longest form of its text that fits there.
void TForm1::layoutStatus()
{
    const QRect area(kStatusMargin, kStatusTop, qMax(0, width() - 2 * kStatusMargin),
                     qMax(kStatusHeight, height() - kStatusTop - kStatusMargin));
    progressBar->setGeometry(area.left(), area.top(), area.width(),
                             progressBar->sizeHint().height());

    const int linkHeight = detailsLink->sizeHint().height();
    const auto fitInto = [&](int height) {
        return fitStatusText(statusText, statusPaths, [&](const std::string &text) {
            statusLabel->setText(fromUtf8(text));
            return statusLabel->heightForWidth(area.width()) <= height;
        });
    };
    bool linked = statusHasWarnings;
    std::string shown = fitInto(area.height() - (linked ? linkHeight : 0));
    if (!linked && shown != statusText) {
        linked = true;
        shown = fitInto(area.height() - linkHeight);
    }
    statusLabel->setText(fromUtf8(shown));
    const int textHeight = qMin(statusLabel->heightForWidth(area.width()),
                                area.height() - (linked ? linkHeight : 0));
    statusLabel->setGeometry(area.left(), area.top(), area.width(),
                             linked ? textHeight : area.height());
    detailsLink->setGeometry(area.left(), area.top() + textHeight, area.width(), linkHeight);
    detailsLink->setVisible(linked && !isConverting());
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
    if (isConverting())
        return;
    const std::string input = RzButtonEdit1->text().toStdString();
    const std::string output = RzButtonEdit2->text().toStdString();
    const std::string refusal = emptyFieldMessage(input, output);
    if (!refusal.empty()) {
        details.clear();
        setStatus(refusal, {}, false);
        return;
    }

    // Disabled, OK would hand the focus on to the input field, which would
    // select its text; the window keeps it instead, and Esc works there.
    okHadFocus = Button1->hasFocus();
    if (okHadFocus)
        setFocus(Qt::OtherFocusReason);
    Button1->setEnabled(false);
    statusLabel->hide();
    detailsLink->hide();
    progressBar->show();
    // A busy bar until the run has counted its games.
    progressBar->setRange(0, 0);
    progressBar->setValue(0);
    stopShortcut->setEnabled(true);
    setCursor(Qt::BusyCursor);
    runInput = input;
    runOutput = output;
    runController->start(conversionRequest(input, output, StartupDir));
}

void TForm1::stopConversion()
{
    if (!isConverting())
        return;
    runController->stop();
}

void TForm1::showProgress(std::uint64_t done, std::uint64_t total)
{
    if (!isConverting())
        return;
    progressBar->setRange(0, clampedToInt(total));
    progressBar->setValue(clampedToInt(done));
}

void TForm1::conversionFinished(const tarn2lumora::ConversionResult &result)
{
    // The run's thread ends right after handing the result over.
    runController->wait();
    unsetCursor();
    stopShortcut->setEnabled(false);
    progressBar->hide();
    statusLabel->show();
    Button1->setEnabled(true);
    if (okHadFocus)
        Button1->setFocus();

    const std::string summary = conversionSummary(result, runOutput);
    details = detailsText(result, summary);
    setStatus(summary, {runInput, runOutput, StartupDir}, result.warning_count != 0);
}

void TForm1::setStatus(const std::string &text, const std::vector<std::string> &paths,
                       bool hasWarnings)
{
    statusText = text;
    statusPaths = paths;
    statusHasWarnings = hasWarnings;
    layoutStatus();
}

void TForm1::showDetails()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("detailsDialog"));
    dialog.setWindowTitle(QStringLiteral("Details"));
    auto *text = new QPlainTextEdit(fromUtf8(details.empty() ? statusText : details), &dialog);
    text->setObjectName(QStringLiteral("detailsText"));
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.resize(560, 320);
    dialog.exec();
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
    // Names the desktop entry, whose icon the desktop then shows for the
    // window (Wayland has no other way to tell).
    setDesktopFileName(QStringLiteral("tarn2lumora-gui"));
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
