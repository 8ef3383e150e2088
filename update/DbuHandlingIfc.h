#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Receives one progress line of a database upgrade (on the thread that runs the upgrade).
using TDisplayProc = std::function<void(const QString &AText)>;

// Upgrade of a lab database and the jobs that set up and verify whole databases. Every
// operation runs on the main connection of the database module.
class IDbuHandling {
public:
    virtual ~IDbuHandling() = default;

    // Runs the base-data check script once per database name, in order.
    virtual void CheckKliniker(const QStringList &AKlinNrLista) = 0;
    // Upgrades the database the main connection is using; answers the number of steps run.
    // Touches no window and no cursor: it runs on a pool thread.
    virtual int ExecuteDbu(const TDisplayProc &ADisplaying) = 0;
    virtual QString ExecuteMessagingCheck() = 0;
    virtual void ExecuteUserCheck() = 0;
    // The last upgrade could not return its database to multi-user mode: another user held it.
    virtual bool GetDbLocked() = 0;
    // The errors of the last operation: the engine's own, then the script runner's.
    virtual QString GetErrorString() = 0;
    virtual QString GetSpool() = 0;
    virtual bool HasFilesInFilesDb() = 0;
    virtual void RunCreateFilesDbScript() = 0;
};

class IDbuHandlingEx : public IDbuHandling {
public:
    virtual bool CommonDbExists() = 0;
    virtual void RunCreateCommonDbScript() = 0;
    // The number of steps the last upgrade applied and recorded, also when it ended with an
    // error: the report of a failed lab tells how far that lab got. An engine that does not
    // count answers 0.
    virtual int GetDbuCounter() { return 0; }
};
using IDbuHandlingExPtr = std::shared_ptr<IDbuHandlingEx>;
