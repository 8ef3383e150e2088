#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vimo {
class OdbcConnection;
}

// A files database in SQLite, reached through ODBC under the definition FILESDBSETTINGS, in
// a temporary folder that is also VIMO_ROOT (so temporary work files stay inside it).
class FilesDbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &ARelative) const { return FTmp.filePath(ARelative); }
    // Adds a row directly, beside the code under test.
    void addRow(int ANr, const QString &AFileName, const QString &AVersion, int ATarget,
                const QByteArray &AContent, const QString &ADescription = QString(),
                const QVariant &AMaster = QVariant());
    // Runs SQL on a connection of its own.
    QVariant scalar(const QString &ASql);
    qint64 rowCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM Files")).toLongLong(); }

    static QByteArray readFile(const QString &APath);
    static void writeFile(const QString &APath, const QByteArray &AContent);

    QTemporaryDir FTmp;
    QByteArray FOldRoot;
};
