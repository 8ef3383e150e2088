#include "tests/support/SlowDisplay.h"

#include <QFile>

#include <arpa/inet.h>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vimo {

namespace {

using Clock = std::chrono::steady_clock;

// One direction of a link: what is read from one end is written to the other once its time
// has come. Reading goes on meanwhile, so the delay does not add up per chunk.
class DelayedPipe {
public:
    DelayedPipe(int AFrom, int ATo, std::chrono::milliseconds ADelay) : FFrom(AFrom), FTo(ATo), FDelay(ADelay)
    {
        FReader = std::thread([this] { read(); });
        FWriter = std::thread([this] { write(); });
    }
    ~DelayedPipe()
    {
        FReader.join();
        FWriter.join();
    }

private:
    struct Chunk {
        Clock::time_point due;
        std::vector<char> bytes;  // empty: the end of the stream
    };

    void read()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(FFrom, buffer, sizeof buffer);
            const std::lock_guard lock(FMutex);
            FChunks.push_back({Clock::now() + FDelay, got > 0 ? std::vector<char>(buffer, buffer + got) : std::vector<char>()});
            FChanged.notify_all();
            if (got <= 0)
                return;
        }
    }

    void write()
    {
        for (;;) {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock, [this] { return !FChunks.empty(); });
            const Chunk chunk = std::move(FChunks.front());
            FChunks.pop_front();
            lock.unlock();
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                ::shutdown(FTo, SHUT_WR);
                return;
            }
            for (size_t done = 0; done < chunk.bytes.size();) {
                // An end that has gone fails the write instead of ending the test program.
                const ssize_t put =
                    ::send(FTo, chunk.bytes.data() + done, chunk.bytes.size() - done, MSG_NOSIGNAL);
                if (put <= 0) {
                    ::shutdown(FFrom, SHUT_RD);
                    return;
                }
                done += size_t(put);
            }
        }
    }

    int FFrom, FTo;
    std::chrono::milliseconds FDelay;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<Chunk> FChunks;
    std::thread FReader, FWriter;
};

int ConnectUnix(const QString &APath)
{
    const QByteArray path = QFile::encodeName(APath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// The two ends of a link, closed only once both directions have ended (the pipes are members
// after it, so they are joined first): a direction still at work never writes to a closed, or
// meanwhile reused, descriptor.
struct LinkEnds {
    ~LinkEnds()
    {
        ::close(client);
        ::close(server);
    }
    int client, server;
};

struct SlowDisplay::Link {
    Link(int AClient, int AServer, std::chrono::milliseconds ADelay)
        : ends{AClient, AServer}, up(AClient, AServer, ADelay), down(AServer, AClient, ADelay)
    {
    }
    ~Link() { cut(); }
    // Ends both directions at once, however far they are.
    void cut()
    {
        ::shutdown(ends.client, SHUT_RDWR);
        ::shutdown(ends.server, SHUT_RDWR);
    }
    LinkEnds ends;
    DelayedPipe up, down;
};

SlowDisplay::SlowDisplay(const QString &AServer, std::chrono::milliseconds ADelay)
    : FServerSocket(QStringLiteral("/tmp/.X11-unix/X") + AServer.mid(1)), FDelay(ADelay)
{
    // A display number of the test's own: the first free port from 6100 on.
    for (int number = 100; number < 400 && FListener < 0; ++number) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0) {
            FListener = fd;
            FNumber = number;
        } else {
            ::close(fd);
        }
    }
    if (FListener >= 0)
        FAcceptor = std::thread([this] { accept(); });
}

SlowDisplay::~SlowDisplay()
{
    FEnding = true;
    if (FListener >= 0) {
        ::shutdown(FListener, SHUT_RDWR);
        FAcceptor.join();
        ::close(FListener);
    }
    const std::lock_guard lock(FMutex);
    for (const auto &link : FLinks)
        link->cut();
    FLinks.clear();
}

void SlowDisplay::accept()
{
    for (;;) {
        const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0 || FEnding) {
            if (client >= 0)
                ::close(client);
            return;
        }
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int server = ConnectUnix(FServerSocket);
        if (server < 0) {
            ::close(client);
            continue;
        }
        const std::lock_guard lock(FMutex);
        FLinks.push_back(std::make_unique<Link>(client, server, FDelay));
    }
}

}  // namespace vimo
