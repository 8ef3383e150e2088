#pragma once

#include <QDialog>

class QAction;
class QFileDialog;
class QPlainTextEdit;
class QPushButton;

// Shows a text, such as the spool of the last upgrade run, and saves it to a file.
class TViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TViewerForm(QWidget *AParent = nullptr);

    // Shows AContent under the window caption ACaption, modally and without owner.
    static void Execute(const QString &ACaption, const QString &AContent);

    // Asks for a file (the one chosen last time, else "logfil.txt" on the desktop) and writes
    // the text's lines to it; a cancel writes nothing. The viewer stays open.
    void SaveActionExecute();

    QPlainTextEdit *LogMemo = nullptr;
    QAction *SaveAction = nullptr;
    QAction *CloseAction = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *CloseButton = nullptr;
    QFileDialog *FileSaveDialog = nullptr;

    // The lines of AText as they go into the file: Windows-1252 when every character has a
    // place there, else UTF-8 with a byte-order mark, so that no character is lost.
    static QByteArray FileBytes(const QString &AText);

private:
    void CreateDesign();

    QString FFileName;
    QString FInitialDir;
};
