/*
 * Gives each test its own SQLite files database in a temporary folder, registered under a
 * connection definition in SetUp and removed again in TearDown. SetUp also points VIMO_ROOT at a
 * subfolder of that temporary folder. It saves the old value first, so TearDown can restore it or
 * unset it. scalar and addRow each open a new ODBC connection to the same database file, so they
 * see the rows that the code under test has written.
 */
#include "tests/update/FilesDbFixture.h"

#include "platform/odbc/ConnectionDefs.h"
#include "platform/odbc/OdbcConnection.h"
#include "tests/support/SqliteFilesDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

void FilesDbTest::SetUp()
{
    ASSERT_TRUE(FTmp.isValid());
    // qgetenv returns a null array when the variable is unset, and TearDown uses that to unset it
    // again instead of setting it to empty.
    FOldRoot = qgetenv("VIMO_ROOT");
    qputenv("VIMO_ROOT", path(QStringLiteral("root")).toUtf8());
    const QString db = path(QStringLiteral("files.db"));
    vimo::defineSqliteFilesDb(db);
    vimo::createSqliteFilesDb(db);
}

void FilesDbTest::TearDown()
{
    vimo::ConnectionDefManager::instance().remove(QStringLiteral("FILESDBSETTINGS"));
    if (FOldRoot.isNull())
        qunsetenv("VIMO_ROOT");
    else
        qputenv("VIMO_ROOT", FOldRoot);
}

QVariant FilesDbTest::scalar(const QString &ASql)
{
    vimo::OdbcConnection connection;
    connection.params() = vimo::sqliteFilesDbParams(path(QStringLiteral("files.db")));
    const vimo::DbResult result = connection.execute(ASql);
    // A statement that returns no result set, such as DELETE, gives an invalid QVariant instead of
    // calling scalar on an empty result.
    return result.resultSets.isEmpty() ? QVariant() : result.scalar();
}

void FilesDbTest::addRow(int ANr, const QString &AFileName, const QString &AVersion, int ATarget,
                         const QByteArray &AContent, const QString &ADescription,
                         const QVariant &AMaster)
{
    vimo::OdbcConnection connection;
    connection.params() = vimo::sqliteFilesDbParams(path(QStringLiteral("files.db")));
    // A null AMaster is bound as a null of string type, so MasterVersion gets SQL NULL. An empty
    // description falls back to the file name, and Unr gets a new upper-case braced UUID for each
    // row.
    connection.execute(
        QStringLiteral("INSERT INTO Files (Unr, FileNumber, FileName, MasterVersion, FileVersion, "
                       "Content, Description, Target) VALUES (:u, :n, :f, :m, :v, :c, :d, :t)"),
        {{QStringLiteral("u"), QUuid::createUuid().toString(QUuid::WithBraces).toUpper()},
         {QStringLiteral("n"), ANr},
         {QStringLiteral("f"), AFileName},
         {QStringLiteral("m"), AMaster.isNull() ? QVariant(QMetaType::fromType<QString>()) : AMaster},
         {QStringLiteral("v"), AVersion},
         {QStringLiteral("c"), AContent},
         {QStringLiteral("d"), ADescription.isEmpty() ? AFileName : ADescription},
         {QStringLiteral("t"), ATarget}});
}

QByteArray FilesDbTest::readFile(const QString &APath)
{
    QFile f(APath);
    // A file that cannot be opened reads as the marker <missing>, so a failing comparison shows a
    // visible value rather than an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void FilesDbTest::writeFile(const QString &APath, const QByteArray &AContent)
{
    // Parent folders are created first, so tests can write straight into nested paths such as
    // prog/Vimo.exe.
    QDir().mkpath(QFileInfo(APath).path());
    QFile f(APath);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(AContent);
}
