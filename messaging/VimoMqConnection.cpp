/*
 * Wraps one STOMP connection. The strings are stored first, and Connect picks a TLS or plain TCP
 * adapter by whether the address contains +ssl. ConnectWithAdapter sets that adapter as the
 * registry default before creating and starting the connection. Disconnect and the destructor
 * close it quietly, and Check probes a host and port with a bare TCP socket. The heart-beat
 * methods act only after HeartbeatEnable has set the client and server flags from the negotiated
 * intervals.
 */
#include "messaging/VimoMqConnection.h"

#include "messaging/BTCommAdapterBlackBoxSSL.h"
#include "messaging/VimoMqCommon.h"
#include "platform/core/Format.h"
#include "platform/stomp/StompAdapter.h"
#include "platform/stomp/StompAddress.h"
#include "platform/stomp/StompConnection.h"
#include "platform/stomp/StompError.h"

using vimo::stomp::StompAdapterRegistry;
using vimo::stomp::StompConnection;

namespace {

// The tool's TLS adapter is registered when the program starts (this unit is linked into every
// program that can connect).
const bool BlackBoxSslRegistered = (TBTCommAdapterBlackBoxSSL::Register(), true);

[[noreturn]] void RaiseAddrIllegal()
{
    throw EVimoMqConnectAddrIllegal(0, QStringLiteral("Felaktig serveradress angiven"));
}

}  // namespace

TVimoMqConnection::TVimoMqConnection() = default;

// Only stores the strings; nothing is opened until Connect.
TVimoMqConnection::TVimoMqConnection(const QString &AUserName, const QString &AUserPwd,
                                     const QString &AServerAddr)
    : FServerAddr(AServerAddr), FUserName(AUserName), FUserPwd(AUserPwd)
{
}

TVimoMqConnection::~TVimoMqConnection()
{
    Disconnect();
}

// Changes take effect at the next connect; an open connection keeps the strings it was made with.
void TVimoMqConnection::SetConnection(const QString &AUserName, const QString &AUserPwd,
                                      const QString &AServerAddr)
{
    FUserName = AUserName;
    FUserPwd = AUserPwd;
    FServerAddr = AServerAddr;
}

bool TVimoMqConnection::IsSslAddress(const QString &AServerAddr)
{
    // The test ignores case and looks anywhere in the address, so +SSL or +Ssl also select TLS.
    return AServerAddr.toLower().contains(QLatin1String("+ssl"));
}

void TVimoMqConnection::Connect(TVimoMqAdapter AAdapter)
{
    // Because the choice follows the address, the address checks in ConnectSsl and ConnectTcp
    // cannot fail when called from here.
    if (IsSslAddress(FServerAddr))
        ConnectSsl(AAdapter);
    else
        ConnectTcp(AAdapter);
}

void TVimoMqConnection::ConnectSsl(TVimoMqAdapter AAdapter)
{
    if (!IsSslAddress(FServerAddr))
        RaiseAddrIllegal();
    // Only amaIndy selects the Indy TLS adapter; every other value, amaDefault included, takes the
    // BlackBox one.
    ConnectWithAdapter(AAdapter == TVimoMqAdapter::amaIndy ? QStringLiteral("TBTCommAdapterIndySSL")
                                                           : TBTCommAdapterBlackBoxSSL::ClassName());
}

void TVimoMqConnection::ConnectTcp(TVimoMqAdapter AAdapter)
{
    if (IsSslAddress(FServerAddr))
        RaiseAddrIllegal();
    // Plain TCP always uses the Indy adapter, whatever AAdapter asks for.
    ConnectWithAdapter(QStringLiteral("TBTCommAdapterIndy"));
}

void TVimoMqConnection::ConnectWithAdapter(const QString &AAdapterName)
{
    if (FBtConnection)
        throw EVimoMqConnectExistAlready(0, QStringLiteral("Anslutning till servern finns redan"));
    Q_UNUSED(BlackBoxSslRegistered);
    // The default is set on the registry as a whole, and Reconnect later reads it back from there
    // rather than from this object.
    StompAdapterRegistry::setDefaultAdapter(AAdapterName);
    FBtConnection = StompConnection::create(FServerAddr, FUserName, FUserPwd);
    FBtConnection->setConnectTimeout(ConnectTimeOutMs);
    try {
        FBtConnection->start();
    } catch (const vimo::stomp::StompConnectError &e) {
        // Dropping the half-started connection lets a later connect pass the existing-connection
        // check. A connect error becomes EVimoMqConnectSocket; any other error goes out unchanged.
        FBtConnection.reset();
        throw EVimoMqConnectSocket(
            0, vimo::Format(QStringLiteral("Fel vid anslutning till nätverksport: %s"), e.Message()));
    } catch (...) {
        FBtConnection.reset();
        throw;
    }
}

void TVimoMqConnection::Disconnect()
{
    if (!FBtConnection)
        return;
    try {
        // Close errors are swallowed, so destruction and cleanup paths never raise from here.
        FBtConnection->close();
    } catch (...) {
        // Closing a connection the broker has dropped already changes nothing.
    }
    FBtConnection.reset();
}

void TVimoMqConnection::Reconnect()
{
    Disconnect();
    // Uses the registry's current default adapter name, the one the latest ConnectWithAdapter set.
    ConnectWithAdapter(StompAdapterRegistry::defaultAdapterName());
}

bool TVimoMqConnection::Check()
{
    try {
        const vimo::stomp::StompAddress address = vimo::stomp::StompAddress::parse(FServerAddr);
        // An address the STOMP parser rejects counts as unreachable instead of raising.
        return Check(address.host, QString::number(address.port));
    } catch (const vimo::stomp::StompError &) {
        return false;
    }
}

bool TVimoMqConnection::Check(const QString &sServerHost, const QString &sServerPort)
{
    bool isNumber = false;
    const qlonglong port = sServerPort.toLongLong(&isNumber);
    // A numeric port outside 0..65535, such as 70000, raises ERangeError before any connect; a
    // non-numeric port like "abc" is tried as port 0.
    if (isNumber && (port < 0 || port > 65535))
        throw vimo::ERangeError();
    // Any failure to open the socket within CheckTimeOutMs gives false; a socket that does open is
    // closed again at once.
    try {
        vimo::stomp::TcpTransport socket;
        socket.connect(sServerHost, quint16(isNumber ? port : 0), vimo::stomp::deadlineIn(CheckTimeOutMs));
        socket.close();
        return true;
    } catch (...) {
        return false;
    }
}

bool TVimoMqConnection::Connected() const
{
    return FBtConnection && FBtConnection->isConnected();
}

QString TVimoMqConnection::ClientId() const
{
    return FBtConnection ? FBtConnection->clientId() : QString();
}

void TVimoMqConnection::SetClientId(const QString &AValue)
{
    if (FBtConnection)
        FBtConnection->setClientId(AValue);
}

bool TVimoMqConnection::HeartbeatPossible() const
{
    // STOMP 1.0 has no heart-beats, so only a later protocol version qualifies.
    return FBtConnection && FBtConnection->protocolVersion() != QLatin1String("1.0");
}

int TVimoMqConnection::HeartbeatIntervalClient() const
{
    return HeartbeatPossible() ? FBtConnection->heartBeatOutgoing() : 0;
}

int TVimoMqConnection::HeartbeatIntervalServer() const
{
    return HeartbeatPossible() ? FBtConnection->heartBeatIncoming() : 0;
}

void TVimoMqConnection::HeartbeatEnable(bool ASentFromServer, bool ASentFromClient)
{
    if (!FBtConnection)
        throw EVimoMqConnectExistNone(0, QStringLiteral("Anslutning till servern saknas"));
    // A side is enabled only when it is asked for and its negotiated interval is positive: asking
    // for client beats with an interval of 0 leaves them off.
    FHeartbeatIsClientSent = ASentFromClient && HeartbeatIntervalClient() > 0;
    FHeartbeatIsServerSent = ASentFromServer && HeartbeatIntervalServer() > 0;
}

void TVimoMqConnection::HeartbeatSend()
{
    // With client beats off this returns at once, even without a connection.
    if (!FHeartbeatIsClientSent)
        return;
    // Failures of type vimo::Exception are raised again as EVimoMqSendSocket carrying their
    // message.
    try {
        if (!FBtConnection)
            throw vimo::stomp::StompNetworkError(QStringLiteral("The connection is closed"));
        FBtConnection->sendHeartBeat();
    } catch (const vimo::Exception &e) {
        throw EVimoMqSendSocket(0, e.Message());
    }
}

bool TVimoMqConnection::HeartbeatReceive(int ATimeOut)
{
    // When no server beats are expected, the wait reports success at once.
    if (!FHeartbeatIsServerSent)
        return true;
    try {
        // A missing connection or any exception counts as no beat received.
        return FBtConnection && FBtConnection->waitForHeartBeat(ATimeOut);
    } catch (...) {
        return false;
    }
}

bool TVimoMqConnection::HeartbeatCheck()
{
    if (!FHeartbeatIsServerSent)
        return true;
    try {
        // With FHeartbeatReceiveAuto set, a wait of 1 runs first; its result is ignored, and only
        // heartBeatsArriving decides.
        if (FHeartbeatReceiveAuto)
            HeartbeatReceive(1);
        return FBtConnection && FBtConnection->heartBeatsArriving();
    } catch (...) {
        return false;
    }
}
