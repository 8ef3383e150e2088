#include "shell/HelpAndVersion.h"

#include "foundation/VimoVerInfo.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool IsOpen(int AFd)
{
    return ::fcntl(AFd, F_GETFD) >= 0;
}

// As Linux commands do: an answer that did not reach standard output (a full disk, a closed
// stream) is said on standard error and ends with 1, so a script that keeps the answer learns it
// has none. Said only to a standard error that was open from the start: a file opened since may
// have taken its number.
int WriteFailed(int AError, bool AErrorOpen)
{
    if (AErrorOpen)
        std::fprintf(stderr, "vimoduxverktyg: skrivfel på standard ut: %s\n", std::strerror(AError));
    return 1;
}

// Answers 0, or the error of the write.
int WriteOut(const QString &AText)
{
    const QByteArray bytes = AText.toUtf8();
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0)
        return errno ? errno : EIO;
    return 0;
}

}  // namespace

QString HelpText()
{
    return QStringLiteral(
        "Användning: vimoduxverktyg [PARAMETER]...\n"
        "Startar Vimo Verktyg, administrationsverktyget för Dux-systemet. Verktyget skriver i\n"
        "mappar som hela datorn delar och behöver administratörsrättigheter: kommandot\n"
        "vimoduxverktyg frågar efter administratörens lösenord (pkexec) när root inte startar det.\n"
        "\n"
        "Parametrar (små eller stora bokstäver):\n"
        "  test          använd tillverkarens testtjänster: testadressen för hämtning och\n"
        "                testservern för meddelanden\n"
        "  updatelocal   godtas, ändrar ingenting\n"
        "\n"
        "  --help        visa den här hjälpen och avsluta\n"
        "  --version     visa versionen och avsluta\n"
        "\n"
        "Miljö:\n"
        "  VIMO_ROOT     en mapp: verktyget startar som användaren, utan lösenord, och håller\n"
        "                datorns mappar och registret under den mappen\n");
}

// The version block of the running program is read through the application's own file, which
// Qt names only once an application object exists: a core one, which needs no display.
QString VersionText(int argc, char **argv)
{
    // The program's name only: no argument of the caller's reaches Qt, as in a start with rights
    // the caller lacks.
    int programOnly = std::min(argc, 1);
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(programOnly, argv);
    const TVimoVerInfo info;
    QString version;
    QString notice;
    try {
        version = info.FileVersion();
        notice = info.FileCopyright();
    } catch (const EVimoVerInfo &) {
        // A program without version block still names itself, as its window does.
    }
    return QStringLiteral("Vimo Verktyg %1\n").arg(version) + (notice.isEmpty() ? QString() : notice + '\n');
}

std::optional<int> AnswerHelpOrVersion(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0;
        if (!help && std::strcmp(argv[i], "--version") != 0)
            continue;
        // Looked at before the version is read: Qt opens files for it, and the first would take
        // a closed standard output's number and get the answer.
        const bool errorOpen = IsOpen(STDERR_FILENO);
        if (!IsOpen(STDOUT_FILENO))
            return WriteFailed(EBADF, errorOpen);
        if (const int error = WriteOut(help ? HelpText() : VersionText(argc, argv)))
            return WriteFailed(error, errorOpen);
        return 0;
    }
    return std::nullopt;
}
