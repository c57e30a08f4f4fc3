// The folder chooser of the output folder field: a modal tree of the file
// system's folders, titled "Browse for Folder", under a line that says what
// to choose, with OK and Cancel.
#ifndef TARN2LUMORA_UI_QT_SELECTFOLDERDIALOG_H_
#define TARN2LUMORA_UI_QT_SELECTFOLDERDIALOG_H_

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QFileSystemModel;
class QTreeView;

// Lists folders only, hidden ones included, and never files, each name whole
// (the tree scrolls sideways for a long one); offers no way to create,
// rename or delete a folder. Each exec() opens on the start folder when it
// exists, else on the folder last confirmed (none at first); cancelling
// leaves that choice in place.
class SelectFolderDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SelectFolderDialog(QWidget *parent = nullptr);

    // The full path of the folder last confirmed, with the platform's
    // separators; empty before the first confirmation. The path of a root
    // folder ends in a separator ("/", "C:\"), no other path does.
    QString SelectedPathName() const;

    // The folder the next exec() opens on: the output field's text, say.
    void setStartFolder(const QString &folder);
    // What the line above the tree asks.
    void setPrompt(const QString &prompt);

    int exec() override;
    void accept() override;

private slots:
    void updateOkButton();

private:
    QFileSystemModel *model;
    QTreeView *tree;
    QDialogButtonBox *buttonBox;
    QLabel *prompt;
    QString selectedPathName;
    QString startFolder;
};

#endif  // TARN2LUMORA_UI_QT_SELECTFOLDERDIALOG_H_
