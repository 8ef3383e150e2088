/*
 * Connects the files database through the named connection definition and reads the stored release
 * version. ConnectFilesDb and ConnectFilesDbOrRaise take the same steps: skip when already
 * connected, check that the definition exists, then OpenOnDefinition. They differ only in how a
 * failure is reported, through FErrorString or through EFileDatamoduleError. GetCurrentVersion
 * builds on ConnectFilesDb and can force a reconnect first.
 */
#include "update/BaseFileDM.h"

#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcConnection.h"
#include "shellifc/FileTransferIfc.h"

#include <exception>

namespace {

const char *const SParamsMissing = "Parametervärden saknas";
const char *const SSelectMasterVersion = "select masterversion from files where masterversion is not null";

vimo::DbConnectionPtr ConnectionOrDefault(vimo::DbConnectionPtr AConnection)
{
    // When no connection is given a new ODBC connection is made, so FFileDbConnection is never
    // null.
    return AConnection ? std::move(AConnection) : std::make_shared<vimo::OdbcConnection>();
}

}  // namespace

const char *const TBaseFileDM::SFilesDbDefName = "FILESDBSETTINGS";

// Members are initialised in declaration order. FFileDbConnection is declared before FilesQuery_,
// so the dereference here already sees the connection.
TBaseFileDM::TBaseFileDM(vimo::DbConnectionPtr AConnection)
    : FFileDbConnection(ConnectionOrDefault(std::move(AConnection))), FilesQuery_(*FFileDbConnection)
{
}

TBaseFileDM::~TBaseFileDM() = default;

// The connection's own parameters are emptied so that only the definition counts: it changes
// whenever the main connection logs in anew.
void TBaseFileDM::OpenOnDefinition()
{
    FFileDbConnection->params().clear();
    FFileDbConnection->setConnectionDefName(QLatin1String(SFilesDbDefName));
    FFileDbConnection->open();
}

bool TBaseFileDM::ConnectFilesDb()
{
    // Cleared first so that a success leaves no old reason behind.
    FErrorString.clear();
    if (FFileDbConnection->isConnected())
        return true;
    if (!vimo::ConnectionDefManager::instance().exists(QLatin1String(SFilesDbDefName))) {
        FErrorString = QString::fromUtf8(SParamsMissing);
        return false;
    }
    try {
        OpenOnDefinition();
    } catch (const vimo::Exception &e) {
        FErrorString = e.Message();
        return false;
    }
    return true;
}

void TBaseFileDM::ConnectFilesDbOrRaise()
{
    if (FFileDbConnection->isConnected())
        return;
    if (!vimo::ConnectionDefManager::instance().exists(QLatin1String(SFilesDbDefName)))
        throw EFileDatamoduleError(QString::fromUtf8(SParamsMissing));
    try {
        OpenOnDefinition();
    } catch (const vimo::Exception &e) {
        // The caught exception is passed on as the cause of the new error.
        throw EFileDatamoduleError(e.Message(), std::current_exception());
    }
}

QString TBaseFileDM::GetCurrentVersion(bool AReconnectFilesDB)
{
    // Closing makes the ConnectFilesDb below open again on the current definition.
    if (AReconnectFilesDB)
        FFileDbConnection->close();
    if (!ConnectFilesDb())
        return QString();
    const QVariant version =
        FFileDbConnection->execute(QLatin1String(SSelectMasterVersion)).scalar();
    // A null result answers empty, just like a failed connection; only GetErrorString, which stays
    // empty here, tells the two apart.
    return version.isNull() ? QString() : version.toString();
}
