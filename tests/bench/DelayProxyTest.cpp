/*
 * Runs a delaying TCP proxy over real loopback sockets: the client connects to the proxy, which
 * passes its bytes to an echo server on a thread of the same process, so they cross the proxy once
 * each way. One test compares a large transfer and its end of stream, the other times small round
 * trips. The server accepts a single connection, so each test opens one client and closes it
 * before the server's destructor joins the thread.
 */
#include "DelayProxy.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A loopback server that sends back what it receives until the other side ends.
class EchoServer {
public:
    EchoServer() {
        fListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        // The port is still 0 here, so the system picks a free one, which getsockname reads back.
        EXPECT_EQ(::bind(fListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fListener, 4), 0);
        ::getsockname(fListener, reinterpret_cast<sockaddr*>(&addr), &length);
        fPort = ntohs(addr.sin_port);
        fThread = std::thread([this] {
            const int peer = ::accept(fListener, nullptr, nullptr);
            char buffer[4096];
            for (ssize_t n; (n = ::recv(peer, buffer, sizeof buffer, 0)) > 0;)
                ::send(peer, buffer, size_t(n), MSG_NOSIGNAL);
            ::close(peer);
        });
    }
    // The shutdown wakes an accept that no client ever reached; without it the join would wait for
    // ever.
    ~EchoServer() {
        ::shutdown(fListener, SHUT_RDWR);
        fThread.join();
        ::close(fListener);
    }
    int port() const { return fPort; }

private:
    int fListener = -1;
    int fPort = 0;
    std::thread fThread;
};

int connectTo(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return s;
}

// An early end or an error returns the shorter text, so callers must check what they got.
std::string receive(int socket, size_t size) {
    std::string text;
    char buffer[65536];
    while (text.size() < size) {
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    return text;
}

TEST(DelayProxy, ForwardsBothWaysInOrderAndPassesTheEndOn) {
    EchoServer echo;
    bench::DelayProxy proxy(echo.port(), 5ms);
    const int client = connectTo(proxy.port());

    // Large enough to travel in many pieces, each held back on its own.
    std::string sent(3 * 1024 * 1024, '\0');
    // Byte 1 is 7919 % 251 = 138. The pattern repeats every 251 bytes, out of step with 4096-byte
    // blocks, so swapped blocks show.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7919 % 251);
    // Sending and receiving overlap: unread echoes would fill the socket buffers and block both
    // sides.
    std::thread writer([&] {
        for (size_t at = 0; at < sent.size();) {
            const ssize_t n = ::send(client, sent.data() + at, sent.size() - at, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            at += size_t(n);
        }
        ::shutdown(client, SHUT_WR);
    });
    const std::string back = receive(client, sent.size());
    writer.join();
    EXPECT_EQ(back.size(), sent.size());
    EXPECT_TRUE(back == sent);
    // The echo server ends once the client's end has reached it; that end comes back too.
    char extra;
    EXPECT_EQ(::recv(client, &extra, 1, 0), 0);
    ::close(client);
}

TEST(DelayProxy, HoldsEveryRoundTripBackForTheDelayEachWay) {
    EchoServer echo;
    const auto delay = 30ms;
    bench::DelayProxy proxy(echo.port(), delay);
    const int client = connectTo(proxy.port());
    for (int trip = 0; trip < 3; ++trip) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(::send(client, "ping", 4, MSG_NOSIGNAL), 4);
        EXPECT_EQ(receive(client, 4), "ping");
        // Two crossings of 30 ms make at least 60 ms; a busy machine may take longer, so there is
        // no upper limit.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * delay);
    }
    ::close(client);
}

} // namespace
