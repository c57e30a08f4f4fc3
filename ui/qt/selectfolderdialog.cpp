/*
 * A modal chooser that lists only folders, in a sorted tree of names, and returns the one the user
 * confirms. exec() places the tree on the start folder or the last confirmed one. accept() stores
 * that folder's path with the platform's separators and then closes. Cancelling leaves the stored
 * path unchanged. OK is enabled only while the tree has a current item: updateOkButton() runs on
 * every change of that item and once more before each showing.
 */
#include "selectfolderdialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "formdesign.h"

SelectFolderDialog::SelectFolderDialog(QWidget *parent)
    : QDialog(parent),
      model(new QFileSystemModel(this)),
      tree(new QTreeView(this)),
      buttonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(QString::fromUtf8(FormDesign::kFolderDialogCaption));
    setModal(true);

    // QDir::Files is not set, so files never appear; NoDotAndDotDot keeps "." and ".." out of each
    // folder.
    model->setFilter(QDir::AllDirs | QDir::Drives | QDir::Hidden | QDir::NoDotAndDotDot);
    model->setReadOnly(true);
    // An empty root lists the whole file system: "/" here, the drives on Windows.
    model->setRootPath(QString());

    tree->setObjectName(QStringLiteral("folderTree"));
    tree->setModel(model);
    tree->setHeaderHidden(true);
    // Only the names: size, type and date say nothing about a folder.
    for (int column = 1; column < model->columnCount(); ++column)
        tree->hideColumn(column);
    // The column takes its longest name, and the tree scrolls sideways.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);

    // Comes after setModel(), which gives the tree the selection model whose signal is connected
    // here.
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged,
            this, &SelectFolderDialog::updateOkButton);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &SelectFolderDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &SelectFolderDialog::reject);

    prompt = new QLabel(QString::fromUtf8(FormDesign::kFolderDialogPrompt), this);
    prompt->setObjectName(QStringLiteral("folderPrompt"));
    prompt->setBuddy(tree);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(tree);
    layout->addWidget(buttonBox);
    resize(420, 400);
    // No current item yet, so OK starts disabled.
    updateOkButton();
}

QString SelectFolderDialog::SelectedPathName() const
{
    return selectedPathName;
}

void SelectFolderDialog::setStartFolder(const QString &folder)
{
    startFolder = folder;
}

void SelectFolderDialog::setPrompt(const QString &text)
{
    prompt->setText(text);
}

int SelectFolderDialog::exec()
{
    QModelIndex last;
    // A start folder that is missing or is a file falls back to the last confirmed path. The model
    // takes '/' paths only.
    if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir())
        last = model->index(QDir::fromNativeSeparators(startFolder));
    if (!last.isValid() && !selectedPathName.isEmpty())
        last = model->index(QDir::fromNativeSeparators(selectedPathName));
    // An invalid index clears the current item, which leaves OK disabled.
    tree->setCurrentIndex(last);
    if (last.isValid())
        tree->scrollTo(last, QAbstractItemView::PositionAtCenter);
    else
        tree->expand(model->index(QDir::rootPath()));
    tree->setFocus();
    // Also covers a current item that did not change, since that emits no currentChanged.
    updateOkButton();
    return QDialog::exec();
}

void SelectFolderDialog::accept()
{
    const QModelIndex current = tree->currentIndex();
    // Without a current item the dialog stays open and keeps the earlier choice.
    if (!current.isValid())
        return;
    // filePath() gives "C:/Games"; the stored path is then "C:\Games".
    selectedPathName = QDir::toNativeSeparators(model->filePath(current));
    QDialog::accept();
}

void SelectFolderDialog::updateOkButton()
{
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(tree->currentIndex().isValid());
}
