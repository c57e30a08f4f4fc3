/*
 * Implements the main window with Qt widgets as a thin view. It builds the controls at their
 * designed geometry and forwards clicks, drops, key presses and field edits to a FormPresenter,
 * which sends back a FormState through showState. The presenter calls back into the window for
 * metrics, text widths, modal dialogs, settings kept in QSettings, and post() to queue work on the
 * event loop. The presenter is created last in the constructor and destroyed first in the
 * destructor. Application wraps QApplication so that exceptions escaping event handlers or window
 * creation end in a message box.
 */
#include "Unit1.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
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
#include <QSettings>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

#include "formlogic.h"
#include "gamesdialog.h"
#include "selectfolderdialog.h"
#include "tarn2lumora/platform.h"

namespace {

// The window's icon, from data/ by way of the resource file.
constexpr char kIconPath[] = ":/icons/tarn2lumora.svg";

// The glyph of the field buttons: three dots side by side near the bottom,
// drawn in the text colour, at 16 and 32 pixels.
QIcon createEllipsisIcon(const QColor &color)
{
    // All sizes are steps of size/8. At 16 pixels, dot = 2 and gap = 3, so the three dots span 12
    // starting at 2, with top = 16 - 4 - 2 = 10. At 32 pixels the dots are 4 wide with gaps of 6,
    // start at 4, and have top 20.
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
    // The engine's strings are UTF-8, and QString::fromStdString reads them as such.
    return QString::fromStdString(text);
}

QRect toQRect(const FormRect &rect)
{
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

FormSize toFormSize(const QSize &size)
{
    return {size.width(), size.height()};
}

}  // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(FormDesign::kCaption));
    setWindowIcon(QIcon(QString::fromLatin1(kIconPath)));
    // Drops on the window's own area reach dragEnterEvent and dropEvent; drops on the two fields
    // are taken in eventFilter.
    setAcceptDrops(true);

    Button1 = new QPushButton(QString::fromUtf8(FormDesign::kButton1Caption), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(toQRect(FormDesign::kButton1Rect));
    // Enter on the focused OK presses it (handled in eventFilter); Enter in
    // a field must not, so OK is neither default nor auto-default.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    Button1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    RzButtonEdit1 = createButtonEdit(QStringLiteral("RzButtonEdit1"),
                                     &TForm1::RzButtonEdit1ButtonClick);
    RzButtonEdit1->setGeometry(toQRect(FormDesign::kRzButtonEdit1Rect));

    RzButtonEdit2 = createButtonEdit(QStringLiteral("RzButtonEdit2"),
                                     &TForm1::RzButtonEdit2ButtonClick);
    RzButtonEdit2->setGeometry(toQRect(FormDesign::kRzButtonEdit2Rect));
    RzButtonEdit2->setText(QDir::toNativeSeparators(fromUtf8(defaultOutputFolder())));

    Label1 = new QLabel(QString::fromUtf8(FormDesign::kLabel1Caption), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QString::fromUtf8(FormDesign::kLabel2Caption), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Label positions depend on each label's sizeHint, which is the size of its caption in the
    // current font, so they are computed only once both labels hold their text.
    const FormPresenter::LabelRects labels = FormPresenter::labelRects(
        toFormSize(Label1->sizeHint()), toFormSize(Label2->sizeHint()));
    Label1->setGeometry(toQRect(labels.label1));
    Label2->setGeometry(toQRect(labels.label2));

    replaceCheck = new QCheckBox(QString::fromUtf8(FormDesign::kReplaceCaption), this);
    replaceCheck->setObjectName(QStringLiteral("replaceCheck"));
    replaceCheck->setGeometry(toQRect(FormDesign::kReplaceCheckRect));

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // Neither the file nor its folder has to exist.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    // "*.*" means every file, with or without a dot, as on Windows.
    OpenDialog1->setNameFilters({QStringLiteral("*.dat (*.dat)"), QStringLiteral("*.* (*)")});
    // The filters read as the form's: "*.dat", not "*.dat (*.dat)".
    OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);
    // Remembered so that the file dialog reopens on the filter last chosen, starting with "*.dat".
    lastNameFilter = OpenDialog1->nameFilters().constFirst();

    RzSelectFolderDialog1 = new SelectFolderDialog(this);
    RzSelectFolderDialog1->setObjectName(QStringLiteral("RzSelectFolderDialog1"));

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The presenter breaks the text into lines that fit: at spaces and a
    // path's separators, never inside a name.
    statusLabel->setWordWrap(false);
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel->setFocusPolicy(Qt::NoFocus);

    // The caption sits in an anchor so that linkActivated fires; the handler ignores the href.
    detailsLink = new QLabel(QStringLiteral("<a href=\"details\">%1</a>")
                                 .arg(QString::fromUtf8(FormDesign::kDetailsCaption)),
                             this);
    detailsLink->setObjectName(QStringLiteral("detailsLink"));
    detailsLink->setTextFormat(Qt::RichText);
    detailsLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    detailsLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse
                                         | Qt::LinksAccessibleByKeyboard);
    detailsLink->hide();
    // A link focused by Tab takes Enter, as a button would.
    detailsLink->installEventFilter(this);
    // This lambda and the later ones read presenter only when they fire, which happens after the
    // constructor has created it at its end.
    connect(detailsLink, &QLabel::linkActivated, this, [this] { presenter->detailsClicked(); });

    openFolderButton = new QPushButton(QString::fromUtf8(FormDesign::kOpenFolderCaption), this);
    openFolderButton->setObjectName(QStringLiteral("openFolderButton"));
    openFolderButton->setAutoDefault(false);
    openFolderButton->hide();
    connect(openFolderButton, &QPushButton::clicked, this, [this] { presenter->openFolderClicked(); });

    packButton = new QPushButton(QString::fromUtf8(FormDesign::kPackCaption), this);
    packButton->setObjectName(QStringLiteral("packButton"));
    packButton->setAutoDefault(false);
    connect(packButton, &QPushButton::clicked, this, [this] { presenter->packClicked(); });
    packFolderDialog = new SelectFolderDialog(this);
    packFolderDialog->setObjectName(QStringLiteral("packFolderDialog"));
    packFolderDialog->setPrompt(QString::fromUtf8(FormDesign::kPackFolderPrompt));

    gamesButton = new QPushButton(QString::fromUtf8(FormDesign::kGamesCaption), this);
    gamesButton->setObjectName(QStringLiteral("gamesButton"));
    gamesButton->setAutoDefault(false);
    connect(gamesButton, &QPushButton::clicked, this, [this] { presenter->gamesClicked(); });

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setToolTip(QString::fromUtf8(FormDesign::kStopHint));
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->hide();

    // Escape stops a run. The shortcut is enabled only while showState reports one running.
    stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stopShortcut->setObjectName(QStringLiteral("stopShortcut"));
    stopShortcut->setEnabled(false);
    connect(stopShortcut, &QShortcut::activated, this, [this] { presenter->stopClicked(); });

    setTabOrder(Button1, RzButtonEdit1);
    setTabOrder(RzButtonEdit1, RzButtonEdit2);
    setTabOrder(RzButtonEdit2, replaceCheck);
    setTabOrder(replaceCheck, gamesButton);
    setTabOrder(gamesButton, openFolderButton);
    setTabOrder(openFolderButton, packButton);
    setTabOrder(packButton, detailsLink);
    Button1->setFocus();

    // The window starts at the designed place and outer size. fitFrameToDesignedSize takes the
    // frame off once the frame is known.
    move(kDesignedPosition);
    resize(kDesignedOuterSize);

    StartupDir = tarn2lumora::StartupDirectory();
    RzLauncher2 = tarn2lumora::MakeSystemLauncher();
    FormView &view = *this;
    // Created after every widget the view methods touch, so anything the presenter calls back on
    // this view finds them in place.
    presenter = std::make_unique<FormPresenter>(view, *RzLauncher2, StartupDir,
                                                FormPresenter::DetailsPlacement::UnderStatusText);
    // Connected only after the presenter exists, so the setText on the output field earlier in the
    // constructor does not reach it.
    for (QLineEdit *field : {RzButtonEdit1, RzButtonEdit2})
        connect(field, &QLineEdit::textChanged, this, [this] { presenter->fieldChanged(); });
}

TForm1::~TForm1()
{
    // Stops and waits for a run before any member it uses goes.
    presenter.reset();
}

void TForm1::takeArguments(const QStringList &arguments)
{
    std::vector<std::string> words;
    // Index 0, the program's path, is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        words.push_back(arguments.at(i).toStdString());
    const WindowCommandLine line = parseWindowCommandLine(words);
    // Only an Open action with a database path does anything; other actions and an empty path
    // leave the window as it is.
    if (line.action == WindowCommandLine::Action::Open && !line.database.empty())
        openDatabase(QDir::toNativeSeparators(fromUtf8(line.database)).toStdString());
}

void TForm1::openDatabase(const std::string &path)
{
    presenter->databaseGiven(path);
}

bool TForm1::isConverting() const
{
    return presenter->isConverting();
}

QLineEdit *TForm1::createButtonEdit(const QString &name, void (TForm1::*buttonClick)())
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    // The dots take the palette's text colour at creation time.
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
            // Without a local file among the URLs, the break leads to QWidget::eventFilter's
            // result, and the field handles the drag as text.
            if (droppedLocalPaths(drag->mimeData()).empty())
                break;
            drag->acceptProposedAction();
            // Returning true keeps the QLineEdit from also handling the event.
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const std::vector<std::string> paths = droppedLocalPaths(drop->mimeData());
            if (paths.empty())
                break;
            presenter->pathsDropped(paths);
            drop->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The mask leaves out Qt::KeypadModifier, so the keypad's Enter, which carries it, still
        // counts as unmodified. Shift+Enter and Ctrl+Enter do not match.
        const Qt::KeyboardModifiers held = key->modifiers()
            & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (watched == Button1 && held == Qt::NoModifier
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // click() emits clicked, so Enter takes the same path as the mouse, through
            // Button1Click.
            Button1->click();
            return true;
        }
        if (watched == detailsLink && held == Qt::NoModifier
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            presenter->detailsClicked();
            return true;
        }
        // F4 in a field opens the same dialog as the field's "..." button.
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
    // The focus is drawn on OK from the start, where Enter and the space
    // bar press it, not only once the keyboard has moved it.
    setAttribute(Qt::WA_KeyboardFocusChange);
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
    // The presenter recomputes the geometry for the new size and applies it through showState.
    presenter->layout();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The presenter hears of the close before the base handler accepts the event.
    presenter->closing();
    QWidget::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    // An event that is not accepted shows no drop indicator, so only drags carrying local files
    // are offered a drop.
    if (!droppedLocalPaths(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const std::vector<std::string> paths = droppedLocalPaths(event->mimeData());
    if (paths.empty())
        return;
    presenter->pathsDropped(paths);
    event->acceptProposedAction();
}

std::vector<std::string> TForm1::droppedLocalPaths(const QMimeData *data)
{
    std::vector<std::string> paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        // Non-local URLs are skipped, so a drop of only web links yields an empty list and is
        // refused.
        if (url.isLocalFile())
            paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
    }
    return paths;
}

void TForm1::fitFrameToDesignedSize()
{
    // A minimized, maximized or full-screen window keeps its size, and the fit waits for the next
    // show or move in a normal state.
    if (!isVisible() || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    // The frame is outer size minus client size. For example, a 1-pixel border and a 28-pixel
    // title bar give 2 by 30.
    const QSize frame = frameGeometry().size() - size();
    // An unchanged frame returns here, so the move() below, which triggers moveEvent again, does
    // not refit in a loop.
    if (frame == fittedFrameSize)
        return;
    fittedFrameSize = frame;
    // Resizing the client to the designed outer size minus the frame makes the outer window match
    // kDesignedOuterSize.
    resize(kDesignedOuterSize - frame);
    move(kDesignedPosition);
}

void TForm1::Button1Click()
{
    presenter->okClicked();
}

FormFields TForm1::fields() const
{
    return {RzButtonEdit1->text().toStdString(), RzButtonEdit2->text().toStdString(),
            replaceCheck->isChecked()};
}

void TForm1::setFields(const FormFields &fields)
{
    // A field keeps its text, and where its cursor stands, when that does
    // not change.
    const QString input = fromUtf8(fields.inputFile), output = fromUtf8(fields.outputFolder);
    if (RzButtonEdit1->text() != input)
        RzButtonEdit1->setText(input);
    if (RzButtonEdit2->text() != output)
        RzButtonEdit2->setText(output);
}

void TForm1::showState(const FormState &state)
{
    Button1->setText(fromUtf8(state.okCaption));
    stopShortcut->setEnabled(state.running);
    if (state.running)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();

    // A total of 0 makes the bar busy.
    progressBar->setRange(0, state.progressTotal);
    // The value is taken against the range just set, so the range comes first.
    progressBar->setValue(state.progressDone);
    // Not "%v of %m": the presenter's words, and no '%' in a count read as
    // a placeholder.
    progressBar->setFormat(
        fromUtf8(state.progressText).replace(QLatin1Char('%'), QStringLiteral("%%")));
    progressBar->setGeometry(toQRect(state.progressBar));
    progressBar->setVisible(state.progressVisible);

    // The details link holds the whole text.
    QStringList lines;
    for (const std::string &line : state.statusLines)
        lines.append(fromUtf8(line));
    statusLabel->setText(lines.join(QLatin1Char('\n')));
    statusLabel->setGeometry(toQRect(state.status));
    detailsLink->setGeometry(toQRect(state.details));
    detailsLink->setVisible(state.detailsVisible);

    RzButtonEdit1->setGeometry(toQRect(state.inputField));
    RzButtonEdit2->setGeometry(toQRect(state.outputField));
    replaceCheck->setGeometry(toQRect(state.replaceCheck));
    openFolderButton->setGeometry(toQRect(state.openFolder));
    openFolderButton->setVisible(state.openFolderVisible);
    packButton->setGeometry(toQRect(state.pack));
    packButton->setEnabled(state.packEnabled);
    gamesButton->setGeometry(toQRect(state.games));
    gamesButton->setEnabled(state.gamesEnabled);
    if (Button1->isEnabled() != state.okEnabled) {
        // OK's focus waits on the window meanwhile, not on a field whose
        // text it would select, and comes back with OK.
        // (focusWidget() is where the focus goes when a dialog has just
        // closed and the window is not active again yet.)
        if (!state.okEnabled && focusWidget() == Button1)
            setFocus();
        Button1->setEnabled(state.okEnabled);
        if (state.okEnabled && focusWidget() == this)
            Button1->setFocus();
    }
}

FormMetrics TForm1::metrics() const
{
    // The frame is known once the window is shown; before, the window's
    // size stands for the client's.
    const QSize frame = fittedFrameSize.isValid() ? fittedFrameSize : QSize(0, 0);
    // The second size is the client area that the designed outer size leaves, or the whole
    // designed size while no frame is known.
    return {toFormSize(size()), toFormSize(kDesignedOuterSize - frame),
            progressBar->sizeHint().height(),
            detailsLink->sizeHint().height(), statusLabel->fontMetrics().lineSpacing(), true};
}

int TForm1::statusTextWidth(const std::string &text) const
{
    // Measured in statusLabel's own font, so the presenter's line breaks fit what the label draws.
    return statusLabel->fontMetrics().horizontalAdvance(fromUtf8(text));
}

void TForm1::showGamesDialog(GameChooser &chooser)
{
    // Modal, and the chooser is passed by reference, so the choices made in the dialog are in
    // chooser when exec() returns.
    GamesDialog dialog(chooser, this);
    dialog.exec();
}

void TForm1::showDetailsDialog(const DetailsText &details)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("detailsDialog"));
    dialog.setWindowTitle(QStringLiteral("Details"));
    // The dialog parents the text and the buttons and deletes them when it goes out of scope.
    auto *text = new QPlainTextEdit(fromUtf8(details.shown), &dialog);
    text->setObjectName(QStringLiteral("detailsText"));
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QPushButton *save = buttons->addButton(QString::fromUtf8(FormDesign::kSaveDetailsCaption),
                                           QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("saveDetailsButton"));
    // dialog and details are captured by reference. Both live until exec() returns, the only time
    // the button can be clicked.
    connect(save, &QPushButton::clicked, &dialog, [&dialog, &details] {
        const QString path = QFileDialog::getSaveFileName(
            &dialog, QString::fromUtf8(FormDesign::kSaveDetailsCaption),
            QStringLiteral("warnings.txt"), QStringLiteral("*.txt (*.txt);;*.* (*)"));
        if (path.isEmpty())
            return;
        // Saves details.whole, while the dialog shows details.shown; a non-empty string is the
        // error to report.
        const std::string error = FormPresenter::saveDetails(path.toStdString(), details.whole);
        if (!error.empty())
            QMessageBox::critical(&dialog, QStringLiteral("Details"), fromUtf8(error));
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.resize(560, 320);
    dialog.exec();
}

std::string TForm1::choosePackFolder(const std::string &start)
{
    packFolderDialog->setStartFolder(fromUtf8(start));
    // A cancelled dialog returns an empty string.
    if (packFolderDialog->exec() != QDialog::Accepted)
        return std::string();
    return packFolderDialog->SelectedPathName().toStdString();
}

std::string TForm1::choosePackDatabase(const std::string &suggested)
{
    QFileDialog dialog(this, QString::fromUtf8(FormDesign::kPackCaption), fromUtf8(suggested),
                       QStringLiteral("*.dat (*.dat);;*.* (*)"));
    dialog.setObjectName(QStringLiteral("packDatabaseDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Qt appends "dat" to a chosen name that has no suffix.
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    // The dialog asks before it replaces a file.
    dialog.selectFile(fromUtf8(suggested));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    // Only the first selected file is used, with native separators.
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst()).toStdString();
}

bool TForm1::askPackAnyway(const PackQuestion &question)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(FormDesign::kPackQuestionCaption),
                    fromUtf8(question.question), QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("packQuestion"));
    box.setInformativeText(fromUtf8(question.warnings));
    // The texts as they are: a path or a warning is never read as markup.
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    // No is both the default and the Escape answer, so only an explicit Yes returns true.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TForm1::openFolder(const std::string &folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(fromUtf8(folder)));
}

namespace {

// Where the window's settings are kept: ~/.config/tarn2lumora/
// tarn2lumora-gui.conf.
std::unique_ptr<QSettings> openSettings()
{
    // The organisation and application names select the settings file named above.
    return std::make_unique<QSettings>(QStringLiteral("tarn2lumora"),
                                       QStringLiteral("tarn2lumora-gui"));
}

}  // namespace

FormMemory TForm1::recall() const
{
    // A fresh QSettings each call; the one in remember writes its values when it is destroyed.
    const std::unique_ptr<QSettings> settings = openSettings();
    // A missing key reads as an empty string.
    return {settings->value(QStringLiteral("database")).toString().toStdString(),
            settings->value(QStringLiteral("outputFolder")).toString().toStdString()};
}

void TForm1::remember(const FormMemory &memory)
{
    const std::unique_ptr<QSettings> settings = openSettings();
    settings->setValue(QStringLiteral("database"), fromUtf8(memory.database));
    settings->setValue(QStringLiteral("outputFolder"), fromUtf8(memory.outputFolder));
}

void TForm1::post(std::function<void()> task)
{
    // Tasks still queued when the window goes are dropped with it.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void TForm1::RzButtonEdit1ButtonClick()
{
    OpenDialog1->selectNameFilter(lastNameFilter);
    // It opens at the folder of the path in the field when that folder
    // exists, with the field's file name; else at the file last chosen.
    const QFileInfo field(
        QDir::fromNativeSeparators(fromUtf8(pathOfField(RzButtonEdit1->text().toStdString()))));
    // A field naming a file in an existing folder opens there with that file selected. An empty
    // field or a missing folder falls back to the last file chosen, or the first time to the
    // dialog's own start.
    if (!field.filePath().isEmpty() && field.dir().exists()) {
        OpenDialog1->setDirectory(field.dir());
        OpenDialog1->selectFile(field.fileName());
    } else if (!lastChosenFile.isEmpty()) {
        OpenDialog1->selectFile(lastChosenFile);
    }
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialog1->selectedFiles();
    if (files.isEmpty())
        return;
    // The file and the filter are remembered only after an accepted choice.
    lastChosenFile = files.constFirst();
    lastNameFilter = OpenDialog1->selectedNameFilter();
    // setText emits textChanged, which reaches presenter->fieldChanged through the connection made
    // in the constructor.
    RzButtonEdit1->setText(QDir::toNativeSeparators(lastChosenFile));
}

void TForm1::RzButtonEdit2ButtonClick()
{
    RzSelectFolderDialog1->setStartFolder(RzButtonEdit2->text());
    if (RzSelectFolderDialog1->exec() != QDialog::Accepted)
        return;
    // The combined path goes to the presenter, not into the field.
    presenter->outputFolderChosen(
        outputFolderAfterChoice(RzButtonEdit2->text().toStdString(),
                                RzSelectFolderDialog1->SelectedPathName().toStdString()));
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
        // An exception thrown from any event handler ends in the message box, and the event counts
        // as not handled.
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        showException(e);
    }
    return false;
}

int Application::run(const std::function<std::unique_ptr<QWidget>()> &createWindow)
{
    try {
        // The window lives inside the try block, so it is destroyed when exec() returns or an
        // exception leaves. run returns 0 either way.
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
    // what() is read as text in the local 8-bit encoding.
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                          QString::fromLocal8Bit(e.what()));
}
