/*
 * Keeps named connection parameter sets in a process-wide map from upper-cased name to shared
 * definition. The manager's mutex guards the map and each definition's mutex guards its
 * parameters, and no method holds both at once. Callers get shared pointers, so a definition that
 * is removed or replaced stays usable by whoever still holds it but is no longer reached through
 * the manager.
 */
#include "platform/odbc/ConnectionDefs.h"

#include "platform/core/Exception.h"

#include <utility>

namespace vimo {

ConnectionDef::ConnectionDef(QString name, ConnectionParams params)
    : FName(std::move(name)), FParams(std::move(params))
{
}

ConnectionParams ConnectionDef::params() const
{
    std::lock_guard lock(FMutex);
    // Returns a copy, so the caller reads it without holding the lock.
    return FParams;
}

void ConnectionDef::setParams(const ConnectionParams &params)
{
    std::lock_guard lock(FMutex);
    FParams = params;
}

QString ConnectionDef::value(const QString &name) const
{
    std::lock_guard lock(FMutex);
    return FParams.value(name);
}

void ConnectionDef::setValue(const QString &name, const QString &value)
{
    std::lock_guard lock(FMutex);
    FParams.setValue(name, value);
}

void ConnectionDef::edit(const std::function<void(ConnectionParams &)> &change)
{
    std::lock_guard lock(FMutex);
    // change runs under the definition's lock, so it must not call other methods of this same
    // definition, since std::mutex is not recursive.
    change(FParams);
}

ConnectionDefManager &ConnectionDefManager::instance()
{
    static ConnectionDefManager manager;
    return manager;
}

ConnectionDefPtr ConnectionDefManager::add(const QString &name, const ConnectionParams &params)
{
    auto def = std::make_shared<ConnectionDef>(name, params);
    std::lock_guard lock(FMutex);
    // The key is the upper-cased name, so "Sales" and "SALES" share the key "SALES" and the later
    // add replaces the earlier one.
    FDefs[name.toUpper()] = def;
    return def;
}

ConnectionDefPtr ConnectionDefManager::find(const QString &name) const
{
    std::lock_guard lock(FMutex);
    const auto it = FDefs.find(name.toUpper());
    return it == FDefs.end() ? nullptr : it->second;
}

ConnectionDefPtr ConnectionDefManager::get(const QString &name) const
{
    // find releases the map lock before returning, so setParams in modify locks only the
    // definition.
    ConnectionDefPtr def = find(name);
    if (!def)
        throw Exception(QStringLiteral("Connection definition \"%1\" not found").arg(name));
    return def;
}

void ConnectionDefManager::modify(const QString &name, const ConnectionParams &params)
{
    get(name)->setParams(params);
}

bool ConnectionDefManager::remove(const QString &name)
{
    std::lock_guard lock(FMutex);
    return FDefs.erase(name.toUpper()) > 0;
}

QStringList ConnectionDefManager::names() const
{
    std::lock_guard lock(FMutex);
    QStringList result;
    // The map orders names by upper-case key, but each entry answers the spelling it was added
    // with.
    for (const auto &entry : FDefs)
        result << entry.second->name();
    return result;
}

void ConnectionDefManager::clear()
{
    std::lock_guard lock(FMutex);
    // Holders of shared pointers keep their definitions; only the names disappear.
    FDefs.clear();
}

}  // namespace vimo
