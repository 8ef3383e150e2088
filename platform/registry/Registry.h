#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace vimo {

enum class RegistryHive { CurrentUser, LocalMachine };

enum class RegistryValueType { None, String, ExpandString, DWord, QWord, Binary, MultiString };

// A registry operation that cannot be done: a value of another type than asked for, a missing
// value read as a number, a write that cannot be stored, a damaged hive file.
class RegistryError : public Exception {
public:
    using Exception::Exception;
};

// A small file-backed registry in the manner of the Windows one: two hives of keys, each key
// holding typed values and sub-keys; key and value names are case-insensitive and keep the case
// they were created with. Key paths use '\'; a path starting with '\' starts at the hive,
// any other path at the open key.
//
// Nothing is cached: every call reads the hive file, and every change is a read-modify-write
// under an exclusive lock followed by an atomic replace of the file, so several processes and
// several Registry objects see each other's changes and lose none.
class Registry {
public:
    explicit Registry(RegistryHive hive = RegistryHive::CurrentUser);

    RegistryHive rootKey() const { return FHive; }
    // Switching the hive closes the open key.
    void setRootKey(RegistryHive hive);
    // The open key's path from the hive, without leading '\'; empty at the hive itself.
    QString currentPath() const { return FCurrentPath; }

    // Opens the key; with canCreate a missing key (and its parents) is created. False when
    // the key is missing (or cannot be created); the open key is then unchanged.
    bool openKey(const QString &key, bool canCreate);
    // As openKey without creating; writes through this object then raise until another open.
    bool openKeyReadOnly(const QString &key);
    void closeKey();

    bool keyExists(const QString &key) const;
    bool createKey(const QString &key);
    // Deletes the key with all its values and sub-keys; false when it does not exist.
    bool deleteKey(const QString &key);
    // Copies the values and sub-keys of source into dest (created when missing; existing
    // values of the same name are replaced). False when source does not exist.
    bool copyKey(const QString &source, const QString &dest);

    QStringList keyNames() const;
    QStringList valueNames() const;
    bool hasSubKeys() const;
    bool valueExists(const QString &name) const;
    RegistryValueType valueType(const QString &name) const;
    bool deleteValue(const QString &name);

    // A missing value reads as an empty text; a value of another kind raises.
    QString readString(const QString &name) const;
    // These raise for a missing value and for one of another kind.
    int readInteger(const QString &name) const;
    quint64 readQWord(const QString &name) const;
    QByteArray readBinary(const QString &name) const;
    QStringList readMultiString(const QString &name) const;

    void writeString(const QString &name, const QString &value);
    void writeExpandString(const QString &name, const QString &value);
    void writeInteger(const QString &name, int value);
    void writeQWord(const QString &name, quint64 value);
    void writeBinary(const QString &name, const QByteArray &value);
    void writeMultiString(const QString &name, const QStringList &value);

    // The file that holds a hive.
    static QString hiveFileName(RegistryHive hive);

private:
    QStringList resolve(const QString &key) const;
    void checkWritable(const QString &name) const;

    RegistryHive FHive;
    QString FCurrentPath;
    bool FReadOnly = false;
};

}  // namespace vimo
