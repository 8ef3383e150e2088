/*
 * Builds real cabinet archives for tests. Each source file is first written with a fixed
 * modification time. The gcab tool is then run inside the source folder, so the archive stores the
 * relative names given. Failures show up as GoogleTest assertions, not exceptions.
 */
#include "tests/support/GcabCabinet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

void writeFileWithTime(const QString &path, const QByteArray &content, const QDateTime &stamp)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
    f.flush();  // a later flush would stamp the file with the time of writing again
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
}

QString makeCabinetWithGcab(const QString &sourceFolder, const CabinetFiles &files, bool zip,
                            const QString &cabPath, const QDateTime &stamp)
{
    QStringList args{QStringLiteral("-c")};
    if (zip)
        args << QStringLiteral("-z");
    args << cabPath;
    for (const auto &[rel, content] : files) {
        writeFileWithTime(sourceFolder + QLatin1Char('/') + rel, content, stamp);
        // Only the relative name is passed, because gcab runs with sourceFolder as its working
        // folder.
        args << rel;
    }
    QProcess gcab;
    gcab.setWorkingDirectory(sourceFolder);
    gcab.start(QStringLiteral("gcab"), args);
    // Waits at most 30 seconds. A hang or a non-zero exit fails the test, but cabPath is still
    // returned.
    EXPECT_TRUE(gcab.waitForFinished(30000));
    EXPECT_EQ(gcab.exitCode(), 0) << gcab.readAllStandardError().toStdString();
    return cabPath;
}
