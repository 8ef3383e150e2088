#pragma once

#include "tests/support/ServerProcess.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// Peers that misbehave in the ways a broker on the network can, for tests of the STOMP client.

// A port that accepts connections (the kernel completes the handshake) and never says a word.
class SilentTcpPort {
public:
    SilentTcpPort();
    ~SilentTcpPort();
    SilentTcpPort(const SilentTcpPort &) = delete;
    SilentTcpPort &operator=(const SilentTcpPort &) = delete;

    quint16 port() const { return FPort; }

private:
    int FSocket = -1;
    quint16 FPort = 0;
};

// A loopback port nothing listens on: connecting is refused at once.
inline quint16 closedLoopbackPort() { return freeLoopbackPort(); }

// A scripted STOMP peer on 127.0.0.1, one connection at a time. It answers CONNECT with
// CONNECTED and every frame that asks for a receipt with a RECEIPT, unless a script step takes
// over: the step for a command sends its bytes instead (anything: a broken frame, half a frame)
// and may then close the connection. Everything the client sent is kept for inspection.
class FakeStompPeer {
public:
    struct Step {
        QByteArray reply;         // sent instead of the usual answer
        bool answerAsUsual = false;  // send the usual answer before reply
        bool closeAfter = false;  // close the connection once reply is sent
    };

    FakeStompPeer();
    ~FakeStompPeer();
    FakeStompPeer(const FakeStompPeer &) = delete;
    FakeStompPeer &operator=(const FakeStompPeer &) = delete;

    quint16 port() const { return FPort; }
    QString url() const;
    // The step for the next frame with this command ("CONNECT", "SUBSCRIBE", "SEND", ...).
    void onFrame(const QByteArray &command, Step step);
    // The next CONNECT is answered as a broker of that STOMP version ("1.0", "1.1", "1.2")
    // answers it, with those heart-beat wishes.
    void speak(const QByteArray &version, const QByteArray &heartBeat = "0,0");
    // Commands of the frames received so far, in order.
    QList<QByteArray> receivedCommands() const;
    // Raw bytes of every connection so far.
    QByteArray received() const;
    // Sends the bytes to the client connected now, at once and unasked (a MESSAGE that arrives
    // when the test chooses); false when no client is connected.
    bool push(const QByteArray &bytes);

private:
    void run();
    void serve(int client);
    void serveFrames(int client);
    QByteArray usualAnswer(const QByteArray &command, const QByteArray &head) const;

    int FListener = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FMutex;
    std::mutex FWriteMutex;  // one frame at a time on the wire, whoever writes it
    int FClient = -1;
    QList<QPair<QByteArray, Step>> FSteps;
    QList<QByteArray> FCommands;
    QByteArray FReceived;
    std::thread FThread;
};
