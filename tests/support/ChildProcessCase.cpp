#include "tests/support/ChildProcessCase.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {
QTemporaryDir *GRoot = nullptr;
}  // namespace

void UseChildTemporaryRoot()
{
    GRoot = new QTemporaryDir();
    qputenv("VIMO_ROOT", GRoot->path().toLocal8Bit());
}

void FinishChild(bool AOk, const char *AWhy)
{
    if (GRoot)
        GRoot->remove();
    if (!AOk)
        std::fprintf(stderr, "%s\n", AWhy);
    std::fflush(nullptr);
    std::_Exit(AOk ? 0 : 1);
}

ChildTemporaryFolder::ChildTemporaryFolder()
    : FHadBefore(qEnvironmentVariableIsSet("TMPDIR")), FBefore(qgetenv("TMPDIR"))
{
    qputenv("TMPDIR", FFolder.path().toLocal8Bit());
}

ChildTemporaryFolder::~ChildTemporaryFolder()
{
    if (FHadBefore)
        qputenv("TMPDIR", FBefore);
    else
        qunsetenv("TMPDIR");
}
