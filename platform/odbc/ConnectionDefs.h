#pragma once

#include "platform/odbc/ConnectionParams.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vimo {

// A named set of connection parameters, kept in memory by ConnectionDefManager. Connections
// bound to the name read the parameters when they open, so a change here reaches the next open.
// The parameter "DriverID" chooses the driver profile (see OdbcDriverProfile).
class ConnectionDef {
public:
    ConnectionDef(QString name, ConnectionParams params);

    const QString &name() const { return FName; }
    ConnectionParams params() const;
    void setParams(const ConnectionParams &params);
    QString value(const QString &name) const;
    void setValue(const QString &name, const QString &value);
    // Runs `change` on the parameters under the definition's lock, for several edits at once.
    void edit(const std::function<void(ConnectionParams &)> &change);

private:
    const QString FName;
    mutable std::mutex FMutex;
    ConnectionParams FParams;
};

using ConnectionDefPtr = std::shared_ptr<ConnectionDef>;

// The process-wide manager of named connection definitions. Names compare without regard to
// letter case. Definitions live in memory only; nothing is saved.
class ConnectionDefManager {
public:
    static ConnectionDefManager &instance();

    // Adds a definition; an existing one of that name is replaced.
    ConnectionDefPtr add(const QString &name, const ConnectionParams &params = {});
    // The definition of that name, or null.
    ConnectionDefPtr find(const QString &name) const;
    // The definition of that name; raises vimo::Exception when there is none.
    ConnectionDefPtr get(const QString &name) const;
    bool exists(const QString &name) const { return find(name) != nullptr; }
    // Replaces the parameters of an existing definition; raises when there is none.
    void modify(const QString &name, const ConnectionParams &params);
    // Removes the definition; answers whether there was one.
    bool remove(const QString &name);
    QStringList names() const;
    void clear();

private:
    ConnectionDefManager() = default;

    mutable std::mutex FMutex;
    std::map<QString, ConnectionDefPtr> FDefs;  // keyed by upper-case name
};

}  // namespace vimo
