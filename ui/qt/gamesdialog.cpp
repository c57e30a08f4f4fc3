/*
 * Backs the games dialog: GamesModel presents the GameChooser's shown rows to a QTableView as four
 * columns, with a check box in the code column, and GamesDialog places the filter, list, preview
 * and buttons around it. Each user action goes to the chooser through the model: the filter resets
 * the model, a tick goes through setData, and All and None go through the model's slots. Every
 * change to the choice emits chosenChanged, which redraws the count label. The model caches the
 * last row it read and drops that cache whenever the chooser changes, so a view asking for several
 * cells of one row reads it from the chooser once.
 */
#include "ui/qt/gamesdialog.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <string>
#include <utility>

#include "ui/formpresenter.h"

namespace {

// The chooser's texts are UTF-8; QString::fromStdString decodes them as such.
QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// FormRect and QRect both take left, top, width and height, in that order.
QRect toQRect(const FormRect &rect)
{
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

}  // namespace

GamesModel::GamesModel(GameChooser &gameChooser, QObject *parent)
    : QAbstractTableModel(parent), chooser(gameChooser)
{
}

int GamesModel::rowCount(const QModelIndex &parent) const
{
    // A view holds rows by int: a list of more games than that shows the
    // first ones.
    return parent.isValid() ? 0 : FormPresenter::clampedToInt(chooser.shownCount());
}

int GamesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Gives the cached row when `shown` matches the last one asked for, and otherwise fetches it and
// replaces the cache. The returned reference lasts only until the next call for another row or a
// reset of lastRow.
const GameChooser::Row &GamesModel::row(int shown) const
{
    if (!lastRow || lastRow->first != shown)
        lastRow.emplace(shown, chooser.shownRow(static_cast<std::size_t>(shown)));
    return lastRow->second;
}

QVariant GamesModel::data(const QModelIndex &index, int role) const
{
    // Rows at or beyond rowCount give an empty value and never reach the chooser.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    // The check state exists only in the code column and comes from the row's chosen flag.
    if (role == Qt::CheckStateRole && index.column() == Code)
        return row(index.row()).chosen ? Qt::Checked : Qt::Unchecked;
    // Cheat counts are right-aligned so their digits line up.
    if (role == Qt::TextAlignmentRole && index.column() == Cheats)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    const GameChooser::Row &game = row(index.row());
    switch (index.column()) {
    case Code:
        return fromUtf8(game.code);
    case Identifier:
        return fromUtf8(game.id);
    case Name:
        return fromUtf8(game.name);
    case Cheats:
        return QString::number(game.cheats);
    default:
        return QVariant();
    }
}

QVariant GamesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Code:
        return QString::fromUtf8(FormDesign::kGamesCodeHeading);
    case Identifier:
        return QString::fromUtf8(FormDesign::kGamesIdHeading);
    case Name:
        return QString::fromUtf8(FormDesign::kGamesNameHeading);
    case Cheats:
        return QString::fromUtf8(FormDesign::kGamesCheatsHeading);
    default:
        return QVariant();
    }
}

Qt::ItemFlags GamesModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == Code)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool GamesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the code column's check state is editable; anything else returns false and the view
    // keeps what it showed.
    if (!index.isValid() || index.column() != Code || role != Qt::CheckStateRole
        || index.row() >= rowCount())
        return false;
    chooser.setChosen(static_cast<std::size_t>(index.row()),
                      value.value<Qt::CheckState>() == Qt::Checked);
    // The cached row still holds the old chosen flag; dropping it makes the next data() read the
    // new one.
    lastRow.reset();
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit chosenChanged();
    return true;
}

void GamesModel::setFilter(const QString &text)
{
    // The filter changes which rows are shown and how many at once, so views must drop every index
    // they hold; the cache is dropped inside the reset so no stale row can be read between.
    beginResetModel();
    chooser.setFilter(text.toStdString());
    lastRow.reset();
    endResetModel();
}

void GamesModel::chooseAllShown()
{
    chooser.chooseAllShown();
    lastRow.reset();
    // Notifies the whole code column only when there are rows: with none, index(rowCount() - 1,
    // Code) would be index(-1, 0), which is not a valid index.
    if (rowCount() != 0)
        emit dataChanged(index(0, Code), index(rowCount() - 1, Code), {Qt::CheckStateRole});
    emit chosenChanged();
}

void GamesModel::chooseNoneShown()
{
    chooser.chooseNoneShown();
    lastRow.reset();
    if (rowCount() != 0)
        emit dataChanged(index(0, Code), index(rowCount() - 1, Code), {Qt::CheckStateRole});
    emit chosenChanged();
}

GamesDialog::GamesDialog(GameChooser &gameChooser, QWidget *parent)
    : QDialog(parent), chooser(gameChooser)
{
    setObjectName(QStringLiteral("gamesDialog"));
    setWindowTitle(QString::fromUtf8(FormDesign::kGamesDialogCaption));
    // The model is created first because the view, the count and the connections below all use it.
    model = new GamesModel(chooser, this);

    filterLabel = new QLabel(QString::fromUtf8(FormDesign::kGamesFilterLabel), this);
    filterLabel->setObjectName(QStringLiteral("filterLabel"));
    // The field starts with the filter the chooser already holds, so the shown rows and the field
    // agree.
    filterEdit = new QLineEdit(fromUtf8(chooser.filter()), this);
    filterEdit->setObjectName(QStringLiteral("filterEdit"));
    filterEdit->setPlaceholderText(QString::fromUtf8(FormDesign::kGamesFilterPlaceholder));
    filterEdit->setClearButtonEnabled(true);
    filterLabel->setBuddy(filterEdit);

    gamesView = new QTableView(this);
    gamesView->setObjectName(QStringLiteral("gamesView"));
    gamesView->setModel(model);
    gamesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    gamesView->setSelectionMode(QAbstractItemView::SingleSelection);
    gamesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gamesView->setWordWrap(false);
    gamesView->setShowGrid(false);
    gamesView->setTabKeyNavigation(false);
    // Rows of one height, and no column sized to its contents: the view
    // then asks only for the rows it draws, however many games there are.
    QHeaderView *rows = gamesView->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Every row gets one fixed height: the font's line height plus 6 pixels.
    rows->setDefaultSectionSize(gamesView->fontMetrics().height() + 6);
    QHeaderView *columns = gamesView->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setSectionResizeMode(GamesModel::Name, QHeaderView::Stretch);
    // Each fixed column as wide as its heading or its widest text, the
    // code's with its check box; the name takes the rest.
    const QFontMetrics cells = gamesView->fontMetrics();
    const QFontMetrics headings = columns->fontMetrics();
    // Sets the width to the larger of the sample text plus `extra` and the heading plus 16. For
    // example, if "00000000" measures 56 px and the heading 40 px, the identifier column gets
    // max(72, 56) = 72 px.
    const auto fit = [&](int column, const QString &widest, int extra) {
        const QString heading = model->headerData(column, Qt::Horizontal).toString();
        gamesView->setColumnWidth(column, std::max(cells.horizontalAdvance(widest) + extra,
                                                   headings.horizontalAdvance(heading) + 16));
    };
    // The code column also needs room for its check box indicator, hence the style's indicator
    // width plus 20.
    fit(GamesModel::Code, QStringLiteral("WWWW"),
        gamesView->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 20);
    fit(GamesModel::Identifier, QStringLiteral("00000000"), 16);
    fit(GamesModel::Cheats, QStringLiteral("00000"), 16);

    previewText = new QPlainTextEdit(this);
    previewText->setObjectName(QStringLiteral("previewText"));
    previewText->setReadOnly(true);
    previewText->setLineWrapMode(QPlainTextEdit::NoWrap);
    previewText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    allButton = new QPushButton(QString::fromUtf8(FormDesign::kAllCaption), this);
    allButton->setObjectName(QStringLiteral("allButton"));
    allButton->setAutoDefault(false);
    noneButton = new QPushButton(QString::fromUtf8(FormDesign::kNoneCaption), this);
    noneButton->setObjectName(QStringLiteral("noneButton"));
    noneButton->setAutoDefault(false);
    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    closeButton = new QPushButton(QString::fromUtf8(FormDesign::kGamesCloseCaption), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Close is the only default button, and All and None are not auto-default, so Enter in the
    // filter closes the dialog instead of changing the choice.
    closeButton->setDefault(true);

    setTabOrder(filterEdit, gamesView);
    setTabOrder(gamesView, previewText);
    setTabOrder(previewText, allButton);
    setTabOrder(allButton, noneButton);
    setTabOrder(noneButton, closeButton);

    const auto showCount = [this] { countLabel->setText(fromUtf8(chooser.countText())); };
    showCount();
    connect(model, &GamesModel::chosenChanged, this, showCount);
    // After a filter change the current row may stand for another game, so the preview is cleared
    // rather than left showing the old one.
    connect(filterEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        model->setFilter(text);
        previewText->clear();
    });
    // Moving the current row, by keyboard or click, shows that game's cheat file.
    connect(gamesView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { showPreview(current); });
    connect(allButton, &QPushButton::clicked, model, &GamesModel::chooseAllShown);
    connect(noneButton, &QPushButton::clicked, model, &GamesModel::chooseNoneShown);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    resize(FormDesign::kGamesDialogClient.width, FormDesign::kGamesDialogClient.height);
    // Focus starts in the filter so that typing narrows the list at once.
    filterEdit->setFocus();
}

void GamesDialog::showPreview(const QModelIndex &current)
{
    // With no current row, or one beyond the shown rows, the preview is emptied.
    if (!current.isValid() || current.row() >= model->rowCount()) {
        previewText->clear();
        return;
    }
    previewText->setPlainText(fromUtf8(chooser.preview(static_cast<std::size_t>(current.row()))));
}

// Children get their geometry only here, each from gamesDialogLayout for the new client size; the
// base handler runs first.
void GamesDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const GamesDialogLayout layout = gamesDialogLayout({width(), height()});
    filterLabel->setGeometry(toQRect(layout.filterLabel));
    filterEdit->setGeometry(toQRect(layout.filter));
    gamesView->setGeometry(toQRect(layout.list));
    previewText->setGeometry(toQRect(layout.preview));
    allButton->setGeometry(toQRect(layout.all));
    noneButton->setGeometry(toQRect(layout.none));
    countLabel->setGeometry(toQRect(layout.count));
    closeButton->setGeometry(toQRect(layout.close));
}
