// Downloads a 256 MB file from the download-server fixture on loopback into a files database
// (SQLite through ODBC) with the cloud update, and the same URL with curl. Prints both
// throughputs, their ratio and the peak resident memory, beside two part-measurements that
// show where time and memory go: the HTTP client into a sink that drops the bytes, and the
// database write alone from a file on disk.
//
// The server runs in a child process, and every measured run is a process of its own (this
// program started again with --stage), so each peak RSS belongs to that run only.
//
// The store: SQLite in a folder on tmpfs (/dev/shm when it exists) with a 64 KB page size.
// SQL Server writes a FILESTREAM value as one file on its own disks; on this machine the
// stand-in should not measure the virtual disk's fsync, nor 65 000 separate 4 KB page writes.
#include "platform/http/HttpClient.h"
#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcConnection.h"
#include "tests/support/DownloadServerFixture.h"
#include "update/CloudHandling.h"
#include "update/Downloader.h"
#include "update/FileDM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr qint64 kSize = 256LL << 20;
constexpr int kRounds = 3;
const char *const kName = "big.cab";
const char *const kFileList =
    "[files]\ncount=1\n[file1]\nnr=1\ndescription=Stor\nfilename=big.cab\nversion=1\nismaster=1\n";

QByteArray bigContent()
{
    QByteArray big(kSize, Qt::Uninitialized);
    for (qint64 i = 0; i < kSize; ++i)
        big[i] = char(i * 2654435761u >> 24);
    return big;
}

[[noreturn]] void serve(int AWriteFd, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DownloadServerFixture server;
    server.setFile(QString::fromLatin1(kName), bigContent());
    server.setFileList(kFileList);
    const quint16 port = server.port();
    (void)!write(AWriteFd, &port, sizeof port);
    ::close(AWriteFd);
    app.exec();
    _exit(0);
}

vimo::ConnectionParams storeParams(const QString &ADbFile)
{
    vimo::ConnectionParams params;
    params.setValue(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    params.setValue(QStringLiteral("Database"), ADbFile);
    return params;
}

void createStore(const QString &ADbFile)
{
    QFile::remove(ADbFile);
    vimo::OdbcConnection c;
    c.params() = storeParams(ADbFile);
    c.execute(QStringLiteral("PRAGMA page_size = 65536"));
    c.execute(QStringLiteral(
        "CREATE TABLE Files (Unr TEXT NOT NULL PRIMARY KEY, FileNumber INTEGER UNIQUE, FileName TEXT NOT NULL, "
        "MasterVersion TEXT, FileVersion TEXT NOT NULL, Updated TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
        "Content BLOB NOT NULL, Description TEXT NOT NULL, Target INTEGER NOT NULL)"));
}

void checkStored(const QString &ADbFile)
{
    vimo::OdbcConnection c;
    c.params() = storeParams(ADbFile);
    const qint64 stored = c.execute(QStringLiteral("SELECT length(Content) FROM Files")).scalar().toLongLong();
    if (stored != kSize) {
        std::fprintf(stderr, "stored %lld bytes, expected %lld\n", stored, kSize);
        std::exit(2);
    }
}

std::shared_ptr<TDownloader> loggedInDownloader(const QString &ABase)
{
    auto downloader = std::make_shared<TDownloader>();
    downloader->SetURL(ABase);
    downloader->SetPassword(DownloadServerFixture::defaultPassword());
    downloader->Connect();
    return downloader;
}

// The peak resident memory of this process in MB. Read from the process itself: the
// ru_maxrss that wait4 reports for a spawned child carries the parent's peak across the exec.
double ownPeakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// One measured run; prints its seconds and its peak RSS on stdout.
int runStage(const QString &AStage, const QString &ABase, const QString &ADir)
{
    const QString db = ADir + QStringLiteral("/files.db");
    const QString body = ADir + QStringLiteral("/body.bin");
    vimo::ConnectionDefManager::instance().add(QStringLiteral("FILESDBSETTINGS"), storeParams(db));
    QElapsedTimer timer;
    if (AStage == QLatin1String("http")) {
        auto downloader = loggedInDownloader(ABase);
        qint64 bytes = 0;
        timer.start();
        downloader->Webber().get(QUrl(ABase + QStringLiteral("dl.php?op=GET&fil=") + QLatin1String(kName)),
                                 [&bytes](const QByteArray &chunk) { bytes += chunk.size(); });
        if (bytes != kSize)
            return 2;
    } else if (AStage == QLatin1String("store")) {
        createStore(db);
        TFileDM files;
        files.GetFilesQuery();
        TFileInfo info;
        info.FileNumber = 1;
        info.FileName = QString::fromLatin1(kName);
        info.Version = QStringLiteral("1");
        info.Description = QStringLiteral("Stor");
        QFile file(body);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        timer.start();
        files.UpdateFileStorageWithFile(info, TDataFileStatus::DoesntExist, file);
    } else {
        createStore(db);
        TCloudHandling cloud(std::make_shared<TFileDM>(), loggedInDownloader(ABase));
        cloud.GetFileInfoList();  // login and list outside the measured part, as for curl
        timer.start();
        cloud.UpdateFileStorage([](const QString &) {});
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%.6f %.1f\n", seconds, ownPeakMb());
    std::fflush(stdout);
    if (AStage != QLatin1String("http"))
        checkStored(db);
    return 0;
}

struct Run {
    double seconds = 0;
    double peakMb = 0;
};

// Runs this program again for one stage and collects its time and its own peak RSS.
Run spawnStage(const char *AProgram, const char *AStage, const QString &ABase, const QString &ADir)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const QByteArray base = ABase.toUtf8();
    const QByteArray dir = ADir.toUtf8();
    char *args[] = {const_cast<char *>(AProgram), const_cast<char *>("--stage"), const_cast<char *>(AStage),
                    const_cast<char *>(base.constData()), const_cast<char *>(dir.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, AProgram, &actions, nullptr, args, environ) != 0)
        std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char text[64] = {};
    const ssize_t n = read(out[0], text, sizeof text - 1);
    ::close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "stage %s failed\n", AStage);
        std::exit(1);
    }
    char *rest = nullptr;
    const double seconds = std::strtod(text, &rest);
    return {seconds, std::strtod(rest, nullptr)};
}

double curlSeconds(const QString &ABase, const QString &ADir)
{
    const QString jar = ADir + QStringLiteral("/jar");
    auto run = [&](const QString &url, const QString &out) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {"-s", "-b", jar, "-c", jar, "-o", out, url});
        curl.waitForFinished(-1);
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

QString storeFolderBase()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/vimo-benchXXXXXX")
                                                              : QString();
}

void print(const char *ALabel, double ASeconds, double APeakMb = -1)
{
    const double mb = kSize / 1048576.0;
    if (APeakMb < 0)
        std::printf("%-34s %8.1f MB/s\n", ALabel, mb / ASeconds);
    else
        std::printf("%-34s %8.1f MB/s   peak RSS %7.1f MB\n", ALabel, mb / ASeconds, APeakMb);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--stage") == 0) {
        QCoreApplication app(argc, argv);
        qputenv("VIMO_ROOT", (QString::fromUtf8(argv[4]) + QStringLiteral("/root")).toUtf8());
        return runStage(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]));
    }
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
    const QString tmpl = storeFolderBase();
    QTemporaryDir dir = tmpl.isEmpty() ? QTemporaryDir() : QTemporaryDir(tmpl);
    const QString base = QStringLiteral("http://127.0.0.1:%1/DUX/VimoDUXv8/").arg(port);
    {
        QFile body(dir.filePath(QStringLiteral("body.bin")));
        body.open(QIODevice::WriteOnly);
        body.write(bigContent());
    }
    // Loopback speed on a shared machine varies from run to run: each figure is the best of
    // kRounds, memory the highest seen.
    double curl = 1e9;
    Run http{1e9, 0}, store{1e9, 0}, full{1e9, 0};
    auto keepBest = [](Run &best, const Run &run) {
        best.seconds = qMin(best.seconds, run.seconds);
        best.peakMb = qMax(best.peakMb, run.peakMb);
    };
    for (int round = 0; round < kRounds; ++round) {
        curl = qMin(curl, curlSeconds(base, dir.path()));
        keepBest(http, spawnStage(argv[0], "http", base, dir.path()));
        keepBest(store, spawnStage(argv[0], "store", base, dir.path()));
        keepBest(full, spawnStage(argv[0], "full", base, dir.path()));
    }

    std::printf("file %lld MB, store in %s, best of %d\n", kSize >> 20, qPrintable(dir.path()), kRounds);
    print("curl -o /dev/null:", curl);
    print("HTTP client into a null sink:", http.seconds, http.peakMb);
    print("store only (file -> files db):", store.seconds, store.peakMb);
    print("download into files db:", full.seconds, full.peakMb);
    std::printf("%-34s %8.2f\n", "ratio ours/curl:", curl / full.seconds);
    std::printf("%-34s %8.1f MB (download run minus null-sink run)\n", "RSS beyond the HTTP client:",
                full.peakMb - http.peakMb);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return 0;
}
