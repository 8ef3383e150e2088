#pragma once

#include <QFile>
#include <QtGlobal>

namespace vimo {

// Gives the test process a login uid for the lifetime of the object and puts the old one back:
// what su, sudo and pkexec leave to a root run and what a test cannot set through the
// environment. The kernel lets a process with the audit control capability (root here) write
// its own /proc/self/loginuid; children inherit it. Where it refuses (not root, or the login
// uid made immutable), isSet() is false and nothing changed.
class ScopedLoginUid {
public:
    static constexpr quint32 kUnset = 4294967295u;

    explicit ScopedLoginUid(quint32 uid) : FOld(current()) { FSet = write(uid) && current() == uid; }
    ~ScopedLoginUid()
    {
        if (FSet)
            write(FOld);
    }
    ScopedLoginUid(const ScopedLoginUid &) = delete;
    ScopedLoginUid &operator=(const ScopedLoginUid &) = delete;

    bool isSet() const { return FSet; }

    static quint32 current()
    {
        QFile file(QStringLiteral("/proc/self/loginuid"));
        if (!file.open(QIODevice::ReadOnly))
            return kUnset;
        bool ok = false;
        const quint32 uid = file.readAll().trimmed().toUInt(&ok);
        return ok ? uid : kUnset;
    }

private:
    static bool write(quint32 uid)
    {
        QFile file(QStringLiteral("/proc/self/loginuid"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray text = QByteArray::number(uid);
        return file.write(text) == text.size();
    }

    quint32 FOld;
    bool FSet = false;
};

}  // namespace vimo
