/*
 * Shows a run's result text in a modal dialog and saves that text to a file. Execute builds a form
 * that lives only for the call, turns the text's line ends into line feeds and shows it. Save asks
 * for a path in a save dialog and remembers the file name between saves in the same form.
 * FileBytes writes lines ended by line feeds in the ANSI code page, or in UTF-8 with a byte order
 * mark when that fails.
 */
#include "shell/ViewerForm.h"

#include "foundation/ShellUtils.h"
#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoDxLayoutUtils.h"
#include "foundation/Visuals.h"
#include "platform/app/ActionGuard.h"
#include "platform/codepage/Codepage.h"
#include "platform/ui/DialogPresenter.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

constexpr int CMemoWidth = 600;
constexpr int CMemoHeight = 400;

}  // namespace

TViewerForm::TViewerForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("ViewerForm"));
    CreateDesign();
}

void TViewerForm::CreateDesign()
{
    auto *root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QString::fromUtf8("Resultat av körning"), this));
    LogMemo = new QPlainTextEdit(this);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMemo->setMinimumSize(CMemoWidth, CMemoHeight);
    root->addWidget(LogMemo, 1);

    SaveAction = new QAction(QStringLiteral("&Spara"), this);
    SaveAction->setObjectName(QStringLiteral("SaveAction"));
    CloseAction = new QAction(QString::fromUtf8("Stän&g"), this);
    CloseAction->setObjectName(QStringLiteral("CloseAction"));
    vimo::onTriggered(SaveAction, [this] { SaveActionExecute(); });
    vimo::closeOnTriggered(CloseAction, this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    SaveButton = CreateActionButton(SaveAction, this);
    CloseButton = CreateActionButton(CloseAction, this);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CloseButton);
    root->addLayout(buttons);

    FileSaveDialog = new QFileDialog(this);
    FileSaveDialog->setObjectName(QStringLiteral("FileSaveDialog"));
    FileSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    if (VisualsDataModule)
        VisualsDataModule->SkinLookAndFeel.Apply(this);
}

void TViewerForm::Execute(const QString &ACaption, const QString &AContent)
{
    TViewerForm form;
    form.setWindowTitle(ACaption);
    // The tool's own texts end their lines with a lone carriage return.
    QString shown = AContent;
    // The pairs must go first: replacing lone carriage returns first would turn "a\r\nb" into
    // "a\n\nb", an empty line between every pair.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    form.LogMemo->setPlainText(shown);
    vimo::execForm(form);
}

void TViewerForm::SaveActionExecute()
{
    // The defaults apply only on the first save; later saves offer the file chosen last.
    if (FFileName.isEmpty())
        FFileName = QStringLiteral("logfil.txt");
    if (FInitialDir.isEmpty())
        FInitialDir = TShellUtilObj::GetDeskTopPath();
    FileSaveDialog->setDirectory(FInitialDir);
    FileSaveDialog->selectFile(FFileName);
    if (vimo::execForm(*FileSaveDialog) != QDialog::Accepted)
        return;
    // An empty list gives an empty string here, and the save ends without a message.
    const QString chosen = FileSaveDialog->selectedFiles().value(0);
    if (chosen.isEmpty())
        return;
    FFileName = chosen;
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    QSaveFile file(chosen);
    if (!file.open(QIODevice::WriteOnly) || file.write(FileBytes(LogMemo->toPlainText())) < 0
        || !file.commit())
        RaiseInfoInstr(QStringLiteral("Kunde inte spara"),
                       QString::fromUtf8("Filen %1 kunde inte skrivas: %2")
                           .arg(QDir::toNativeSeparators(chosen), file.errorString()));
}

QByteArray TViewerForm::FileBytes(const QString &AText)
{
    // A line ends at a carriage return, a line feed or both, as the tool's own texts write them.
    QStringList lines = AText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A text ending with a line break splits into a last empty piece: "a\nb\n" gives ["a","b",""].
    // Dropping it keeps the loop from adding an extra blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    try {
        return vimo::unicodeToAnsi(text);
    } catch (const vimo::CodepageError &) {
        // Text the ANSI code page cannot hold is written as UTF-8, marked by its byte order mark.
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }
}
