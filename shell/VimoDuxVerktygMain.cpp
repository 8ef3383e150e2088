#include "shell/VimoDuxVerktygMain.h"

#include <QApplication>

int RunVimoDuxVerktyg(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Vimo Verktyg"));
    return 0;
}
