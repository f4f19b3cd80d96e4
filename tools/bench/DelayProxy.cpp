/*
 * Accepts connections on a loopback port and joins each to a new connection to the target port,
 * passing bytes both ways after a fixed delay. One acceptor thread makes the links. A Link owns
 * two sockets and two Directions, and each Direction runs a reader and a writer thread around a
 * queue. Ending a link means shutting its sockets down first, which wakes the threads blocked on
 * them, then joining the threads, then closing the sockets.
 */
#include "DelayProxy.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

// Turns off Nagle's algorithm, which could hold small pieces back beyond the delay set here.
void noDelay(int socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// closed peer into an error return; otherwise SIGPIPE could end the whole process.
bool writeAll(int socket, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// One direction of a connection: a reader stamps each piece with the time it may leave, a
// writer sends it then. An empty piece stands for the end of the stream.
class Direction {
public:
    Direction(int from, int to, std::chrono::microseconds delay)
        : fFrom(from), fTo(to), fDelay(delay), fReader([this] { read(); }),
          fWriter([this] { write(); }) {}
    // The joins wait until both threads have seen an end or an error, so the owner has to shut the
    // sockets down first.
    ~Direction() {
        fReader.join();
        fWriter.join();
    }

private:
    struct Piece {
        Clock::time_point due;
        std::string data;
    };

    void read() {
        std::string buffer(64 * 1024, '\0');
        for (;;) {
            const ssize_t n = ::recv(fFrom, buffer.data(), buffer.size(), 0);
            // Locked only once recv has returned, so the writer can take earlier pieces while the
            // reader waits for data.
            std::lock_guard lock(fMutex);
            // The delay counts from each piece's arrival, so waits overlap: at 20 ms, pieces read
            // at 0 and 5 ms leave at 20 and 25 ms. The end of the stream queues behind the data
            // and waits as well.
            fQueue.push_back({Clock::now() + fDelay, n > 0 ? buffer.substr(0, size_t(n)) : ""});
            fReady.notify_one();
            if (n <= 0)
                return;
        }
    }
    void write() {
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(fMutex);
                fReady.wait(lock, [this] { return !fQueue.empty(); });
                piece = std::move(fQueue.front());
                fQueue.pop_front();
            }
            // Sleeps without the lock, so the reader keeps queueing. Due times never fall along
            // the queue, since the clock is steady and the delay fixed, so the front piece is the
            // next to leave.
            std::this_thread::sleep_until(piece.due);
            if (piece.data.empty()) {
                // The end of this direction only: the other may still carry answers.
                ::shutdown(fTo, SHUT_WR);
                return;
            }
            if (!writeAll(fTo, piece.data.data(), piece.data.size())) {
                // The receiver is gone: end both sides, which ends the other direction too.
                ::shutdown(fTo, SHUT_RDWR);
                ::shutdown(fFrom, SHUT_RDWR);
                return;
            }
        }
    }

    int fFrom;
    int fTo;
    std::chrono::microseconds fDelay;
    std::mutex fMutex;
    std::condition_variable fReady;
    std::deque<Piece> fQueue;
    // The threads come last: they start while the object is being constructed and use the mutex,
    // the condition and the queue at once.
    std::thread fReader;
    std::thread fWriter;
};

} // namespace

// Closes its socket when the link is gone.
struct Socket {
    explicit Socket(int fd) : fd(fd) {}
    ~Socket() { ::close(fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd;
};

struct DelayProxy::Link {
    Link(int client, int server, std::chrono::microseconds delay)
        : client(client), server(server), up(client, server, delay), down(server, client, delay) {}
    // Runs before the members are destroyed, so the threads are woken before the Directions join
    // them.
    ~Link() { cut(); }
    void cut() {
        ::shutdown(client.fd, SHUT_RDWR);
        ::shutdown(server.fd, SHUT_RDWR);
    }
    // The sockets come first, so they close only after both directions' threads have ended.
    Socket client;
    Socket server;
    Direction up;
    Direction down;
};

DelayProxy::DelayProxy(int targetPort, std::chrono::microseconds delayEachWay)
    : fTargetPort(targetPort), fDelay(delayEachWay) {
    fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    sockaddr_in addr = loopback(0);
    socklen_t length = sizeof addr;
    if (fListener < 0 || ::bind(fListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fListener, 16) != 0 ||
        ::getsockname(fListener, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        // Kept before close, which may change errno.
        const std::string why = std::strerror(errno);
        if (fListener >= 0)
            ::close(fListener);
        throw std::runtime_error("delay proxy: cannot listen on 127.0.0.1: " + why);
    }
    fPort = ntohs(addr.sin_port);
    fAcceptor = std::thread([this] { acceptLoop(); });
}

DelayProxy::~DelayProxy() {
    {
        // The flag and the cuts share one lock with the acceptor: a new link is either in the list
        // by now and cut here, or the acceptor sees the flag and closes the sockets itself.
        std::lock_guard lock(fMutex);
        fStopping = true;
        for (auto& link : fLinks)
            link->cut();
    }
    ::shutdown(fListener, SHUT_RDWR);
    // The shutdown wakes the blocked accept, and the loop then sees fStopping. The listener is
    // closed only after the join, so its descriptor number cannot be reused while the thread still
    // accepts on it.
    fAcceptor.join();
    ::close(fListener);
    fLinks.clear();
}

void DelayProxy::acceptLoop() {
    for (;;) {
        const int client = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            std::lock_guard lock(fMutex);
            if (fStopping || (errno != EINTR && errno != ECONNABORTED))
                return;
            continue;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = loopback(fTargetPort);
        // An unreachable target costs only this client its connection; the loop goes on accepting.
        if (server < 0 ||
            ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            if (server >= 0)
                ::close(server);
            ::close(client);
            continue;
        }
        noDelay(client);
        noDelay(server);
        std::lock_guard lock(fMutex);
        // The connect above ran without the lock, so the destructor may have cut the list in the
        // meantime.
        if (fStopping) {
            ::close(client);
            ::close(server);
            return;
        }
        fLinks.push_back(std::make_unique<Link>(client, server, fDelay));
    }
}

} // namespace bench
