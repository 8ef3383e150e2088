#pragma once

#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace vimo {

// One running instance per name and invoking session: user and display (InvokingSession.h), so
// administrators who start the tool through pkexec, all as root, each have their own. The lock
// is an flock() on a file in the user's
// runtime folder: the kernel drops it when the holder dies, so a crashed instance never blocks
// the next start, and a lock file left behind by it is simply taken over.
// The holder also listens on a local socket of the same name, so a later start can tell it that
// it was started again; each ping calls the holder's ping handler (bring its window forward).
class SingleInstance {
public:
    enum class Outcome { Acquired, HeldElsewhere, Failed };

    explicit SingleInstance(QString name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the lock without waiting. Failed means the lock file could not be opened at all.
    Outcome tryAcquire();
    bool isHolder() const { return FFd >= 0; }

    // Pings the holder; waits at most timeoutMs. True when a holder took the ping.
    bool notifyHolder(int timeoutMs = 1000) const;

    // How many pings this holder has accepted.
    int pingsReceived() const { return FPings; }
    // Called on the holder's thread for every ping; none: pings are only counted.
    void setPingHandler(std::function<void()> handler) { FOnPing = std::move(handler); }

    QString lockFilePath() const;
    QString socketPath() const;

    // $XDG_RUNTIME_DIR when set and present, else /tmp/vimo-<uid> (created 0700, owned by us).
    static QString runtimeFolder();
    // Where the environment names no runtime folder (pkexec, su -l and sudo give root none, nor
    // has a start outside a desktop session), names this one in XDG_RUNTIME_DIR, for Qt and the
    // programs started from here: Qt would otherwise make a folder of its own in the temporary
    // folder and say so on standard error at every start. Only a folder that is ours and private
    // is named. Call it before the application object and before any other thread.
    static void nameRuntimeFolderWhereUnset();

    // Removes the socket file of every holder in this process, for an end that runs no
    // destructor (QuickExit.h): the socket belongs to the running tool and must not outlive it.
    // The lock file stays, as it does after any end.
    static void removeSocketsOfThisProcess();

private:
    void listen();

    QString FName;
    // The file name of the lock and the socket without extension: the name and the session in
    // which the object was made.
    QString FFileStem;
    int FFd = -1;
    int FPings = 0;
    std::function<void()> FOnPing;
    std::unique_ptr<QLocalServer> FServer;
};

}  // namespace vimo
