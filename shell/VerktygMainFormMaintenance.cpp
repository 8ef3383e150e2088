// The main window's maintenance commands: verifications, base data, logins, labs, add-ons,
// folders, help, remote control, the script log and the hidden functions.

#include "shell/VerktygMainForm.h"

#include "database/MsSqlLoginDialog.h"
#include "database/frmLabList.h"
#include "foundation/MsSqlErrorUtils.h"
#include "foundation/RSUtils.h"
#include "foundation/ShellUtils.h"
#include "foundation/VimoCommonEncryptDecrypt.h"
#include "foundation/VimoDlgs.h"
#include "foundation/VimoWaitCursor.h"
#include "platform/app/ActionGuard.h"
#include "platform/app/GuardedApplication.h"
#include "platform/core/DatabaseChange.h"
#include "platform/core/Format.h"
#include "platform/odbc/OdbcError.h"
#include "platform/registry/Registry.h"
#include "platform/shell/HelpViewer.h"
#include "platform/shell/ShellExecute.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/BusyWait.h"
#include "platform/ui/PlainToolTip.h"
#include "shell/DirectorySelectionForm.h"
#include "shell/MiscInstallsForm.h"
#include "shell/ViewerForm.h"
#include "update/MsSqlScriptRunnerIfc.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// Both the common database's existence check and its creation run on this server database, which
// ConnectToMaster switches the main connection to.
const QString CMaster = QStringLiteral("master");
// The caption of both outcomes: the common database was already there, or it has just been made.
const QString CCommonDbVerified = QStringLiteral("Gemensam databas verifierad");
// The native server error code that IsPermissionRefused looks for, directly or in the wrapped
// inner error.
constexpr int CNoPermission = 15247;

// The hidden functions' password (also the database tool's), in the encrypted-text format.
const QString CHiddenFunctionsPassword = QStringLiteral("cm5I7F7/YzmQFXxoksSDftYEa6aQNIQCOB8SV26T6cy=");

// The machine-wide uninstall entry of the database tool; StartDatabaseTool treats its absence as
// "not installed".
const QString CDatabaseToolKey =
    QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vimo Database Manager_is1");
// The value under that key whose text is taken as the tool's program file.
const QString CDatabaseToolExeValue = QStringLiteral("Inno Setup CodeFile: ProgramExecutePath");

// Passed as int through VerifyWithRights, RunVerification and ConfirmVerification; any value other
// than vkFilesDatabase is handled as the users' check.
enum TVerificationKind { vkDatabaseUsers = 0, vkFilesDatabase = 1 };

// The layout's own surface: its rows, groups and tab pages and their frames, as opposed to the
// controls placed on them.
bool IsLayoutSurface(const QWidget *AWidget)
{
    // An exact type match, so subclasses are not surface: a QLabel derives from QFrame but its
    // metaObject is QLabel's, so a click on a label does not count. The qobject_cast tests below
    // accept subclasses of the container types.
    const QMetaObject *type = AWidget->metaObject();
    return type == &QWidget::staticMetaObject || type == &QFrame::staticMetaObject ||
           qobject_cast<const QGroupBox *>(AWidget) || qobject_cast<const QStackedWidget *>(AWidget) ||
           qobject_cast<const QTabWidget *>(AWidget);
}

// Qt hands a click that a control leaves alone (a label, a disabled button) on to the parents,
// so the widget under the pointer tells whether the click was on the watched widget's surface.
bool IsOnOwnSurface(const QWidget *AWatched, const QPoint &APos)
{
    // childAt gives the deepest widget under the point; each widget from there up to the watched
    // one must be surface. For a point with no child at all, the loop does not run and the click
    // counts as the watched widget's own.
    for (const QWidget *hit = AWatched->childAt(APos); hit && hit != AWatched; hit = hit->parentWidget())
        if (!IsLayoutSurface(hit))
            return false;
    return true;
}

// Runs AClick for a left-button click on the watched widget's own surface.
class TClickFilter : public QObject {
public:
    // The filter is a child of the watched widget, so Qt deletes it along with that widget;
    // callers create it with new and keep no pointer.
    TClickFilter(QWidget *AWatched, std::function<void(Qt::KeyboardModifiers)> AClick)
        : QObject(AWatched), FClick(std::move(AClick))
    {
        AWatched->installEventFilter(this);
    }

protected:
    // Only the release is looked at, so a press made elsewhere and released here also counts.
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(AEvent);
            // The modifiers are read from the event inside the callback, which runs before
            // eventFilter returns, so the event is still alive.
            if (mouse->button() == Qt::LeftButton &&
                IsOnOwnSurface(static_cast<QWidget *>(AWatched), mouse->position().toPoint()))
                vimo::command(AWatched, [this, mouse] { FClick(mouse->modifiers()); })();
        }
        // The event always goes on to its normal handling; the filter only watches.
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    std::function<void(Qt::KeyboardModifiers)> FClick;
};

// The two error types treated as coming from the database server; other exceptions are passed on
// by the callers instead of being shown as database errors.
bool IsSqlServerError(const std::exception &AError)
{
    return dynamic_cast<const vimo::OdbcError *>(&AError) ||
           dynamic_cast<const EVimoSqlException *>(&AError);
}

// The server refused for lack of permission, here or in the error that caused this one.
bool IsPermissionRefused(const std::exception &AError)
{
    // Checked in order: an ODBC error, then a script error, then a files error whose inner error
    // is searched the same way. RunVerificationWork wraps a failed files-database script this way,
    // so its permission error is still found.
    if (const auto *sql = dynamic_cast<const vimo::OdbcError *>(&AError))
        return sql->hasNativeError(CNoPermission);
    if (const auto *script = dynamic_cast<const EMsSqlScriptErrors *>(&AError))
        return script->HasNativeError(CNoPermission);
    const auto *files = dynamic_cast<const EFileDatamoduleError *>(&AError);
    // A files error without an inner error, or any other type, is not a refusal.
    if (!files || !files->InnerException())
        return false;
    // Rethrowing is the only way to reach the stored inner exception's type; one that is not a
    // std::exception counts as no refusal.
    try {
        std::rethrow_exception(files->InnerException());
    } catch (const std::exception &inner) {
        return IsPermissionRefused(inner);
    } catch (...) {
        return false;
    }
}

// The tool's own exceptions give their message text; any other exception's what() is decoded from
// the local 8-bit encoding.
QString MessageOf(const std::exception &AError)
{
    if (const auto *own = dynamic_cast<const vimo::Exception *>(&AError))
        return own->Message();
    return QString::fromLocal8Bit(AError.what());
}

}  // namespace

// Binds each action once; a second call would bind the handlers again.
void TMainForm::BindMaintenanceCommands()
{
    vimo::onTriggered(actVerifyCommonDb, [this] { VerifyCommonDatabase(); });
    vimo::onTriggered(VerifyFileDbAction, [this] { VerifyWithRights(vkFilesDatabase); });
    vimo::onTriggered(VerifyDbUserAction, [this] { VerifyWithRights(vkDatabaseUsers); });
    vimo::onTriggered(CheckAllClinicsAction, [this] { DoBaseDataCheck(); });
    vimo::onTriggered(ChangeLoginAction, [this] { ChangeLogin(); });
    // Goes straight to the data module, with no rights check or busy span.
    vimo::onTriggered(ChangeDefaultLoginAction, [this] { FVerktygData->ChangeLoginDefault(); });
    vimo::onTriggered(LabsAction, [this] { TfrmLabList::Execute(this, FLabController, FMsSqlUtils); });
    vimo::onTriggered(InstallExternalsAction, [this] { InstallAddOns(); });
    // The remote-support program is looked up from the program folder in the settings, read anew
    // on each trigger.
    vimo::onTriggered(RemoteControlAction, [this] {
        TRSUtils::RunRemoteSupportExe(
            FAdminSettings->GetProgramSettingsValue(TProgramSettingsType::ProgramPath).toString());
    });
    vimo::onTriggered(HelpAction, [this] { ShowHelpContents(); });
    vimo::onTriggered(UnlockAdminAction, [this] { UnlockHiddenFunctions(); });
    vimo::onTriggered(DatabaseManagerAction, [this] { StartDatabaseManager(); });
    // The two "Ändra" buttons share one handler that tells them apart by their tag.
    for (QAction *action : {ChangeProgramFilesPathAction, ChangeReportFilesPathAction})
        vimo::onTriggered(action, [this, action] { ChangePath(action->data().toInt() == 1 ? 0 : 1); });
    // Shows FScriptSpool as it stands when triggered.
    vimo::onTriggered(ViewScriptLogAction, [this] {
        TViewerForm::Execute(QStringLiteral("Resultat av versions-hämtning"), FScriptSpool);
    });
    // The clicks are bound last, after the actions they trigger.
    BindMaintenanceClicks();
}

void TMainForm::BindMaintenanceClicks()
{
    // Only clicks on the layout's bare surface reach LayoutControlClick, so clicks on labels and
    // disabled buttons do not open the hidden functions.
    new TClickFilter(LayoutControl, [this](Qt::KeyboardModifiers AKeys) { LayoutControlClick(AKeys); });
    // The keys are ignored here: any left click on the picture locks the hidden functions again.
    new TClickFilter(UnlockImage, [this](Qt::KeyboardModifiers) { UnlockImageClick(); });
}

// ---- rights and login ------------------------------------------------------------------------

bool TMainForm::HasHigherRights()
{
    // Without a connection there is no login to judge, so the rights count as too low.
    if (!FMsSqlDm->IsConnected())
        return false;
    const QString login = FMsSqlDm->GetConnectionInfo().LoggedInInfo;
    // An empty login or one of the two standard logins counts as ordinary rights; any other login
    // counts as higher.
    return !login.isEmpty() && login != QLatin1String("VimoDuxAdmin") &&
           login != QLatin1String("VimoDuxUser");
}

bool TMainForm::EnsureHigherRights()
{
    // With higher rights already there, no dialog is shown.
    if (HasHigherRights())
        return true;
    TVimoDlgs::ConfirmDlg(QStringLiteral("Högre behörighet krävs"),
                          QStringLiteral("För att kunna utföra detta kommando krävs högre behörighet.\r"
                                         "Välj en annan användare i nästa fönster."));
    // The result is the dialog's: true once the user gives a login to try; that login's rights are
    // not checked again here.
    return ChangeLogin();
}

bool TMainForm::ChangeLogin()
{
    // The busy span covers the dialog and the relogin.
    const vimo::BusySpan busy;
    auto login = std::make_shared<TMsSqlDialogLoginData>();
    login->Fetch();
    // Any result but Retry, such as a cancel, leaves the current login untouched.
    if (login->GetLoginTryResult() != TLoginTryResult::Retry)
        return false;
    // The module gets the login data from the dialog, held in the shared pointer.
    FMsSqlDm->ReLogin(login);
    return true;
}

void TMainForm::ShowDatabaseError(const std::exception &AError)
{
    // The message is split by TMsSqlErrorUtil into a caption suffix, a text and a detail value for
    // the error dialog.
    TMsSqlErrorUtil util(MessageOf(AError));
    TVimoDlgs::ShowErrorDlg(QStringLiteral("Databasfel") + util.GetPrefix(), util.GetMessageText(),
                            util.GetValue());
}

// ---- "Verifiera lab-databas" -------------------------------------------------------------------

void TMainForm::CloseMainConnection()
{
    // Closing keeps the login in the definition, so reconnecting does not ask for it again.
    if (const vimo::DbConnectionPtr connection = FMsSqlDm->GetConnection())
        connection->close();
}

// Cleared first so that a caller catching an exception sees an empty name and knows nothing needs
// restoring; on that path the name has already been put back at the catch.
bool TMainForm::ConnectToMaster(QString &APrevDatabase)
{
    APrevDatabase.clear();
    // The parameter as it stands: asking the module for its database name would connect first,
    // and on a server that does not answer that error would pass by the handling below.
    const QString remembered = FMsSqlDm->GetConnectionInfo().Database;
    // The connection must be closed before the database name changes, or IsConnected would end the
    // loop at once while still on the old database.
    CloseMainConnection();
    // Repeats until connected: a rejected user or password only changes the login data and tries
    // again, so the loop ends by success, a shown error or an exception.
    while (!FMsSqlDm->IsConnected()) {
        try {
            FMsSqlDm->SetDatabaseName(CMaster);
            FMsSqlDm->Connect();
        } catch (const EVimoSqlUserPasswordInvalid &) {
            // The next attempt asks for another login.
            FMsSqlDm->SetLoginData(std::make_shared<TMsSqlDialogLoginData>());
        } catch (const std::exception &AError) {
            // Every failure but a bad login puts the remembered name back before leaving.
            FMsSqlDm->SetDatabaseName(remembered);
            // A cancel and errors not from the server go to the caller; server errors are shown
            // here and reported as false.
            if (dynamic_cast<const vimo::EAbort *>(&AError) || !IsSqlServerError(AError))
                throw;
            ShowDatabaseError(AError);
            return false;
        }
    }
    // Set only on success, which is what tells VerifyCommonDatabase's catch whether to restore.
    APrevDatabase = remembered;
    return true;
}

void TMainForm::VerifyCommonDatabase()
{
    const vimo::BusySpan busy;
    // Set for the whole connect and rights check; EndCommonDbVerification clears it and refreshes
    // the connection display on every way out.
    FVerifyCommonDb = true;
    QString remembered;
    try {
        // A false return has already shown its error and restored the name, so nothing is restored
        // here.
        if (!ConnectToMaster(remembered)) {
            EndCommonDbVerification();
            return;
        }
        // Refused or cancelled, the connection goes back to the remembered database, closed, as
        // on every other way out: left on "master" the next reconnect would go there.
        if (!EnsureHigherRights()) {
            RestoreDatabaseAndClose(remembered);
            EndCommonDbVerification();
            return;
        }
    } catch (...) {
        // An empty name means the failure came inside ConnectToMaster, which has already restored
        // the name.
        if (!remembered.isEmpty())
            RestoreDatabaseAndClose(remembered);
        EndCommonDbVerification();
        throw;
    }
    // The flag is cleared before the creation runs, so during VerifyOrCreateCommonDb the
    // connection is still on master but no longer marked as verifying.
    EndCommonDbVerification();
    VerifyOrCreateCommonDb(remembered);
}

void TMainForm::EndCommonDbVerification()
{
    FVerifyCommonDb = false;
    RefreshConnectionStatus();
}

void TMainForm::VerifyOrCreateCommonDb(const QString &ARemembered)
{
    try {
        // The existence check runs on the master connection left open by VerifyCommonDatabase.
        if (FDbuHandling->CommonDbExists()) {
            TVimoDlgs::ConfirmDlg(CCommonDbVerified,
                                  QStringLiteral("Ingen ny gemensam databas behövde skapas då gemensam "
                                                 "databas redan finns på vald server."));
            RestoreDatabaseAndReconnect(ARemembered);
            return;
        }
        // The question's default answer is No, so a plain Enter does not create the database.
        if (!TVimoDlgs::YesQuestionEx(
                QStringLiteral("Verifiering av gemensam databas"),
                QStringLiteral("Vill du skapa gemensam databas?"),
                QStringLiteral("Gemensam databas hittas inte på vald server. Programmet kommer att skapa "
                               "en ny gemensam databas på vald server."),
                mrNo, TTaskDialogIcon::Warning)) {
            // Declining leaves the main connection closed on the remembered database.
            RestoreDatabaseAndClose(ARemembered);
            return;
        }
        // The database is made in one batch and its tables in later ones.
        RunDatabaseChange([this] { FDbuHandling->RunCreateCommonDbScript(); });
        TVimoDlgs::ConfirmDlg(
            CCommonDbVerified,
            QStringLiteral("Ny gemensam databas har skapats på vald server.\r\rDu måste nu\r"
                           "1. Klicka \"Hantera Lab\" och peka ut dina lab.\r"
                           "2. Klicka \"Verifiera fil-databas\" under fliken \"Övrigt\"\r"
                           "3. Gå till fliken \"Din server\" och uppdatera version.\"\r"
                           "4. Gå till fliken \"Övrigt\" och \"Verifiera db-användare\""));
        // After creating, the window connects to the remembered database again.
        RestoreDatabaseAndReconnect(ARemembered);
        // The label shows the remembered database name.
        lblCommonDatabase->setText(ARemembered);
    } catch (const std::exception &AError) {
        // Server errors are shown and end here; any other error still restores and closes the
        // connection and then goes on to the caller.
        if (IsSqlServerError(AError)) {
            ShowDatabaseError(AError);
            RestoreDatabaseAndClose(ARemembered);
            return;
        }
        RestoreDatabaseAndClose(ARemembered);
        throw;
    }
}

// Closed before the name is set, then connected again through the window's own connect.
void TMainForm::RestoreDatabaseAndReconnect(const QString &ADatabase)
{
    CloseMainConnection();
    FMsSqlDm->SetDatabaseName(ADatabase);
    ConnectToDatabase(true);
}

// Leaves the connection closed and named after the remembered database, so the next connect goes
// there instead of master.
void TMainForm::RestoreDatabaseAndClose(const QString &ADatabase)
{
    FMsSqlDm->SetDatabaseName(ADatabase);
    CloseMainConnection();
}

// ---- the verifications and the base-data check --------------------------------------------------

void TMainForm::VerifyWithRights(int AKind)
{
    // The busy span covers the rights check, the login dialog it may open and the verification.
    const vimo::BusySpan busy;
    // Without higher rights and no new login given, nothing runs and no reconnect is made.
    if (!EnsureHigherRights())
        return;
    // Whatever happened, the window goes back to the settings' database.
    try {
        RunVerification(AKind);
    } catch (...) {
        FMsSqlDm->Reconnect();
        throw;
    }
    FMsSqlDm->Reconnect();
}

// Builds a yes/no warning whose title and question share one word, for example "Verifiera
// fildatabasen" and "Vill du verifiera fildatabasen?".
bool TMainForm::ConfirmVerification(int AKind)
{
    QString word;
    QString content;
    if (AKind == vkFilesDatabase) {
        word = QStringLiteral("fildatabasen");
        // The files database gets an explanation only when it already holds files; otherwise the
        // text is empty.
        if (FDbuHandling->HasFilesInFilesDb())
            content = QStringLiteral("Fildatabasen finns redan. Om du skapar om den, måste du hämta hem "
                                     "alla filer från VIMO efteråt.");
    } else {
        word = QStringLiteral("användare");
        content = QStringLiteral("Kontrollerar att VIMOs standardanvändare är korrekt skapade. Har du egen "
                                 "inställning på användare, kanske du inte vill göra detta!");
    }
    return TVimoDlgs::YesQuestionWarn(vimo::Format(QStringLiteral("Verifiera %s"), word),
                                      vimo::Format(QStringLiteral("Vill du verifiera %s?"), word),
                                      content, QString());
}

void TMainForm::RunVerification(int AKind)
{
    // A No leaves FUpdating untouched and shows nothing further.
    if (!ConfirmVerification(AKind))
        return;
    // True only while the verification runs: each way out below clears it before returning or
    // rethrowing.
    FUpdating = true;
    try {
        RunVerificationWork(AKind);
        // Versions are read again with a reconnect, since a rebuilt files database changes what
        // the server reports.
        RefreshVersions(true);
        TVimoDlgs::ConfirmDlg(
            QStringLiteral("Klart!"),
            AKind == vkDatabaseUsers
                ? QStringLiteral("VIMOs standardanvändare är verifierade.")
                : QStringLiteral("Fildatabasen verifierad. Du måste nu\r1. Gå till fliken \"Din server\" "
                                 "och uppdatera version.\r2. Gå tillbaka till denna flik och "
                                 "\"Verifiera db-användare\""));
    } catch (const std::exception &AError) {
        FUpdating = false;
        // A permission refusal, found also inside a wrapped error, ends in an error dialog; every
        // other std::exception goes on to the caller.
        if (!IsPermissionRefused(AError))
            throw;
        TVimoDlgs::ErrorDlg(QStringLiteral("Behörighet saknas"),
                            QStringLiteral("Du måste vara inloggad med högre rättigheter för att få köra "
                                           "användar-scripts"));
        return;
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

// A change of the server in several statements: off the main thread, which waits meanwhile, so
// that a display that goes does not cut it between two of them (FinishWorkWithoutDisplay).
void TMainForm::RunDatabaseChange(const std::function<void()> &AChange)
{
    // The DatabaseChange object is held until the work returns or throws.
    const vimo::DatabaseChange changing;
    // AChange may throw; that exception reaches the caller of RunDatabaseChange.
    vimo::BusyWait::run(AChange);
}

void TMainForm::RunVerificationWork(int AKind)
{
    // Both verifications change the server: the files database is dropped and made again, the
    // users are made and given their rights.
    if (AKind == vkFilesDatabase) {
        // Any failure is wrapped with its cause kept as the inner error, which IsPermissionRefused
        // and the error display can then reach.
        try {
            RunDatabaseChange([this] { FDbuHandling->RunCreateFilesDbScript(); });
        } catch (...) {
            throw EFileDatamoduleError(QStringLiteral("Kan inte skapa fil-databasen"),
                                       std::current_exception());
        }
        return;
    }
    try {
        RunDatabaseChange([this] { FDbuHandling->ExecuteUserCheck(); });
    } catch (EDownloadFileMissing &AError) {
        AError.SetMessage(AError.Message() +
                          QStringLiteral("\rGå till fliken \"Din server\" och kör \"Uppdatera version\""));
        throw;
    }
}

void TMainForm::DoBaseDataCheck()
{
    // One script per lab: the hour-glass says the window is working meanwhile.
    auto cursor = TVimoWaitCursor::Create(Qt::WaitCursor);
    try {
        QStringList databases;
        // Each lab's database name is collected first, before the server work starts.
        FLabController->IterateLabs([&](const ILabInfoPtr &ALab) { databases << ALab->GetDbName(); });
        // The list is captured by reference; RunDatabaseChange waits for the work, so it outlives
        // the run.
        RunDatabaseChange([this, &databases] { FDbuHandling->CheckKliniker(databases); });
        // The hour-glass is taken down before the dialog, so it does not sit over the
        // confirmation.
        cursor.reset();
        TVimoDlgs::ConfirmDlg(QStringLiteral("Klart!"), QStringLiteral("Basdata är kontrollerade."));
    } catch (...) {
        // Whatever happened, the connection goes back to the settings' database.
        FMsSqlDm->Reconnect();
        throw;
    }
    FMsSqlDm->Reconnect();
}

// ---- folders -------------------------------------------------------------------------------

void TMainForm::ChangePath(int AKind)
{
    // Kind 0 is the program folder and any other value the report folder; the "Ändra" buttons map
    // tag 1 to kind 0 and other tags to 1.
    const TProgramSettingsType type =
        AKind == 0 ? TProgramSettingsType::ProgramPath : TProgramSettingsType::ReportPath;
    const QString chosen = TDirectorySelectionForm::Execute(
        AKind == 0 ? QStringLiteral("program") : QStringLiteral("rapport"),
        FAdminSettings->GetProgramSettingsValue(type).toString());
    // An empty choice counts as a cancel: nothing is saved and the labels stay.
    if (chosen.isEmpty())
        return;
    FAdminSettings->SetProgramSettingsValue(type, chosen);
    // The tooltip keeps the full path while ShowMinimizedPaths shortens the label text to the
    // label's width.
    vimo::setPlainToolTip(AKind == 0 ? ProgramFilesLabel : ReportFilesLabel, chosen);
    ShowMinimizedPaths();
}

// ---- add-ons, help ----------------------------------------------------------------------------

void TMainForm::InstallAddOns()
{
    // The add-on list comes from the cloud handling and the install root is derived from the
    // program folder in the settings.
    const QString json = FCloudHandling->GetAddonsJsonString();
    const QString root = AddOnRootFolder(
        FAdminSettings->GetProgramSettingsValue(TProgramSettingsType::ProgramPath).toString());
    TMiscInstallsForm::Execute(this, json, root);
}

void TMainForm::ShowHelpContents()
{
    // Without the application object the help is asked for with an empty file name.
    const vimo::GuardedApplication *app = vimo::GuardedApplication::instance();
    vimo::showHelpContents(app ? app->helpFile() : QString());
}

// ---- hidden functions -------------------------------------------------------------------------

void TMainForm::LayoutControlClick(Qt::KeyboardModifiers AKeys)
{
    // Shift and Ctrl must both be held; with Alt too the click unlocks, without Alt it starts the
    // database manager. Other key combinations do nothing.
    const bool shiftCtrl = (AKeys & Qt::ShiftModifier) && (AKeys & Qt::ControlModifier);
    // The enabling rules are applied first, so isEnabled below reflects the current state.
    UpdateActions();
    QAction *action = nullptr;
    if (shiftCtrl && (AKeys & Qt::AltModifier))
        action = UnlockAdminAction;
    else if (shiftCtrl)
        action = DatabaseManagerAction;
    // Triggering the action, not calling its handler, keeps the action's own guards.
    if (action && action->isEnabled())
        action->trigger();
}

bool TMainForm::AskHiddenPassword(const QString &AInstr)
{
    QString typed;
    // A cancelled dialog returns false and changes nothing.
    if (!TVimoTaskDlgs::GetPassword(AInstr, typed))
        return false;
    // While unlocked, the typed text is not compared: a confirmed dialog is enough. Locked, a text
    // that differs from the decrypted password goes to RaiseInfo.
    if (!FVimoUnlocked && typed != TVimoCommonEncryptDecrypt::DeCryptAStr(CHiddenFunctionsPassword))
        RaiseInfo(QStringLiteral("Felaktigt lösenord"));
    return true;
}

void TMainForm::UnlockHiddenFunctions()
{
    if (!AskHiddenPassword(QStringLiteral("Ange lösenord för dolda funktioner")))
        return;
    // Toggles: the first correct password unlocks, the next confirmed dialog locks again.
    FVimoUnlocked = !FVimoUnlocked;
    SetHiddenItemsVisible();
}

void TMainForm::UnlockImageClick()
{
    // Locks without asking, whatever the state was.
    FVimoUnlocked = false;
    SetHiddenItemsVisible();
}

void TMainForm::StartDatabaseManager()
{
    // The same password question as the hidden functions.
    if (!AskHiddenPassword(QStringLiteral("Ange lösenord för db-verktyg")))
        return;
    StartDatabaseTool();
}

QString TMainForm::BuildDatabaseToolCommandLine()
{
    // Without a connected module the command line is empty, and the tool starts with no
    // connection.
    if (!FMsSqlDm || !FMsSqlDm->IsConnected())
        return QString();
    const TConnectionInfo info = FMsSqlDm->GetConnectionInfo();
    // A login named "WINDOWS" in any letter case means integrated security: no user or password is
    // passed.
    const bool windowsLogin = info.LoggedInInfo.toUpper() == QLatin1String("WINDOWS");
    // The server text splits at its first comma: "db01,1450" gives host "db01" and port "1450";
    // "db01" alone gives host "db01" and no port.
    const int comma = info.Server.indexOf(QLatin1Char(','));
    const QString host = comma < 0 ? info.Server : info.Server.left(comma);
    const QString port = comma < 0 ? QString() : info.Server.mid(comma + 1);
    // Seven fields joined by "|" inside one quoted argument; a missing part leaves its field
    // empty, for example "||" where no database is set.
    return vimo::Format(
        QStringLiteral("-con \"%s|%s|%s|%s|%s|%s|%s\""),
        QStringLiteral("name=KESTROVA VERKTYG|driver=mssql_ms"),
        QStringLiteral("connect=true|openConsole=false"),
        windowsLogin ? QStringLiteral("prop.integratedSecurity=true") : QString(),
        windowsLogin ? QString()
                     : vimo::Format(QStringLiteral("user=%s|password=%s"), info.LoggedInInfo, info.Pwd),
        info.Database.isEmpty() ? QString() : vimo::Format(QStringLiteral("database=%s"), info.Database),
        host.isEmpty() ? QString() : vimo::Format(QStringLiteral("host=%s"), host),
        port.isEmpty() ? QString() : vimo::Format(QStringLiteral("port=%s"), port));
}

void TMainForm::StartDatabaseTool()
{
    // Read-only, from the machine-wide hive.
    vimo::Registry registry(vimo::RegistryHive::LocalMachine);
    // A missing key raises an info message telling the user to install the tool.
    if (!registry.openKeyReadOnly(CDatabaseToolKey))
        RaiseInfo(QStringLiteral("Verktyget finns inte installerat på datorn.\r\n\r\nUtför installation och "
                                 "försök igen."));
    // The tool's folder is used as its working folder.
    const QString program = registry.readString(CDatabaseToolExeValue);
    const quint32 code = TShellUtilObj::ShellExec(program, BuildDatabaseToolCommandLine(),
                                                  QFileInfo(program).absolutePath(), false);
    // A return of 32 or less counts as a failed start, and its code and text are shown.
    if (code <= 32)
        RaiseInfo(vimo::Format(QStringLiteral("Uppstart av verktyget misslyckades.\r\n\r\nFelkod: %d\r\nFeltext: %s"),
                               int(code), vimo::shellErrorText(int(code))));
}
