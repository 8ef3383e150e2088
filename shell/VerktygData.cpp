/*
 * Supplies the tool's customer numbers and its switch of the default login, plus the path helpers
 * that the local set-up uses to find the all-users settings files. GetLabNrs reconnects, then lets
 * the lab controller visit each lab and runs one query per lab database. GetManualLabNrs asks the
 * user for one number through InputQuery. ChangeLoginDefault flips the OS-authentication setting
 * after the user confirms.
 */
#include "shell/VerktygData.h"
#include "foundation/VimoArgumentCheck.h"

#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoDlgs.h"
#include "foundation/ShellUtils.h"
#include "foundation/VimoWinUtils.h"
#include "platform/core/Format.h"
#include "platform/folders/Paths.h"
#include "platform/odbc/SqlText.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/DialogPresenter.h"

#include <QInputDialog>

namespace {

const QString WindowsLogin = QStringLiteral("windowsinloggning");
const QString PasswordLogin = QStringLiteral("användarnamn/lösenord");

// The platform's one-line input box. It goes through the dialog presenter so that a test can
// answer it; the modal presenter's task dialog has no plain text field, so the real question
// is put with Qt's own input dialog.
bool InputQuery(const QString &ACaption, const QString &APrompt, QString &AValue)
{
    vimo::DialogPresenter &presenter = vimo::DialogPresenter::current();
    // With the modal presenter, a real user answers; any other presenter receives the question as
    // a task description and supplies the text itself.
    if (dynamic_cast<vimo::ModalDialogPresenter *>(&presenter)) {
        bool accepted = false;
        const vimo::BusySpan::Pause answering;
        const QString text = QInputDialog::getText(nullptr, ACaption, APrompt, QLineEdit::Normal,
                                                   AValue, &accepted);
        // On Cancel, AValue keeps the text it came in with.
        if (accepted)
            AValue = text;
        return accepted;
    }
    vimo::TaskDialogDesc desc;
    desc.name = QStringLiteral("InputQuery");
    desc.title = ACaption;
    desc.instruction = APrompt;
    desc.inputText = AValue;
    desc.commonButtons = vimo::TaskDialogButton::Ok | vimo::TaskDialogButton::Cancel;
    const vimo::TaskDialogOutcome outcome = presenter.present(desc);
    // Any outcome other than Ok, Cancel included, counts as declined and leaves AValue unchanged.
    if (outcome.result != vimo::TaskDialogResult::Ok)
        return false;
    AValue = outcome.inputText;
    return true;
}

}  // namespace

TVerktygData::TVerktygData(const IMsSqlExDmInterfacePtr &ADataIfc, const IMsSqlDbSettingsExPtr &ASettings,
                           const ILabControllerPtr &ALabController)
{
    CheckArgumentNotNil(ADataIfc, QStringLiteral("dataifc"));
    CheckArgumentNotNil(ASettings, QStringLiteral("settings"));
    CheckArgumentNotNil(ALabController, QStringLiteral("ALabController"));
    FDataIfc = ADataIfc;
    FSettings = ASettings;
    FLabController = ALabController;
}

QString TVerktygData::CompanyNrSql(const QString &ADbName)
{
    // QUOTENAME-style quoting: a "]" in the name is doubled instead of ending the identifier.
    return vimo::Format(QStringLiteral("SELECT CompanyNr FROM %s.dbo.LabGeneral WHERE CompanyNr IS NOT NULL"),
                        vimo::quoteName(ADbName));
}

TIntegerList TVerktygData::GetLabNrs()
{
    FDataIfc->Reconnect();
    TIntegerList numbers;
    FLabController->IterateLabs([&](const ILabInfoPtr &ALabInfo) {
        // The first column of each row in the first result set is read as an integer. Numbers from
        // different labs are appended as they come, duplicates included.
        const vimo::DbResult result = FDataIfc->GetConnection()->execute(CompanyNrSql(ALabInfo->GetDbName()));
        for (const QVariantList &row : result.first().rows)
            numbers.append(row.value(0).toInt());
    });
    // If no lab yields a number, this raises, so a caller never receives an empty list from here.
    if (numbers.isEmpty())
        RaiseInfoInstr(QStringLiteral("Fel i kontroll"), QStringLiteral("Hittar inga kundnummer att kontrollera mot."));
    return numbers;
}

TIntegerList TVerktygData::GetManualLabNrs()
{
    QString text;
    // Cancelling aborts the whole command rather than returning an empty list.
    if (!InputQuery(QStringLiteral("Kundnummer"), QStringLiteral("Ange kundnummer"), text))
        vimo::Abort();
    bool ok = false;
    // " 1234 " gives 1234. "12a" or an empty answer fails the conversion and gives -1, so the list
    // always holds exactly one entry.
    const int number = text.trimmed().toInt(&ok);
    return TIntegerList{ok ? number : -1};
}

void TVerktygData::ChangeLoginDefault()
{
    const bool current = FSettings->IsOsAuthent();
    const QString content = vimo::Format(
        QStringLiteral("Just nu är din dator inställ för inloggning med %s. Svarar du ja, ändrar du till "
                       "inloggning med %s\rInställningen gäller för VIMO - inte för Verktyg!"),
        current ? WindowsLogin : PasswordLogin, current ? PasswordLogin : WindowsLogin);
    // The question defaults to No; only Yes flips the setting.
    if (TVimoDlgs::YesQuestionConfirm(QStringLiteral("Vill du ändra normalt inloggningssätt på denna dator?"),
                                      content, mrNo))
        FSettings->SetOsAuthent(!current);
}

QString GetCommonAppDataSubFolder(const QString &ASubFolder)
{
    const QString folder = TVimoWinUtils::GetCommonAppDataFolderWithTrailingDelimiter();
    // An empty ASubFolder returns the base folder itself; otherwise the subfolder is appended with
    // its own trailing delimiter.
    return ASubFolder.isEmpty() ? folder : folder + vimo::includeTrailingDelimiter(ASubFolder);
}

QString GetAllUsersSettingsFileName() { return QStringLiteral("DuxSettings_AllUsers.ini"); }

QString GetAllUsersSettingsFolder()
{
    const QString programData = TShellUtilObj::GetProgramDataPath();
    // An empty result here is what CopyAllUsersSettings tests for before building the file path.
    if (programData.isEmpty())
        return QString();
    return vimo::resolvePathCase(programData, QStringLiteral("Kestrova/DUX/Settings/"));
}
