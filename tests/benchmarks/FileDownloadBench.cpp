// Downloads a 256 MB file from the download-server fixture on loopback into a files database
// (SQLite through ODBC) with the cloud update, and the same URL with curl; prints both
// throughputs, their ratio and our peak resident memory. The server runs in a child process,
// so its copy of the file does not count against ours.
#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcConnection.h"
#include "tests/support/DownloadServerFixture.h"
#include "update/CloudHandling.h"
#include "update/Downloader.h"
#include "update/FileDM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kSize = 256LL << 20;
const char *const kName = "big.cab";

[[noreturn]] void serve(int AWriteFd, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DownloadServerFixture server;
    QByteArray big(kSize, Qt::Uninitialized);
    for (qint64 i = 0; i < kSize; ++i)
        big[i] = char(i * 2654435761u >> 24);
    server.setFile(QString::fromLatin1(kName), big);
    big.clear();
    server.setFileList("[files]\ncount=1\n[file1]\nnr=1\ndescription=Stor\nfilename=big.cab\nversion=1\nismaster=1\n");
    const quint16 port = server.port();
    (void)!write(AWriteFd, &port, sizeof port);
    ::close(AWriteFd);
    app.exec();
    _exit(0);
}

double curlSeconds(const QString &ABase, const QString &ADir)
{
    const QString jar = ADir + QStringLiteral("/jar");
    auto run = [&](const QString &url, const QString &out) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {"-s", "-b", jar, "-c", jar, "-o", out, url});
        curl.waitForFinished(-1);
        return curl.readAllStandardOutput();
    };
    const QString hello = ADir + QStringLiteral("/hello");
    run(ABase + QStringLiteral("dl.php?op=HELLO"), hello);
    QFile f(hello);
    f.open(QIODevice::ReadOnly);
    const QByteArray hash = DownloadServerFixture::loginHash(f.readAll(), DownloadServerFixture::defaultPassword());
    run(ABase + QStringLiteral("dl.php?op=LOGIN&hash=") + QString::fromLatin1(hash), QStringLiteral("/dev/null"));
    QElapsedTimer timer;
    timer.start();
    run(ABase + QStringLiteral("dl.php?op=GET&fil=") + QString::fromLatin1(kName), QStringLiteral("/dev/null"));
    return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char **argv)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        serve(fds[1], argc, argv);
    }
    ::close(fds[1]);
    quint16 port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port)
        return 1;

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("VIMO_ROOT", dir.filePath(QStringLiteral("root")).toUtf8());
    const QString base = QStringLiteral("http://127.0.0.1:%1/DUX/VimoDUXv8/").arg(port);
    vimo::ConnectionParams params;
    params.setValue(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    params.setValue(QStringLiteral("Database"), dir.filePath(QStringLiteral("files.db")));
    vimo::ConnectionDefManager::instance().add(QStringLiteral("FILESDBSETTINGS"), params);
    {
        vimo::OdbcConnection c;
        c.params() = params;
        c.execute(QStringLiteral(
            "CREATE TABLE Files (Unr TEXT NOT NULL PRIMARY KEY, FileNumber INTEGER UNIQUE, FileName TEXT NOT NULL, "
            "MasterVersion TEXT, FileVersion TEXT NOT NULL, Updated TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
            "Content BLOB NOT NULL, Description TEXT NOT NULL, Target INTEGER NOT NULL)"));
    }
    const double curl = curlSeconds(base, dir.path());

    auto downloader = std::make_shared<TDownloader>();
    downloader->SetURL(base);
    downloader->SetPassword(DownloadServerFixture::defaultPassword());
    TCloudHandling cloud(std::make_shared<TFileDM>(), downloader);
    cloud.GetFileInfoList();  // login and list outside the measured part, as for curl
    QElapsedTimer timer;
    timer.start();
    cloud.UpdateFileStorage([](const QString &) {});
    const double ours = timer.nsecsElapsed() / 1e9;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double mb = kSize / 1048576.0;
    std::printf("curl -o /dev/null:          %8.1f MB/s\n", mb / curl);
    std::printf("download into files db:     %8.1f MB/s\n", mb / ours);
    std::printf("ratio ours/curl:            %8.2f\n", curl / ours);
    std::printf("peak resident memory (ours): %7.1f MB (file %.0f MB)\n", usage.ru_maxrss / 1024.0, mb);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return 0;
}
