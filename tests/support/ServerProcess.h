#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

// Helpers for test peers that run as programs of their own (database servers, brokers).

struct RunAs {
    bool drop = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Starts a program (args[0] is its path) with its output appended to logPath, in workFolder, as
// another user when asked. The child gets deathSignal when this process dies, so a crashed test
// run leaves no server behind (the signal is set after the user change, which would clear it).
pid_t spawnServer(const QStringList &args, const QString &workFolder, const QString &logPath,
                  const RunAs &as, int deathSignal);

// The exit status once the process has ended within the time; nothing while it still runs.
std::optional<int> waitExit(pid_t pid, int timeoutMs);

// Sends signal, waits up to timeoutMs, then kills. Reaps the process.
void stopServer(pid_t pid, int signal, int timeoutMs);

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeLoopbackPort();

// The one server of a kind for this process, made by start() at the first call and stopped when
// the process ends. A failed start is remembered: every later call raises the same error at
// once, rather than each test waiting for a server that cannot start.
template <typename Server, typename Start>
Server &startedOnce(Start start)
{
    static std::unique_ptr<Server> server;
    static std::string failure;
    if (!failure.empty())
        throw std::runtime_error(failure);
    if (!server) {
        try {
            server = start();
        } catch (const std::exception &e) {
            failure = e.what();
            throw;
        }
    }
    return *server;
}
