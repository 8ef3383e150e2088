#pragma once

#include <QDialog>

class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

// "Sökväg för ...filer": a folder picked in the tree or typed in the field; a typed folder need
// not exist yet.
class TDirectorySelectionForm : public QDialog {
    Q_OBJECT
public:
    explicit TDirectorySelectionForm(QWidget *AParent = nullptr);

    // The chosen folder, or an empty text when the user cancels. APurpose completes the
    // caption; APath is where the field and the tree start. Owned by the application's main
    // window and centred on it.
    static QString Execute(const QString &APurpose, const QString &APath);

    void SetStart(const QString &APurpose, const QString &APath);
    QString ChosenPath() const;

    QTreeView *ShellTreeView = nullptr;
    QLineEdit *DirectoryEdit = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;

private:
    void CreateDesign();
    void ShellTreeViewClick();

    QWidget *LayoutControl = nullptr;
    QFileSystemModel *FFolders = nullptr;
};
