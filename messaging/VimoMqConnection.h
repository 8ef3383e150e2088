#pragma once

#include <QString>

#include <memory>

namespace vimo::stomp {
class StompConnection;
}

// The caller's preference of TLS adapter.
enum class TVimoMqAdapter { amaDefault, amaIndy, amaSecureBlackbox };

// One connection to a STOMP broker: keeps user, password and address, picks the transport
// adapter from the address, connects with a fixed time-out and disconnects. Queues open their
// sessions on it and must not outlive it. Used from one thread at a time.
class TVimoMqConnection {
public:
    static constexpr int ConnectTimeOutMs = 10000;
    static constexpr int CheckTimeOutMs = 5000;

    TVimoMqConnection();
    TVimoMqConnection(const QString &AUserName, const QString &AUserPwd, const QString &AServerAddr);
    ~TVimoMqConnection();
    TVimoMqConnection(const TVimoMqConnection &) = delete;
    TVimoMqConnection &operator=(const TVimoMqConnection &) = delete;

    void SetConnection(const QString &AUserName, const QString &AUserPwd, const QString &AServerAddr);
    void Connect(TVimoMqAdapter AAdapter = TVimoMqAdapter::amaDefault);
    void ConnectSsl(TVimoMqAdapter AAdapter);
    void ConnectTcp(TVimoMqAdapter AAdapter);
    // Never fails.
    void Disconnect();
    // Disconnect, then connect with the adapter the client library holds as its default.
    void Reconnect();
    // Reachability of the broker's host and port (5 s to connect).
    bool Check();
    bool Check(const QString &sServerHost, const QString &sServerPort);

    void HeartbeatEnable(bool ASentFromServer, bool ASentFromClient);
    void HeartbeatSend();
    bool HeartbeatReceive(int ATimeOut);
    bool HeartbeatCheck();

    QString ServerAddr() const { return FServerAddr; }
    void SetServerAddr(const QString &AValue) { FServerAddr = AValue; }
    QString UserName() const { return FUserName; }
    void SetUserName(const QString &AValue) { FUserName = AValue; }
    QString UserPwd() const { return FUserPwd; }
    void SetUserPwd(const QString &AValue) { FUserPwd = AValue; }
    bool HeartbeatReceiveAuto() const { return FHeartbeatReceiveAuto; }
    void SetHeartbeatReceiveAuto(bool AValue) { FHeartbeatReceiveAuto = AValue; }
    bool HeartbeatIsClientSent() const { return FHeartbeatIsClientSent; }
    bool HeartbeatIsServerSent() const { return FHeartbeatIsServerSent; }
    bool Connected() const;
    QString ClientId() const;
    void SetClientId(const QString &AValue);
    int HeartbeatIntervalClient() const;
    int HeartbeatIntervalServer() const;

    // The library connection queues open their sessions on; null when not connected.
    const std::shared_ptr<vimo::stomp::StompConnection> &BtConnection() const { return FBtConnection; }

    // True when the lower-case address contains "+ssl".
    static bool IsSslAddress(const QString &AServerAddr);

private:
    void ConnectWithAdapter(const QString &AAdapterName);
    bool HeartbeatPossible() const;

    std::shared_ptr<vimo::stomp::StompConnection> FBtConnection;
    bool FHeartbeatIsClientSent = false;
    bool FHeartbeatIsServerSent = false;
    bool FHeartbeatReceiveAuto = false;
    QString FServerAddr;
    QString FUserName;
    QString FUserPwd;
};
