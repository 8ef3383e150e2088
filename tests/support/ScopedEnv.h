#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace vimo {

// Sets or clears an environment variable for the lifetime of the object and restores what was
// there before, so a test sees the same world whatever the caller's environment holds.
class ScopedEnv {
public:
    // Sets the variable to the value.
    ScopedEnv(const char *name, const QByteArray &value) : ScopedEnv(name) { qputenv(name, value); }
    // Clears the variable.
    explicit ScopedEnv(const char *name)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name))
    {
        qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *FName;
    bool FHad;
    QByteArray FOld;
};

}  // namespace vimo
