#pragma once

// For cases that must run in a child process of their own (a death test), because what they
// exercise may happen once per process, such as building the program's container. The child
// reports through its exit code; _Exit runs no destructors, so the child's temporary folder for
// the known folders is removed here before it exits.

#include "tests/support/ScopedEnv.h"

#include <QTemporaryDir>

// Points VIMO_ROOT at a new temporary folder that FinishChild removes.
void UseChildTemporaryRoot();

[[noreturn]] void FinishChild(bool AOk, const char *AWhy);

inline void CheckChild(bool AOk, const char *AWhy)
{
    if (!AOk)
        FinishChild(false, AWhy);
}

// For a child that ends as the tool ends its process, where no destructor runs and its fixture's
// temporary folders would stay behind: while this lives, the children started take their
// temporary folder (TMPDIR) from it, a folder of the parent's that goes with it.
class ChildTemporaryFolder {
public:
    ChildTemporaryFolder() : FTmpDir("TMPDIR", FFolder.path().toLocal8Bit()) {}

    QString path() const { return FFolder.path(); }

private:
    QTemporaryDir FFolder;
    vimo::ScopedEnv FTmpDir;
};
