/*
 * Loopback peers for STOMP client tests. SilentTcpPort only listens, so the kernel completes
 * handshakes that nobody reads. FakeStompPeer runs one thread that accepts clients one at a time,
 * splits their bytes into frames, records commands and raw bytes, and answers each frame with the
 * first queued step for its command or the usual answer. FMutex guards the steps, the records and
 * the current client; FWriteMutex keeps the serving thread's replies and push() from mixing on the
 * wire.
 */
#include "tests/support/StompTestPeers.h"

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket bound to a free port of 127.0.0.1 and listening.
int listenOnLoopback(quint16 &port, int backlog)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The value-initialised port 0 lets the kernel pick a free port; getsockname below reads back
    // which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    return fd;
}

bool readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    // False both on timeout (poll gives 0) and on error (-1); a peer's close also counts as
    // readable, and recv then reads 0.
    return ::poll(&p, 1, timeoutMs) > 0;
}

void sendAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; on error the rest of the data is
        // silently dropped.
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

QByteArray headerOf(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        // The match is case-sensitive and needs the colon right after the name, so "receipt" does
        // not match "receipt-id"; "receipt:7" gives "7".
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

// Line ends before a frame are heart-beats.
void dropLeadingLineEnds(QByteArray &buffer)
{
    qsizetype n = 0;
    while (n < buffer.size() && (buffer.at(n) == '\n' || buffer.at(n) == '\r'))
        ++n;
    buffer.remove(0, n);
}

// The offset of the NUL that ends the first frame in the buffer, or -1 while that frame is
// incomplete. The head ends at the first empty line, so a NUL in a header value does not end the
// frame; the body runs for its content-length, or else to the next NUL.
qsizetype frameEnd(const QByteArray &buffer)
{
    const qsizetype lf = buffer.indexOf("\n\n");
    const qsizetype crlf = buffer.indexOf("\n\r\n");
    if (lf < 0 && crlf < 0)
        return -1;
    // Whichever blank line comes first ends the head. Example: "SEND\nfoo:1\n\nbody" plus NUL has
    // "\n\n" at 10, so the body starts at 12 and the NUL is at 16.
    const qsizetype bodyStart = crlf >= 0 && (lf < 0 || crlf < lf) ? crlf + 3 : lf + 2;
    const QByteArray length = headerOf(buffer.left(bodyStart), "content-length");
    if (length.isEmpty())
        return buffer.indexOf('\0', bodyStart);
    const qsizetype end = bodyStart + length.toLongLong();
    // With content-length:4 the end is 12+4=16, found only once the buffer holds byte 16.
    return end < buffer.size() ? end : -1;
}

}  // namespace

SilentTcpPort::SilentTcpPort()
{
    // Nothing ever accepts, so connections wait complete in the kernel's queue.
    FSocket = listenOnLoopback(FPort, 16);
}

SilentTcpPort::~SilentTcpPort()
{
    ::close(FSocket);
}

FakeStompPeer::FakeStompPeer()
{
    FListener = listenOnLoopback(FPort, 4);
    FThread = std::thread(&FakeStompPeer::run, this);
}

FakeStompPeer::~FakeStompPeer()
{
    // The thread polls with 50 ms timeouts, so it sees FStop within about that; joining before
    // close keeps it from polling a closed socket.
    FStop = true;
    FThread.join();
    ::close(FListener);
}

QString FakeStompPeer::url() const
{
    return QStringLiteral("stomp://127.0.0.1:%1").arg(FPort);
}

void FakeStompPeer::onFrame(const QByteArray &command, Step step)
{
    std::lock_guard lock(FMutex);
    // Steps queue in order, and each is used once, so two steps for one command serve two
    // successive frames.
    FSteps.append({command, std::move(step)});
}

void FakeStompPeer::speak(const QByteArray &version, const QByteArray &heartBeat)
{
    // answerAsUsual is false, so this CONNECTED replaces the default 1.2 one; the connection stays
    // open.
    onFrame("CONNECT", {"CONNECTED\nversion:" + version + "\nheart-beat:" + heartBeat + "\n\n" + QByteArray(1, '\0'),
                        false, false});
}

QList<QByteArray> FakeStompPeer::receivedCommands() const
{
    std::lock_guard lock(FMutex);
    return FCommands;
}

QByteArray FakeStompPeer::received() const
{
    std::lock_guard lock(FMutex);
    return FReceived;
}

void FakeStompPeer::run()
{
    while (!FStop) {
        if (!readable(FListener, 50))
            continue;
        // serve returns only when the connection ends or the peer stops, so a second client waits
        // in the backlog.
        const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            serve(client);
            ::close(client);
        }
    }
}

QByteArray FakeStompPeer::usualAnswer(const QByteArray &command, const QByteArray &head) const
{
    if (command == "CONNECT" || command == "STOMP")
        return QByteArray("CONNECTED\nversion:1.2\nheart-beat:0,0\nserver:fake\n\n") + QByteArray(1, '\0');
    // Any other frame with a receipt header gets a RECEIPT; one without gets no usual answer.
    const QByteArray receipt = headerOf(head, "receipt");
    if (!receipt.isEmpty())
        return "RECEIPT\nreceipt-id:" + receipt + "\n\n" + QByteArray(1, '\0');
    return {};
}

void FakeStompPeer::serve(int client)
{
    {
        std::lock_guard lock(FMutex);
        // Published so push can reach the client.
        FClient = client;
    }
    serveFrames(client);
    // Under the write lock: a push never writes to a socket that is being closed.
    std::lock_guard writing(FWriteMutex);
    // Same lock order as push, write lock first, so the two never deadlock.
    std::lock_guard lock(FMutex);
    FClient = -1;
}

void FakeStompPeer::serveFrames(int client)
{
    // Holds a partial frame across recv calls.
    QByteArray buffer;
    while (!FStop) {
        if (!readable(client, 50))
            continue;
        char chunk[4096];
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0)
            return;
        buffer.append(chunk, n);
        {
            std::lock_guard lock(FMutex);
            // Raw bytes, heart-beats and unfinished frames included, gathered over all
            // connections.
            FReceived.append(chunk, n);
        }
        qsizetype end;
        // Takes every complete frame now in the buffer; an unfinished one stays for the next recv.
        for (dropLeadingLineEnds(buffer); (end = frameEnd(buffer)) >= 0; dropLeadingLineEnds(buffer)) {
            const QByteArray frame = buffer.left(end);
            // Removes the frame and its terminating NUL.
            buffer.remove(0, end + 1);
            const QByteArray head = frame.left(frame.indexOf("\n\n"));
            const QByteArray command = head.left(head.indexOf('\n')).trimmed();
            // Default for a command with no step: the usual answer, nothing more, connection kept.
            Step step{{}, true, false};
            {
                std::lock_guard lock(FMutex);
                FCommands << command;
                for (qsizetype i = 0; i < FSteps.size(); ++i) {
                    if (FSteps.at(i).first == command) {
                        step = FSteps.takeAt(i).second;
                        break;
                    }
                }
            }
            std::lock_guard writing(FWriteMutex);
            if (step.answerAsUsual)
                sendAll(client, usualAnswer(command, head));
            sendAll(client, step.reply);
            // Returning ends serve, which closes the client socket.
            if (step.closeAfter)
                return;
        }
    }
}

bool FakeStompPeer::push(const QByteArray &bytes)
{
    // Held across the check and the send, so serve cannot clear and close the client in between.
    std::lock_guard writing(FWriteMutex);
    int client = -1;
    {
        std::lock_guard lock(FMutex);
        client = FClient;
    }
    if (client < 0)
        return false;
    sendAll(client, bytes);
    return true;
}
