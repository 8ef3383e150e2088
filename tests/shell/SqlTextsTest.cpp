// Every SQL text the tool sends, recorded from the code that sends it, read the way SQL Server
// would: system names in the case SQL Server declares them (a server with a case-sensitive or
// binary collation compares them so), and the texts parsed by an independent T-SQL parser,
// Debian's sqlfluff with its tsql dialect.

#include "tests/shell/RecordedSqlTexts.h"

#include "platform/odbc/SqlText.h"
#include "tests/support/TsqlTokens.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vimo::TsqlToken;

const QVector<RecordedSqlText> &texts()
{
    static const QVector<RecordedSqlText> recorded = recordSqlTexts();
    return recorded;
}

QString describe(const RecordedSqlText &AText)
{
    return AText.origin + QStringLiteral(":\n") + AText.sql;
}

// --- names in declared case ------------------------------------------------------------------

// System objects and their columns as SQL Server declares them, qualified where one name means
// different objects (sys.tables, INFORMATION_SCHEMA.TABLES).
const QStringList DeclaredQualified{
    "sys.databases", "sys.tables", "sys.master_files", "sys.sysdatabases", "sys.dm_exec_connections",
    "INFORMATION_SCHEMA.TABLES",
};
const QStringList DeclaredNames{
    // system databases
    "master", "tempdb", "model", "msdb",
    // system procedures
    "sp_who2", "sp_executesql",
    // columns of the system views read
    "name", "database_id", "physical_name", "type", "local_net_address", "local_tcp_port", "net_transport",
};

bool isName(const TsqlToken &AToken)
{
    return AToken.kind == TsqlToken::Word || AToken.kind == TsqlToken::BracketName;
}

// Names of the text that differ only in case from a declared one, qualified names taken whole.
QStringList namesInOtherCase(const QString &ASql)
{
    QStringList wrong;
    const QVector<TsqlToken> tokens = vimo::tsqlCodeTokens(ASql);
    auto check = [&](const QString &AName, const QStringList &ADeclared) {
        for (const QString &declared : ADeclared)
            if (AName.compare(declared, Qt::CaseInsensitive) == 0 && AName != declared)
                wrong << AName + QStringLiteral(" (declared ") + declared + QLatin1Char(')');
    };
    for (int i = 0; i < tokens.size(); ++i) {
        if (!isName(tokens.at(i)))
            continue;
        if (i + 2 < tokens.size() && tokens.at(i + 1).value == QLatin1String(".") && isName(tokens.at(i + 2))) {
            check(tokens.at(i).value + QLatin1Char('.') + tokens.at(i + 2).value, DeclaredQualified);
            i += 2;
            continue;
        }
        // "(NAME = ..." of a file's description is a keyword, not the column.
        const bool fileSpecKeyword = i > 0 && tokens.at(i - 1).value == QLatin1String("(") && i + 1 < tokens.size()
                                     && tokens.at(i + 1).value == QLatin1String("=");
        if (!fileSpecKeyword)
            check(tokens.at(i).value, DeclaredNames);
    }
    return wrong;
}

TEST(SqlTextsTest, SystemNamesStandInTheCaseTheServerDeclaresThem)
{
    ASSERT_GT(texts().size(), 40);
    for (const RecordedSqlText &text : texts()) {
        const QStringList wrong = namesInOtherCase(text.sql);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(", ")).toStdString() << " in "
                                     << describe(text).toStdString();
    }
}

// --- parsed as T-SQL ------------------------------------------------------------------------

// A form of T-SQL that sqlfluff 1.4.5's tsql dialect cannot parse. Where a line of a text starts
// with it, the whole line must match the strict pattern written from the form's documented
// grammar; the parser then sees a plain statement in its place.
struct UnknownForm {
    const char *form;
    const char *grammar;  // as SQL Server's documentation gives it, the parts the tool uses
    QRegularExpression start;
    QRegularExpression strict;
};

const QString QuotedName = QStringLiteral(R"(\[(?:[^\]]|\]\])+\])");

QRegularExpression anchored(const QString &APattern)
{
    return QRegularExpression(QLatin1Char('^') + APattern + QLatin1Char('$'));
}

const QVector<UnknownForm> &unknownForms()
{
    static const QVector<UnknownForm> forms{
        {"ALTER DATABASE ... SET", "ALTER DATABASE { database_name | CURRENT } SET { SINGLE_USER | RESTRICTED_USER | "
         "MULTI_USER } [ WITH { ROLLBACK AFTER number [ SECONDS ] | ROLLBACK IMMEDIATE | NO_WAIT } ]",
         anchored(QStringLiteral(R"(ALTER DATABASE\b.*\bSET\b.*)")),
         anchored(QStringLiteral(R"(ALTER DATABASE %1 SET (SINGLE_USER|MULTI_USER)( WITH (ROLLBACK IMMEDIATE|NO_WAIT))?;?)")
                      .arg(QuotedName))},
        {"ALTER DATABASE ... ADD FILEGROUP", "ALTER DATABASE database_name ADD FILEGROUP filegroup_name "
         "[ CONTAINS FILESTREAM ]",
         anchored(QStringLiteral(R"(ALTER DATABASE\b.*\bADD FILEGROUP\b.*)")),
         anchored(QStringLiteral(R"(ALTER DATABASE %1\s+ADD FILEGROUP %1 CONTAINS FILESTREAM;)").arg(QuotedName))},
        {"ALTER DATABASE ... ADD FILE", "ALTER DATABASE database_name ADD FILE ( NAME = logical_file_name, "
         "FILENAME = 'os_file_name' ) [ TO FILEGROUP filegroup_name ]",
         anchored(QStringLiteral(R"(ALTER DATABASE\b.*\bADD FILE\b.*)")),
         anchored(QStringLiteral(R"(ALTER DATABASE %1\s+ADD FILE \(NAME = N'(?:[^']|'')+',\s+FILENAME = N'(?:[^']|'')+'\)\s+)"
                                 R"(TO FILEGROUP %1;)")
                      .arg(QuotedName))},
        {"CREATE DATABASE ... COLLATE", "CREATE DATABASE database_name [ COLLATE collation_name ]",
         anchored(QStringLiteral(R"(CREATE DATABASE\b.*)")),
         anchored(QStringLiteral(R"(CREATE DATABASE %1 COLLATE [A-Za-z0-9_]+;?)").arg(QuotedName))},
        {"CREATE LOGIN", "CREATE LOGIN login_name { WITH PASSWORD = 'password' | FROM WINDOWS }",
         anchored(QStringLiteral(R"(CREATE LOGIN\b.*)")),
         anchored(QStringLiteral(R"(CREATE LOGIN %1 (WITH PASSWORD = N'(?:[^']|'')*'|FROM WINDOWS);?)").arg(QuotedName))},
        {"DROP LOGIN", "DROP LOGIN login_name", anchored(QStringLiteral(R"(DROP LOGIN\b.*)")),
         anchored(QStringLiteral(R"(DROP LOGIN %1;?)").arg(QuotedName))},
        {"CREATE USER", "CREATE USER user_name [ { FOR | FROM } LOGIN login_name ]",
         anchored(QStringLiteral(R"(CREATE USER\b.*)")),
         anchored(QStringLiteral(R"(CREATE USER %1( (FOR|FROM) LOGIN %1)?;?)").arg(QuotedName))},
        {"SET DEADLOCK_PRIORITY", "SET DEADLOCK_PRIORITY { LOW | NORMAL | HIGH | <numeric-priority> }",
         anchored(QStringLiteral(R"(SET DEADLOCK_PRIORITY\b.*)")),
         anchored(QStringLiteral(R"(SET DEADLOCK_PRIORITY (LOW|NORMAL|HIGH|-?\d+) ?;?)"))},
        {"SET TEXTSIZE", "SET TEXTSIZE { number }", anchored(QStringLiteral(R"(SET TEXTSIZE\b.*)")),
         anchored(QStringLiteral(R"(SET TEXTSIZE \d+;?)"))},
    };
    return forms;
}

// The text as the parser is to see it: the driver's parameter markers as @P1, @P2, ...; lines
// of forms it does not know checked here and replaced by a plain statement; names in brackets
// that hold "]]" (which the parser does not lex) replaced by a plain name. Failures go to
// `AFaults`.
QString forTheParser(const QString &ASql, QStringList &AFaults)
{
    QString marked;
    int parameter = 0;
    for (const TsqlToken &token : vimo::tsqlTokens(vimo::toPositionalSql(ASql).sql)) {
        if (token.kind == TsqlToken::Symbol && token.value == QLatin1String("?"))
            marked += QStringLiteral("@P%1").arg(++parameter);
        else if (token.kind == TsqlToken::BracketName && token.closed && token.value.contains(QLatin1Char(']')))
            marked += QStringLiteral("[x]");
        else
            marked += token.text;
    }
    QStringList lines = marked.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (QString &line : lines) {
        const QString statement = line.trimmed();
        for (const UnknownForm &form : unknownForms()) {
            if (!form.start.match(statement).hasMatch())
                continue;
            if (!form.strict.match(statement).hasMatch())
                AFaults << QStringLiteral("%1 does not follow \"%2\": %3")
                               .arg(QLatin1String(form.form), QLatin1String(form.grammar), statement);
            line = statement.endsWith(QLatin1Char(';')) ? QStringLiteral("SELECT 1;") : QStringLiteral("SELECT 1");
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString sqlfluffProgram()
{
    // Debian's program, which runs under Debian's own Python (its first line says so).
    const QString debian = QStringLiteral("/usr/bin/sqlfluff");
    return QFile::exists(debian) ? debian : QStandardPaths::findExecutable(QStringLiteral("sqlfluff"));
}

// Where sqlfluff found no parse: the unparsable pieces of a file's tree, or the whole file when
// it could not even be lexed.
void collectUnparsable(const QJsonValue &AValue, QStringList &AOut)
{
    if (AValue.isObject()) {
        const QJsonObject object = AValue.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() == QLatin1String("unparsable"))
                AOut << QString::fromUtf8(QJsonDocument::fromVariant(it.value().toVariant()).toJson(QJsonDocument::Compact));
            else
                collectUnparsable(it.value(), AOut);
        }
    } else if (AValue.isArray()) {
        for (const QJsonValue &item : AValue.toArray())
            collectUnparsable(item, AOut);
    }
}

TEST(SqlTextsTest, EveryTextParsesAsTsql)
{
    const QString program = sqlfluffProgram();
    if (program.isEmpty())
        GTEST_SKIP() << "sqlfluff is not installed (Debian package sqlfluff, see scripts/install-deps.sh)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("sqlfluff.cfg")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[sqlfluff]\ndialect = tsql\ntemplater = raw\n");
    config.close();
    QDir(dir.path()).mkdir(QStringLiteral("texts"));

    // One file per text, all parsed by one run: the parser takes a second to start.
    QMap<QString, const RecordedSqlText *> byFile;
    for (const RecordedSqlText &text : texts()) {
        QStringList faults;
        const QString parsed = forTheParser(text.sql, faults);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString() << "\nin "
                                      << describe(text).toStdString();
        const QString name = QStringLiteral("texts/%1.sql").arg(byFile.size(), 3, 10, QLatin1Char('0'));
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(parsed.toUtf8());
        byFile.insert(name, &text);
    }

    QProcess sqlfluff;
    sqlfluff.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.path());  // no user's configuration
    sqlfluff.setProcessEnvironment(environment);
    sqlfluff.start(program, {QStringLiteral("parse"), QStringLiteral("--ignore-local-config"), QStringLiteral("--config"),
                             QStringLiteral("sqlfluff.cfg"), QStringLiteral("--encoding"), QStringLiteral("utf-8"),
                             QStringLiteral("--nocolor"), QStringLiteral("--format"), QStringLiteral("json"),
                             QStringLiteral("texts")});
    // A safety bound, never a speed requirement: the parser takes a few seconds here.
    ASSERT_TRUE(sqlfluff.waitForFinished(240000)) << sqlfluff.readAllStandardError().toStdString();
    const QByteArray output = sqlfluff.readAllStandardOutput();
    QJsonParseError error;
    const QJsonDocument result = QJsonDocument::fromJson(output, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << "\n" << sqlfluff.readAllStandardError().toStdString();

    int seen = 0;
    for (const QJsonValue &file : result.array()) {
        const QString path = QDir::cleanPath(file.toObject().value(QStringLiteral("filepath")).toString());
        const RecordedSqlText *text = byFile.value(path);
        ASSERT_NE(text, nullptr) << path.toStdString();
        ++seen;
        QStringList unparsable;
        const QJsonValue segments = file.toObject().value(QStringLiteral("segments"));
        if (segments.isNull())
            unparsable << QStringLiteral("(could not be lexed)");
        collectUnparsable(segments, unparsable);
        EXPECT_TRUE(unparsable.isEmpty()) << "sqlfluff cannot parse " << unparsable.join(QLatin1Char(' ')).toStdString()
                                          << "\nin " << describe(*text).toStdString();
    }
    EXPECT_EQ(seen, byFile.size());
}

}  // namespace
