/*
 * Turns exceptions that reach the application's handler into feedback for the user. The
 * constructor registers ApplicationEventsException as that handler, and the destructor clears it
 * again. HandleException sorts each error by type. Login failures restart the login through the
 * main window, file-database errors and lost servers are published as messages, ODBC errors are
 * split into driver-manager errors and server errors, and everything else goes to the error
 * dialog. FDmIfc supplies the connection state and receives the dialog login data.
 */
#include "shell/ErrorDataModule.h"

#include "foundation/VimoArgumentCheck.h"

#include "database/MsSqlDmIfc.h"
#include "database/MsSqlLoginDialog.h"
#include "foundation/MsSqlErrorUtils.h"
#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoDlgs.h"
#include "platform/app/ActionGuard.h"
#include "platform/core/Format.h"
#include "platform/messages/MessageManager.h"
#include "platform/odbc/OdbcError.h"
#include "platform/ui/BusySpan.h"
#include "shellifc/FileTransferIfc.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>

namespace {

const char *const SDatabaseError = "Databasfel";
const char *const SError = "Fel";
const char *const SPasswordWord = "lösenord";
const char *const SDriverProblem =
    "Databasdrivrutinen kunde inte användas. Kontrollera att en ODBC-drivrutin för SQL Server "
    "är installerad och rätt inställd.";

}  // namespace

TErrorDataModule::TErrorDataModule(IMsSqlExDmInterfacePtr AData) : FDmIfc(std::move(AData))
{
    // The module is checked before the handler is registered.
    CheckArgumentNotNil(FDmIfc, QStringLiteral("datamodul"));
    vimo::setApplicationExceptionHandler(
        [this](const std::exception &E) { ApplicationEventsException(E); });
}

TErrorDataModule::~TErrorDataModule()
{
    // Clearing the handler keeps it from calling into this object after destruction.
    vimo::setApplicationExceptionHandler(nullptr);
}

void TErrorDataModule::ApplicationEventsException(const std::exception &E)
{
    // EAbort ends an action silently, without any dialog.
    if (dynamic_cast<const vimo::EAbort *>(&E))
        return;
    HandleException(E);
}

// First match wins; the order matters, since the login errors are also EVimoInfo and the
// files-database errors may wrap a database error.
void TErrorDataModule::HandleException(const std::exception &E)
{
    if (dynamic_cast<const EVimoSqlUserPasswordInvalid *>(&E))
        return HandleLoginError();
    if (const auto *fileError = dynamic_cast<const EFileDatamoduleError *>(&E))
        return PublishFileError(*fileError);
    if (const auto *dbError = dynamic_cast<const vimo::OdbcError *>(&E))
        return IsOleError(*dbError) ? HandleOleError(*dbError) : HandleNativeError(*dbError);
    if (const auto *ownError = dynamic_cast<const EVimoBasException *>(&E))
        return ShowOwnError(*ownError);
    // For anything else, the dialog shows the platform exception's Message when there is one, and
    // otherwise what() read as UTF-8, under "Fel" with an empty third part.
    const auto *platformError = dynamic_cast<const vimo::Exception *>(&E);
    TVimoDlgs::ShowErrorDlg(QString::fromUtf8(SError),
                            platformError ? platformError->Message() : QString::fromUtf8(E.what()),
                            QString());
}

// The dialog is always the error dialog titled "Fel", whatever title the error carries.
void TErrorDataModule::ShowOwnError(const EVimoBasException &E)
{
    // EVimoInfo fills all three parts of the dialog. Other own errors put their message in the
    // first part and leave the other two empty.
    if (const auto *info = dynamic_cast<const EVimoInfo *>(&E))
        TVimoDlgs::ShowErrorDlg(info->Instr(), info->Message(), info->Expl());
    else
        TVimoDlgs::ShowErrorDlg(E.Message(), QString(), QString());
    // Lets pending events run once the error dialog has returned.
    vimo::BusySpan::processEvents();
}

void TErrorDataModule::PublishFileError(const EFileDatamoduleError &E)
{
    // Ownership of the new message passes to the manager, which is called with a null sender.
    vimo::MessageManager::defaultManager().publish(nullptr,
                                                   std::make_unique<TFileDatamoduleErrorMessage>(E));
}

// A lost server while the main connection is already closed is not worth a dialog: the main
// window lists it in its database-error row.
void TErrorDataModule::HandleNativeError(const vimo::OdbcError &E)
{
    // A lost server while disconnected becomes a message. A lost server while connected, and every
    // other kind of error, opens a dialog.
    if (E.kind() == vimo::DbErrorKind::ServerGone && !FDmIfc->IsConnected())
        PublishServerGone(E);
    else
        ShowDatabaseError(E);
}

void TErrorDataModule::HandleOleError(const vimo::OdbcError &E)
{
    // If the message contains the password word, the login restarts through the dialog. Otherwise
    // the dialog shows the driver text, with the raw message as details.
    if (IsPasswordError(E))
        StartDialogLogin();
    else
        TVimoDlgs::ShowErrorDlg(QString::fromUtf8(SDatabaseError), QString::fromUtf8(SDriverProblem),
                                E.Message());
}

void TErrorDataModule::HandleLoginError()
{
    StartDialogLogin();
}

bool TErrorDataModule::IsPasswordError(const vimo::Exception &E)
{
    // The search is case-sensitive, so the capitalised "Lösenord" does not match.
    return E.Message().contains(QString::fromUtf8(SPasswordWord), Qt::CaseSensitive);
}

// The errors of the data-access component itself rather than of the server: here the ODBC
// driver manager's own errors (SQLSTATE class "IM": no driver, bad data source, ...).
bool TErrorDataModule::IsOleError(const vimo::OdbcError &E)
{
    // For example, SQLSTATE "IM002" with kind Other counts as this kind of error. The same state
    // with any other kind goes to HandleNativeError.
    return E.kind() == vimo::DbErrorKind::Other
           && E.sqlState().startsWith(QLatin1String("IM"), Qt::CaseInsensitive);
}

// Posted, not sent: the reconnect must run after this handler has returned, from the main
// window's own event loop.
void TErrorDataModule::StartDialogLogin()
{
    // The login data is replaced before the event is posted, so the reconnect asks the user. With
    // no main window, only the login data changes.
    FDmIfc->SetLoginData(std::make_shared<TMsSqlDialogLoginData>());
    if (QWidget *mainWindow = ApplicationMainWindow())
        QCoreApplication::postEvent(mainWindow, new QEvent(WM_USER_RECONNECT_EVENT_TYPE));
}

void TErrorDataModule::ShowDatabaseError(const vimo::OdbcError &E)
{
    TMsSqlErrorUtil text(E.Message());
    // The caption is "Databasfel" followed by the prefix that TMsSqlErrorUtil takes from the
    // message. The raw message goes in the third part.
    TVimoDlgs::ShowErrorDlg(QString::fromUtf8(SDatabaseError) + text.GetPrefix(),
                            DatabaseErrorText(E), E.Message());
}

QString TErrorDataModule::DatabaseErrorText(const vimo::OdbcError &E)
{
    using vimo::DbErrorKind;
    // Other, and any value outside the listed cases, falls through to the general text after the
    // switch.
    switch (E.kind()) {
    case DbErrorKind::ServerGone:
        return QStringLiteral("Förbindelsen med databasservern bröts eller kunde inte upprättas.");
    case DbErrorKind::UserPasswordInvalid:
        return QStringLiteral("Databasservern nekade inloggningen.");
    case DbErrorKind::UserPasswordExpired:
        return QStringLiteral("Lösenordet för inloggningen i databasen har gått ut.");
    case DbErrorKind::ObjectNotExists:
        return QStringLiteral("En tabell eller procedur som behövs finns inte i databasen.");
    case DbErrorKind::UniqueKeyViolated:
        return QStringLiteral("Uppgiften finns redan i databasen.");
    case DbErrorKind::ForeignKeyViolated:
        return QStringLiteral("Uppgiften hänger ihop med andra uppgifter i databasen.");
    case DbErrorKind::CommandAborted:
        return QStringLiteral("Databasen svarade inte i tid, eller så avbröts kommandot.");
    case DbErrorKind::Other:
        break;
    }
    return QStringLiteral("Databasservern svarade med ett fel.");
}

void TErrorDataModule::PublishServerGone(const vimo::Exception &E)
{
    TMsSqlErrorUtil text(E.Message());
    // Only the text that TMsSqlErrorUtil takes from the message is published, as a plain text
    // message with a null sender.
    vimo::MessageManager::defaultManager().publish<vimo::TextMessage>(nullptr, text.GetMessageText());
}

QWidget *TErrorDataModule::ApplicationMainWindow()
{
    // The same search as the folder dialog's: the first top-level QMainWindow, or null.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(widget))
            return widget;
    return nullptr;
}
