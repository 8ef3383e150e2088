#pragma once

#include "database/MsSqlDmIfc.h"

#include <functional>

using TProc = std::function<void()>;

// The main database module with the common database, listeners on connect and disconnect,
// and switching the session's current database. The base interface is virtual, so one module
// class can implement both.
class IMsSqlExDmInterface : public virtual IMsSqlDmInterface {
public:
    virtual QString GetSettingsCommonDatabaseName() = 0;
    // Replaces any earlier listener; an empty function removes it.
    virtual void SetAfterConnectListener(TProc AAfterConnectProc) = 0;
    virtual void SetAfterDisconnectListener(TProc AAfterDisconnectProc) = 0;
    // Runs "USE [name];" on the main connection, the name quoted as QUOTENAME does.
    virtual void UseDatabase(const QString &ADatabaseName) = 0;
};

using IMsSqlExDmInterfacePtr = std::shared_ptr<IMsSqlExDmInterface>;
