#pragma once

#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/DbConnection.h"

#include <QString>
#include <QStringList>

#include <functional>

// Work on a short-lived connection.
using TTempConnectionEvent = std::function<void(vimo::DbConnection &)>;
// Makes a new, closed connection; empty means an ODBC connection.
using TConnectionFactory = std::function<vimo::DbConnectionPtr()>;

// Shared operations on named connection definitions. None of them opens or closes a
// connection that already exists.
class TFireDacUtils {
public:
    TFireDacUtils() = delete;

    // The definition of that name; a missing one is first added with DriverID ADriverName
    // ("MSSQL" when empty). An existing one is returned unchanged.
    static vimo::ConnectionDefPtr GetConnectionDef(const QString &ADefinitionName,
                                                   const QString &ADriverName = QString());
    // Every parameter but NAME, under its upper-case name; an empty value removes it in ADest.
    static void CopyParamValues(const vimo::ConnectionParams &AOrig, vimo::ConnectionParams &ADest);
    // Every "name=value" line, under the name as written.
    static void CopyParamValuesFromStrings(const QStringList &AOrig, vimo::ConnectionParams &ADest);
    // Empties user name and password and sets OSAuthent to "NO".
    static void RemoveConnectionLogin(const QString &ADefinitionName);
    // Runs AEvent on a new connection to "master" of AServerName with the operating-system
    // login (definition "temp"); the callback opens it. Connection and definition are gone
    // afterwards, also when something failed.
    static void HandleServerMasterDatabaseWithOsAuthentication(const QString &AServerName,
                                                               const QString &ADriverName,
                                                               const TTempConnectionEvent &AEvent,
                                                               const TConnectionFactory &AFactory = {});

    // A new connection from the factory, or an ODBC connection when none is given.
    static vimo::DbConnectionPtr NewConnection(const TConnectionFactory &AFactory);
};
