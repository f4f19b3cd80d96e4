#pragma once

// Internal to the database layer: the limits on how long a connection through a server waits
// for the server's answer, and the ending of a connection from this side.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace data::detail {

// The server part of a location for messages ("shop-server", "localhost/3050") and the TCP port
// it names (3050 unless the location says; nullopt for a service name).
std::string serverOfLocation(const std::string& location);
std::optional<int> portOfLocation(const std::string& location);

// How long a connection through a server waits for its server.
struct ServerLimits {
    std::chrono::seconds connect{20}; // the whole attach, from the first packet to its answer
    std::chrono::seconds answer{120}; // any call after it, beyond a statement's lock wait
    std::chrono::seconds lockWait{0}; // what a statement may wait for a row on top
};

// Watches one connection through a server from before its attach to its end. While the attach
// runs, the sockets this process opened since are the attach's: a stop (abortConnect) or the
// connect limit shuts them down, so that the waiting client call fails at once. Once attached,
// the connection's socket is kept (a duplicate of the client's descriptor, which stays valid
// whatever the client does with its own), and a call that waits longer than its limit shuts it
// down: the call fails, and every later one at once. Where no socket can be told (Windows, or two
// connections to one server attached at the same moment), endConnection is called instead.
class ServerWatch {
public:
    ServerWatch(std::string server, std::optional<int> port, ServerLimits limits,
                std::function<void()> endConnection);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // The attach has ended well: takes the connection's socket and starts watching calls.
    void attached();
    // Shuts the attach's sockets down, when the attach still runs. Safe from any thread.
    void abortConnect() noexcept;

    // A call that waits for the server: begin and end pair (AwaitAnswer), and may nest.
    void begin(bool statement) noexcept;
    void end() noexcept;

    // Set once a limit ran out and the connection was ended from this side.
    bool gaveUp() const;
    // What to tell: the server, the limit and how to change it.
    std::string gaveUpMessage() const;
    const std::string& server() const { return fServer; }
    std::chrono::seconds connectLimit() const { return fLimits.connect; }

private:
    void watch(std::stop_token stop);
    void shutDownNewSockets() noexcept;                                        // fMutex held
    void giveUp() noexcept;                                                    // fMutex held
    void setDeadline(std::chrono::steady_clock::time_point deadline) noexcept; // fMutex held

    const std::string fServer;
    const std::optional<int> fPort;
    const ServerLimits fLimits;
    const std::function<void()> fEndConnection;

    mutable std::mutex fMutex;
    std::condition_variable_any fWake;
    bool fConnecting = true;
    int fDepth = 0;
    std::optional<std::chrono::steady_clock::time_point> fDeadline;
    // The deadline the watching thread sleeps until, while it does.
    std::optional<std::chrono::steady_clock::time_point> fSleepingUntil;
    std::chrono::seconds fLimit{0}; // of the wait that fDeadline ends
    bool fGaveUp = false;
    bool fDuringConnect = false;     // whether it gave up while connecting
    std::set<unsigned long> fBefore; // sockets of the process before the attach (inodes)
    int fSocket = -1;                // the connection's socket, duplicated; -1 when unknown
    unsigned long fSocketInode = 0;
    std::jthread fThread; // last: stopped before what it looks at goes
};

// One call that waits for the server's answer, watched while the object lives (nothing when the
// connection has no watch: the embedded engine). A failure raised meanwhile on this thread by a
// status (fbclient::Status) names the server and the limit when the watch gave up.
class AwaitAnswer {
public:
    AwaitAnswer(ServerWatch* watch, bool statement) noexcept;
    ~AwaitAnswer();
    AwaitAnswer(const AwaitAnswer&) = delete;
    AwaitAnswer& operator=(const AwaitAnswer&) = delete;

    // The innermost watch of this thread's running calls that gave up, or null.
    static const ServerWatch* gaveUpHere() noexcept;

private:
    ServerWatch* fWatch;
    const AwaitAnswer* fOuter;
};

} // namespace data::detail
