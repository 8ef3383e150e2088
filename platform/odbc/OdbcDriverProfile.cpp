/*
 * Turns a connection's parameters into an ODBC connection string and per-driver behaviour.
 * forParams picks the driver from DriverID; otherwise it uses a SQL Server driver, chosen in this
 * order: the name set with setSqlServerDriver, then the VIMO_ODBC_DRIVER environment variable,
 * then a registered Microsoft driver, then FreeTDS. The constructor derives a kind from that name.
 * connectionString builds an ordered keyword list for that kind, lets ODBCAdvanced pairs override
 * it, and joins it with brace escaping.
 */
#include "platform/odbc/OdbcDriverProfile.h"

#include "platform/odbc/OdbcEnvironment.h"

#include <mutex>

namespace vimo {

namespace {

// Guards chosenDriver, which setSqlServerDriver may write on one thread while an open on another
// reads it; empty means no choice was made.
std::mutex driverMutex;
QString chosenDriver;

bool isYes(const QString &value)
{
    return value.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
        || value.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1");
}

QString autoSqlServerDriver()
{
    const QStringList registered = OdbcEnvironment::registeredDrivers();
    // The list is tried newest first, so with versions 17 and 18 both registered the profile uses
    // 18.
    for (const char *name : {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server",
                             "ODBC Driver 13 for SQL Server"})
        if (registered.contains(QLatin1String(name), Qt::CaseInsensitive))
            return QLatin1String(name);
    return QStringLiteral("FreeTDS");
}

// A keyword value in braces when it holds characters that would end or confuse the pair.
QString escapeValue(const QString &value)
{
    static const QString special = QStringLiteral(";{}=");
    // Leading or trailing spaces need braces too, because an unbraced value is trimmed when read
    // back, as parseKeywords does.
    bool needsBraces = value != value.trimmed();
    for (QChar c : value)
        needsBraces = needsBraces || special.contains(c);
    if (!needsBraces)
        return value;
    QString inner = value;
    // Only a closing brace is doubled inside the braces: "a}b;" becomes "{a}}b;}".
    inner.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + inner + QLatin1Char('}');
}

// "k=v;k={a;b}" into its pairs.
ConnectionParams parseKeywords(const QString &text)
{
    ConnectionParams result;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        // A trailing fragment without '=' is dropped; later, an empty key is skipped, and an empty
        // value removes an earlier pair of the same name through setValue.
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed();
        QString value;
        qsizetype j = eq + 1;
        // A braced value runs to the first single '}', with "}}" read as one '}', so "k={a;b}}c}"
        // gives "a;b}c"; text between the closing brace and the next ';' is ignored.
        if (j < text.size() && text.at(j) == QLatin1Char('{')) {
            for (++j; j < text.size(); ++j) {
                if (text.at(j) == QLatin1Char('}') && j + 1 < text.size() && text.at(j + 1) == QLatin1Char('}'))
                    value += text.at(j++);
                else if (text.at(j) == QLatin1Char('}'))
                    break;
                else
                    value += text.at(j);
            }
            j = text.indexOf(QLatin1Char(';'), j);
        } else {
            const qsizetype semi = text.indexOf(QLatin1Char(';'), j);
            // Without braces the value runs to the next ';' or to the end, and is trimmed.
            value = text.mid(j, semi < 0 ? -1 : semi - j).trimmed();
            j = semi;
        }
        if (!key.isEmpty())
            result.setValue(key, value);
        if (j < 0)
            break;
        i = j + 1;
    }
    return result;
}

// SQL Server's login errors by native number, with the SQLSTATE Microsoft's driver reports.
struct LoginErrorState {
    int nativeError;
    const char *sqlState;
};
constexpr LoginErrorState loginErrorStates[] = {
    {18456, "28000"},  // login failed
    {18452, "28000"},  // login from an untrusted domain
    {18470, "28000"},  // account disabled
    {18486, "28000"},  // account locked out
    {18487, "28000"},  // password expired
    {18488, "28000"},  // password must be changed
    {4060, "42000"},   // the database the login asked for cannot be opened
};

QString joinKeywords(const ConnectionParams &keywords)
{
    QString result;
    for (int i = 0; i < keywords.count(); ++i)
        result += keywords.nameAt(i) + QLatin1Char('=') + escapeValue(keywords.valueAt(i)) + QLatin1Char(';');
    return result;
}

}  // namespace

QString OdbcDriverProfile::sqlServerDriver()
{
    {
        // A choice made through setSqlServerDriver wins over the environment variable, which wins
        // over detection; the lock covers only the shared string, so detection runs unlocked and
        // again on every call while no choice is set.
        std::lock_guard lock(driverMutex);
        if (!chosenDriver.isEmpty())
            return chosenDriver;
    }
    const QString fromEnv = qEnvironmentVariable("VIMO_ODBC_DRIVER");
    return fromEnv.isEmpty() ? autoSqlServerDriver() : fromEnv;
}

void OdbcDriverProfile::setSqlServerDriver(const QString &driverName)
{
    std::lock_guard lock(driverMutex);
    chosenDriver = driverName;
}

OdbcDriverProfile OdbcDriverProfile::forParams(const ConnectionParams &params)
{
    // DriverID matches SQLite by prefix and PG exactly, both ignoring case; any other value, empty
    // included, means SQL Server.
    if (params.value(QStringLiteral("DriverID")).startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive))
        return OdbcDriverProfile(QStringLiteral("SQLite3"));
    if (params.value(QStringLiteral("DriverID")).compare(QLatin1String("PG"), Qt::CaseInsensitive) == 0)
        return OdbcDriverProfile(QStringLiteral("PostgreSQL Unicode"));
    return OdbcDriverProfile(sqlServerDriver());
}

OdbcDriverProfile::OdbcDriverProfile(QString driverName) : FDriverName(std::move(driverName))
{
    // A name matching none of these, such as "ODBC Driver 18 for SQL Server", is treated as the
    // Microsoft driver.
    if (FDriverName.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        FKind = Kind::Sqlite;
    else if (FDriverName.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive))
        FKind = Kind::FreeTds;
    else if (FDriverName.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        FKind = Kind::PostgreSql;
    else
        FKind = Kind::MicrosoftSqlServer;
}

QString OdbcDriverProfile::connectionString(const ConnectionParams &params) const
{
    ConnectionParams keywords;
    // Driver comes first because the list keeps insertion order and mergedWith only replaces in
    // place or appends; a parameter left empty in params leaves its keyword out entirely.
    keywords.setValue(QStringLiteral("Driver"), FDriverName);
    if (FKind == Kind::Sqlite)
        keywords.setValue(QStringLiteral("Database"), params.value(QStringLiteral("Database")));
    else if (FKind == Kind::PostgreSql)
        keywords = keywords.mergedWith(postgreSqlKeywords(params));
    else
        keywords = keywords.mergedWith(sqlServerKeywords(params));
    return joinKeywords(keywords);
}

ConnectionParams OdbcDriverProfile::sqlServerKeywords(const ConnectionParams &params) const
{
    const bool freeTds = FKind == Kind::FreeTds;
    ConnectionParams k;
    QString server = params.value(QStringLiteral("Server"));
    const qsizetype comma = server.lastIndexOf(QLatin1Char(','));
    // The port is split off at the last comma, and only for FreeTDS, so "db1,1433" becomes
    // Server=db1 and Port=1433; a leading comma (comma == 0) keeps the value whole.
    if (freeTds && comma > 0) {  // FreeTDS takes the port apart from the host
        k.setValue(QStringLiteral("Server"), server.left(comma).trimmed());
        k.setValue(QStringLiteral("Port"), server.mid(comma + 1).trimmed());
    } else {
        k.setValue(QStringLiteral("Server"), server);
    }
    k.setValue(QStringLiteral("Database"), params.value(QStringLiteral("Database")));
    // With OSAuthent set, no UID or PWD is sent even when User_Name and Password are given.
    if (isYes(params.value(QStringLiteral("OSAuthent")))) {
        k.setValue(QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
    } else {
        k.setValue(QStringLiteral("UID"), params.value(QStringLiteral("User_Name")));
        k.setValue(QStringLiteral("PWD"), params.value(QStringLiteral("Password")));
    }
    const QString encrypt = params.value(QStringLiteral("Encrypt"));
    // Encrypt is written only when given; a yes becomes Encryption=require for FreeTDS and
    // Encrypt=Yes otherwise.
    if (!encrypt.isEmpty()) {
        if (freeTds)
            k.setValue(QStringLiteral("Encryption"), isYes(encrypt) ? QStringLiteral("require") : QStringLiteral("off"));
        else
            k.setValue(QStringLiteral("Encrypt"), isYes(encrypt) ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
    if (isYes(params.value(QStringLiteral("MARS"))))
        k.setValue(QStringLiteral("MARS_Connection"), QStringLiteral("Yes"));
    k.setValue(QStringLiteral("APP"), params.value(QStringLiteral("ApplicationName")));
    if (freeTds)
        k.setValue(QStringLiteral("TDS_Version"), QStringLiteral("7.4"));
    // ODBCAdvanced pairs are merged last, so they replace any keyword built above while keeping
    // its place in the string.
    ConnectionParams advanced = parseKeywords(params.value(QStringLiteral("ODBCAdvanced")));
    if (freeTds)  // FreeTDS checks no certificate unless told to; the keyword is the Microsoft driver's
        advanced.remove(QStringLiteral("TrustServerCertificate"));
    return k.mergedWith(advanced);
}

ConnectionParams OdbcDriverProfile::postgreSqlKeywords(const ConnectionParams &params)
{
    ConnectionParams k;
    k.setValue(QStringLiteral("Server"), params.value(QStringLiteral("Server")));
    k.setValue(QStringLiteral("Port"), params.value(QStringLiteral("Port")));
    k.setValue(QStringLiteral("Database"), params.value(QStringLiteral("Database")));
    k.setValue(QStringLiteral("UID"), params.value(QStringLiteral("User_Name")));
    k.setValue(QStringLiteral("PWD"), params.value(QStringLiteral("Password")));
    // Debian registers the driver with its communication log on, which would leave a log file
    // in /tmp for every connection.
    k.setValue(QStringLiteral("CommLog"), QStringLiteral("0"));
    k.setValue(QStringLiteral("Debug"), QStringLiteral("0"));
    return k.mergedWith(parseKeywords(params.value(QStringLiteral("ODBCAdvanced"))));
}

int OdbcDriverProfile::loginTimeout(const ConnectionParams &params) const
{
    bool ok = false;
    const int seconds = params.value(QStringLiteral("LoginTimeout")).toInt(&ok);
    // A missing, non-numeric, zero or negative LoginTimeout falls back to
    // DefaultLoginTimeoutSeconds.
    return ok && seconds > 0 ? seconds : DefaultLoginTimeoutSeconds;
}

QStringList OdbcDriverProfile::afterConnectStatements() const
{
    // FreeTDS cuts nvarchar(max)/varbinary(max) values at its default text size otherwise.
    if (FKind == Kind::FreeTds)
        return {QStringLiteral("SET TEXTSIZE 2147483647")};
    return {};
}

DbDiagRecords OdbcDriverProfile::normalizedRecords(DbDiagRecords records) const
{
    // Records are matched by native number alone, so a record with a number not in the table keeps
    // the driver's SQLSTATE.
    if (FKind != Kind::MicrosoftSqlServer && FKind != Kind::FreeTds)
        return records;  // the numbers are SQL Server's; other servers mean other things by them
    for (DbDiagRecord &record : records)
        for (const LoginErrorState &known : loginErrorStates)
            if (record.nativeError == known.nativeError)
                record.sqlState = QLatin1String(known.sqlState);
    return records;
}

}  // namespace vimo
