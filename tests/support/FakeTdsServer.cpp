#include "tests/support/FakeTdsServer.h"

#include <QRegularExpression>
#include <QtEndian>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iterator>
#include <stdexcept>

namespace vimo {

namespace {

// TDS packet types and tokens.
constexpr quint8 kPreLogin = 0x12;
constexpr quint8 kLogin7 = 0x10;
constexpr quint8 kSqlBatch = 0x01;
constexpr quint8 kRpcRequest = 0x03;
constexpr quint8 kAttention = 0x06;
constexpr quint8 kTransactionManager = 0x0E;
constexpr quint8 kTabularResult = 0x04;
constexpr quint8 kStatusEndOfMessage = 0x01;
constexpr quint8 kTokenError = 0xAA;
constexpr quint8 kTokenDone = 0xFD;
constexpr quint8 kTokenDoneProc = 0xFE;
constexpr quint8 kTokenReturnStatus = 0x79;
constexpr quint8 kTokenLoginAck = 0xAD;
constexpr quint8 kTokenEnvChange = 0xE3;
constexpr quint8 kTokenColMetadata = 0x81;
constexpr quint8 kTokenRow = 0xD1;
constexpr quint8 kTypeNVarChar = 0xE7;
constexpr quint16 kDoneError = 0x0002;
constexpr quint16 kDoneCount = 0x0010;
constexpr quint16 kDoneAttention = 0x0020;
constexpr int kHeaderSize = 8;
constexpr int kPollMs = 50;

void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

QByteArray utf16(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text)
        appendLe16(bytes, c.unicode());
    return bytes;
}

// US_VARCHAR: a 16-bit character count, then UTF-16LE.
void appendUsVarchar(QByteArray &out, const QString &text)
{
    appendLe16(out, quint16(text.size()));
    out += utf16(text);
}

// B_VARCHAR: an 8-bit character count, then UTF-16LE.
void appendBVarchar(QByteArray &out, const QString &text)
{
    out.append(char(quint8(text.size())));
    out += utf16(text);
}

QByteArray errorToken(const FakeTdsServer::ServerError &error)
{
    QByteArray body;
    appendLe32(body, quint32(error.number));
    body.append(char(error.state));
    body.append(char(error.severity));
    appendUsVarchar(body, error.message);
    appendBVarchar(body, QStringLiteral("FAKESQL"));
    appendBVarchar(body, QString());
    appendLe32(body, 1);  // line number (32 bits from TDS 7.2 on)
    QByteArray token(1, char(kTokenError));
    appendLe16(token, quint16(body.size()));
    return token + body;
}

QByteArray doneToken(quint16 status, quint8 kind = kTokenDone, quint32 rows = 0)
{
    QByteArray token(1, char(kind));
    appendLe16(token, status);
    appendLe16(token, 0);     // current command
    appendLe32(token, rows);  // row count, 64 bits from TDS 7.2 on
    appendLe32(token, 0);
    return token;
}

// A result set of one nvarchar(4000) column, then DONE with its row count: COLMETADATA (user
// type, flags, type, maximum length in bytes, collation, name), then a ROW per value.
QByteArray rowsAnswer(const QString &column, const QStringList &values)
{
    QByteArray answer(1, char(kTokenColMetadata));
    appendLe16(answer, 1);
    appendLe32(answer, 0);       // user type
    appendLe16(answer, 0x0001);  // flags: nullable
    answer.append(char(kTypeNVarChar));
    appendLe16(answer, 8000);
    answer.append("\x09\x04\xD0\x00\x34", 5);  // SQL_Latin1_General_CP1_CI_AS
    appendBVarchar(answer, column);
    for (const QString &value : values) {
        answer.append(char(kTokenRow));
        appendLe16(answer, quint16(value.size() * 2));
        answer += utf16(value);
    }
    return answer + doneToken(kDoneCount, kTokenDone, quint32(values.size()));
}

QString requestKind(quint8 type)
{
    switch (type) {
    case kSqlBatch: return QStringLiteral("batch");
    case kRpcRequest: return QStringLiteral("rpc");
    case kAttention: return QStringLiteral("attention");
    case kTransactionManager: return QStringLiteral("transaction");
    default: return QStringLiteral("other");
    }
}

QByteArray doneWithError() { return doneToken(kDoneError); }

QByteArray envChange(quint8 type, const QByteArray &newValue, const QByteArray &oldValue)
{
    const QByteArray body = QByteArray(1, char(type)) + newValue + oldValue;
    QByteArray token(1, char(kTokenEnvChange));
    appendLe16(token, quint16(body.size()));
    return token + body;
}

QByteArray bVarchar(const QString &text)
{
    QByteArray out;
    appendBVarchar(out, text);
    return out;
}

// What SQL Server answers a login it lets in: LOGINACK with the TDS version the client asked
// for (LOGIN7 holds it little-endian at byte 4, LOGINACK big-endian), the database, the packet
// size and the collation the session starts with, then DONE.
QByteArray loginAccepted(const QByteArray &login)
{
    const quint32 version = login.size() >= 8 ? qFromLittleEndian<quint32>(login.constData() + 4) : 0x74000004;
    QByteArray ack;
    ack.append(char(1));  // interface: T-SQL
    char be[4];
    qToBigEndian(version, be);
    ack.append(be, 4);
    appendBVarchar(ack, QStringLiteral("Microsoft SQL Server"));
    ack.append("\x0F\x00\x07\xD0", 4);  // 15.0.2000
    QByteArray answer(1, char(kTokenLoginAck));
    appendLe16(answer, quint16(ack.size()));
    answer += ack;
    answer += envChange(1, bVarchar(QStringLiteral("master")), bVarchar(QString()));
    answer += envChange(7, QByteArray("\x05\x09\x04\xD0\x00\x34", 6), QByteArray(1, '\0'));  // SQL_Latin1_General_CP1_CI_AS
    answer += envChange(4, bVarchar(QStringLiteral("4096")), bVarchar(QStringLiteral("4096")));
    return answer + doneToken(0);
}

// The text of a SQL batch: from TDS 7.2 on, ALL_HEADERS (its length counts itself) stand before it.
QString batchText(const QByteArray &payload)
{
    if (payload.size() < 4)
        return QString();
    const quint32 headers = qFromLittleEndian<quint32>(payload.constData());
    if (headers > quint32(payload.size()))
        return QString();
    const QByteArray text = payload.mid(qsizetype(headers));
    return QString(reinterpret_cast<const QChar *>(text.constData()), text.size() / 2);
}

// Reads the parts of an RPC request in order; a part that runs past the end leaves it failed.
class RpcReader {
public:
    explicit RpcReader(const QByteArray &payload) : FData(payload) {}

    bool failed() const { return FFailed; }
    bool atEnd() const { return FFailed || FAt >= FData.size(); }

    quint32 number(int size)
    {
        if (!has(size))
            return 0;
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | quint8(FData.at(FAt + i));
        FAt += size;
        return value;
    }

    QByteArray bytes(qsizetype size)
    {
        if (!has(size))
            return QByteArray();
        FAt += size;
        return FData.mid(FAt - size, size);
    }

    QString utf16Chars(qsizetype chars)
    {
        const QByteArray raw = bytes(chars * 2);
        return QString(reinterpret_cast<const QChar *>(raw.constData()), raw.size() / 2);
    }

    void skip(qsizetype size) { (void)bytes(size); }

private:
    bool has(qsizetype size)
    {
        FFailed = FFailed || size < 0 || FAt + size > FData.size();
        return !FFailed;
    }

    const QByteArray &FData;
    qsizetype FAt = 0;
    bool FFailed = false;
};

// One parameter's value as a literal: the types a driver uses for the literals of a call
// (varchar, nvarchar, integers); "?" for any other, which ends the reading.
QString rpcValue(RpcReader &in, bool &readable)
{
    const quint8 type = quint8(in.number(1));
    if (type == 0xA7 || type == 0xE7 || type == 0xAF || type == 0xEF) {  // (n)varchar, (n)char
        in.skip(2 + 5);  // maximum length, collation
        const quint16 size = quint16(in.number(2));
        if (size == 0xFFFF)
            return QStringLiteral("NULL");
        const QByteArray raw = in.bytes(size);
        if (type == 0xE7 || type == 0xEF)
            return QStringLiteral("N'%1'").arg(QString(reinterpret_cast<const QChar *>(raw.constData()), raw.size() / 2));
        return QStringLiteral("'%1'").arg(QString::fromLatin1(raw));
    }
    if (type == 0x26) {  // INTN
        in.skip(1);
        const quint8 size = quint8(in.number(1));
        return size == 0 ? QStringLiteral("NULL") : QString::number(qint64(in.number(size)));
    }
    readable = false;
    return QStringLiteral("?");
}

// An RPC request as "name(value, ...)": ALL_HEADERS, the procedure's name (or its number after
// 0xFFFF), option flags, then each parameter's name, status, type and value.
QString procedureCall(const QByteArray &payload)
{
    RpcReader in(payload);
    in.skip(qsizetype(in.number(4)) - 4);
    const quint16 nameChars = quint16(in.number(2));
    const QString name = nameChars == 0xFFFF ? QStringLiteral("#%1").arg(in.number(2)) : in.utf16Chars(nameChars);
    in.skip(2);
    QStringList values;
    bool readable = true;
    while (readable && !in.atEnd()) {
        const QString parameter = in.utf16Chars(quint8(in.number(1)));
        in.skip(1);
        const QString value = rpcValue(in, readable);
        values << (parameter.isEmpty() ? value : parameter + QLatin1Char('=') + value);
    }
    return name + QLatin1Char('(') + values.join(QStringLiteral(", ")) + (in.failed() ? QStringLiteral("...)") : QStringLiteral(")"));
}

// The database a batch "USE [name]" switches to (a doubled "]" is one), or an empty text.
QString useTarget(const QString &batch)
{
    static const QRegularExpression use(QStringLiteral("^\\s*USE\\s+\\[((?:[^\\]]|\\]\\])+)\\]\\s*;?\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = use.match(batch);
    return match.hasMatch() ? match.captured(1).replace(QStringLiteral("]]"), QStringLiteral("]")) : QString();
}

// SQL Server's answer to a call that ran: the procedure's return status, then DONEPROC.
QByteArray procedureDone()
{
    QByteArray answer(1, char(kTokenReturnStatus));
    appendLe32(answer, 0);
    return answer + doneToken(0, kTokenDoneProc);
}

// The options a client needs: the server's version, no encryption, no instance, no MARS.
QByteArray preLoginAnswer()
{
    struct Option {
        quint8 token;
        QByteArray data;
    };
    const Option options[] = {
        {0x00, QByteArray("\x0F\x00\x07\xD0\x00\x00", 6)},  // version 15.0.2000
        {0x01, QByteArray(1, '\x02')},                        // ENCRYPT_NOT_SUP
        {0x02, QByteArray(1, '\x00')},                        // instance: the default one
        {0x03, QByteArray()},                                 // thread id: none
        {0x04, QByteArray(1, '\x00')},                        // MARS off
    };
    const int count = int(std::size(options));
    QByteArray head;
    QByteArray data;
    const int dataStart = count * 5 + 1;
    for (const Option &option : options) {
        head.append(char(option.token));
        char be[2];
        qToBigEndian(quint16(dataStart + data.size()), be);
        head.append(be, 2);
        qToBigEndian(quint16(option.data.size()), be);
        head.append(be, 2);
        data += option.data;
    }
    head.append(char(0xFF));
    return head + data;
}

// The login name of a LOGIN7 message: its offset and length sit at bytes 40 and 42.
QString loginUserName(const QByteArray &login)
{
    if (login.size() < 44)
        return QString();
    const quint16 offset = qFromLittleEndian<quint16>(login.constData() + 40);
    const quint16 chars = qFromLittleEndian<quint16>(login.constData() + 42);
    if (offset + chars * 2 > login.size())
        return QString();
    QString name;
    for (int i = 0; i < chars; ++i)
        name += QChar(qFromLittleEndian<quint16>(login.constData() + offset + 2 * i));
    return name;
}

}  // namespace

FakeTdsServer::FakeTdsServer()
{
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(FListener, 16) != 0
        || ::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || ::pipe2(FWakePipe, O_CLOEXEC) != 0)
        throw std::runtime_error("the fake TDS server cannot listen on loopback");
    FPort = ntohs(address.sin_port);
    FErrors = loginFailed(QStringLiteral("sa"));
    FThread = std::thread([this] { run(); });
}

FakeTdsServer::~FakeTdsServer()
{
    FStop = true;
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(FWakePipe[1], &wake, 1);
    FThread.join();
    for (int client : FSilentClients)
        ::close(client);
    ::close(FListener);
    ::close(FWakePipe[0]);
    ::close(FWakePipe[1]);
}

QString FakeTdsServer::serverParam() const
{
    return QStringLiteral("127.0.0.1,%1").arg(FPort);
}

void FakeTdsServer::refuseLogins(const QVector<ServerError> &errors)
{
    std::lock_guard lock(FMutex);
    FErrors = errors;
    FSilent = false;
    FAccepting = false;
}

void FakeTdsServer::staySilent()
{
    std::lock_guard lock(FMutex);
    FSilent = true;
}

void FakeTdsServer::acceptLogins()
{
    std::lock_guard lock(FMutex);
    FAccepting = true;
    FSilent = false;
}

QStringList FakeTdsServer::batches() const
{
    std::lock_guard lock(FMutex);
    return FBatches;
}

void FakeTdsServer::countBatches()
{
    std::lock_guard lock(FMutex);
    FCountingBatches = true;
}

void FakeTdsServer::answerRows(const QString &batch, const QString &column, const QStringList &values)
{
    std::lock_guard lock(FMutex);
    FRows.insert(batch, {column, values});
}

QStringList FakeTdsServer::requests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

QStringList FakeTdsServer::procedureCalls() const
{
    std::lock_guard lock(FMutex);
    return FCalls;
}

QStringList FakeTdsServer::loginUserNames() const
{
    std::lock_guard lock(FMutex);
    return FUserNames;
}

QVector<FakeTdsServer::ServerError> FakeTdsServer::loginFailed(const QString &user)
{
    return {{18456, 1, 14, QStringLiteral("Login failed for user '%1'.").arg(user)}};
}

QVector<FakeTdsServer::ServerError> FakeTdsServer::databaseInaccessible(const QString &database,
                                                                        const QString &user)
{
    return {{4060, 1, 11,
             QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.").arg(database)},
            loginFailed(user).first()};
}

void FakeTdsServer::run()
{
    while (!FStop) {
        pollfd fds[2] = {{FListener, POLLIN, 0}, {FWakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || FStop)
            continue;
        const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        bool silent = false;
        {
            std::lock_guard lock(FMutex);
            silent = FSilent;
        }
        if (silent) {
            FSilentClients.push_back(client);  // held open, never read, until the server ends
            continue;
        }
        serve(client);
        ::close(client);
    }
}

void FakeTdsServer::serve(int client)
{
    quint8 type = 0;
    QByteArray payload;
    while (readMessage(client, type, payload)) {
        if (type == kPreLogin) {
            sendMessage(client, kTabularResult, preLoginAnswer());
            continue;
        }
        if (type != kLogin7)
            return;
        QByteArray answer;
        bool accepting = false;
        {
            std::lock_guard lock(FMutex);
            FUserNames << loginUserName(payload);
            accepting = FAccepting;
            for (const ServerError &error : FErrors)
                answer += errorToken(error);
        }
        if (accepting) {
            sendMessage(client, kTabularResult, loginAccepted(payload));
            serveSession(client);
            return;
        }
        sendMessage(client, kTabularResult, answer + doneWithError());
        return;  // SQL Server closes the connection after a refused login
    }
}

// The session after an accepted login, until the client leaves: each SQL batch and each
// procedure call is recorded and answered as done, or with the rows it is to get; "USE [name]"
// changes the session's database.
void FakeTdsServer::serveSession(int client)
{
    quint8 type = 0;
    QByteArray payload;
    QString database = QStringLiteral("master");
    int session = 0;
    {
        std::lock_guard lock(FMutex);
        session = ++FSessions;
    }
    while (readMessage(client, type, payload)) {
        const QString text = type == kSqlBatch ? batchText(payload) : QString();
        quint32 rows = 0;
        QByteArray resultSet;
        {
            std::lock_guard lock(FMutex);
            FRequests << QStringLiteral("%1 %2").arg(session).arg(requestKind(type));
            if (type == kRpcRequest)
                FCalls << procedureCall(payload);
            else if (type == kSqlBatch)
                FBatches << text;
            if (type == kSqlBatch && FCountingBatches)
                rows = quint32(FBatches.size());
            if (type == kSqlBatch && FRows.contains(text))
                resultSet = rowsAnswer(FRows.value(text).first, FRows.value(text).second);
        }
        if (!resultSet.isEmpty()) {
            sendMessage(client, kTabularResult, resultSet);
            continue;
        }
        if (type == kRpcRequest) {
            sendMessage(client, kTabularResult, procedureDone());
            continue;
        }
        QByteArray answer;
        const QString target = useTarget(text);
        if (!target.isEmpty()) {  // the session's database changes, and the client is told
            answer += envChange(1, bVarchar(target), bVarchar(database));
            database = target;
        }
        // An attention (a cancel) is acknowledged by a DONE that says so.
        const quint16 status = type == kAttention ? kDoneAttention : rows > 0 ? kDoneCount : 0;
        sendMessage(client, kTabularResult, answer + doneToken(status, kTokenDone, rows));
    }
}

bool FakeTdsServer::readMessage(int client, quint8 &type, QByteArray &payload)
{
    payload.clear();
    for (;;) {
        char header[kHeaderSize];
        if (!readExact(client, header, kHeaderSize))
            return false;
        type = quint8(header[0]);
        const quint16 length = qFromBigEndian<quint16>(header + 2);
        if (length < kHeaderSize)
            return false;
        QByteArray part(length - kHeaderSize, '\0');
        if (!readExact(client, part.data(), part.size()))
            return false;
        payload += part;
        if (quint8(header[1]) & kStatusEndOfMessage)
            return true;
    }
}

bool FakeTdsServer::readExact(int client, char *data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        if (FStop)
            return false;
        pollfd fd{client, POLLIN, 0};
        if (::poll(&fd, 1, kPollMs) <= 0)
            continue;
        const ssize_t got = ::recv(client, data + done, size_t(size - done), 0);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

void FakeTdsServer::sendMessage(int client, quint8 type, const QByteArray &payload)
{
    QByteArray packet(kHeaderSize, '\0');
    packet[0] = char(type);
    packet[1] = char(kStatusEndOfMessage);
    qToBigEndian(quint16(kHeaderSize + payload.size()), packet.data() + 2);
    packet[6] = 1;  // packet number
    packet += payload;
    ::send(client, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL);
}

}  // namespace vimo
