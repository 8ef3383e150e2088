#pragma once

#include "platform/odbc/DbConnection.h"
#include "update/FilesQuery.h"

#include <QString>

// The files database's connection, the query over its table Files and the stored release
// version. The connection takes its parameters from the named definition FILESDBSETTINGS,
// which the main database module rebuilds after each of its connects; until then the files
// database cannot be reached.
class TBaseFileDM {
public:
    static const char *const SFilesDbDefName;

    // AConnection: the connection to use (a new ODBC connection when none is given).
    explicit TBaseFileDM(vimo::DbConnectionPtr AConnection = {});
    virtual ~TBaseFileDM();

    // The release version stored in the files database, or empty. Never raises: a failed
    // connection leaves its reason for GetErrorString.
    QString GetCurrentVersion(bool AReconnectFilesDB);
    QString GetErrorString() const { return FErrorString; }

    // Connects when not connected; answers whether the connection is open, keeping the
    // reason of a failure in FErrorString.
    bool ConnectFilesDb();

    vimo::DbConnection &FileDbConnection() { return *FFileDbConnection; }

protected:
    // Connects when not connected; a failure raises EFileDatamoduleError.
    void ConnectFilesDbOrRaise();

    vimo::DbConnectionPtr FFileDbConnection;
    TFilesQuery FilesQuery_;
    QString FErrorString;

private:
    void OpenOnDefinition();
};
