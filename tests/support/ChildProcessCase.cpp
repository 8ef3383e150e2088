/*
 * Keeps the child's temporary root in a global so FinishChild can remove it, since nothing is
 * destroyed on _Exit.
 */
#include "tests/support/ChildProcessCase.h"

#include <QTemporaryDir>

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
    // _Exit flushes no stdio buffers, so output is pushed out first.
    std::fflush(nullptr);
    std::_Exit(AOk ? 0 : 1);
}
