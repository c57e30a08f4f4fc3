// The games list of the database: a filter box, the games the filter shows
// with a check box each (a table that asks the chooser for the rows it
// draws, never a widget a row), the cheat file of the selected game beside
// it, read-only, and All, None, the count and Close under them. What the
// user does goes to the GameChooser (ui/gamechooser.h), which decides; the
// dialog draws what it says. Modal; the choice stays in the chooser.
#ifndef TARN2LUMORA_UI_QT_GAMESDIALOG_H_
#define TARN2LUMORA_UI_QT_GAMESDIALOG_H_

#include <QAbstractTableModel>
#include <QDialog>

#include <cstddef>
#include <optional>
#include <utility>

#include "gamechooser.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// The rows of a GameChooser, as they are shown: code, identifier, name and
// cheats; the first column holds the check box.
class GamesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Code, Identifier, Name, Cheats, ColumnCount };

    explicit GamesModel(GameChooser &chooser, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The chooser's filter, All and None, told to the views.
    void setFilter(const QString &text);
    void chooseAllShown();
    void chooseNoneShown();

signals:
    // A check box, All or None changed the games chosen.
    void chosenChanged();

private:
    const GameChooser::Row &row(int shown) const;

    GameChooser &chooser;
    // The row asked for last: a view asks for each of its cells and roles
    // in turn.
    mutable std::optional<std::pair<int, GameChooser::Row>> lastRow;
};

class GamesDialog : public QDialog
{
    Q_OBJECT

public:
    GamesDialog(GameChooser &chooser, QWidget *parent = nullptr);

    // Owned by the dialog (children). The object names equal the member
    // names.
    QLineEdit *filterEdit;
    QTableView *gamesView;
    QPlainTextEdit *previewText;
    QPushButton *allButton;
    QPushButton *noneButton;
    QLabel *countLabel;
    QPushButton *closeButton;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPreview(const QModelIndex &current);

    GameChooser &chooser;
    GamesModel *model;
    QLabel *filterLabel;
};

#endif  // TARN2LUMORA_UI_QT_GAMESDIALOG_H_
