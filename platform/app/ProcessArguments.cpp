/*
 * Records argv before QApplication strips its own options, and answers with that copy, else the
 * application object's arguments.
 */
#include "platform/app/ProcessArguments.h"

#include <QCoreApplication>

#include <optional>

namespace vimo {

namespace {

std::optional<QStringList> GRecorded;

}  // namespace

void recordProcessArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    // A null entry ends the list early, whatever argc says.
    for (int i = 0; i < argc && argv[i]; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    GRecorded = arguments;
}

QStringList processArguments()
{
    if (GRecorded)
        return *GRecorded;
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
}

}  // namespace vimo
