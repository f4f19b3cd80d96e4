#include "data/ServerWatch.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#ifndef _WIN32
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace data::detail {

namespace {

constexpr int kDefaultPort = 3050;

// The location without a protocol prefix ("inet://"), and where its server part ends.
std::string_view withoutProtocol(std::string_view location) {
    const auto scheme = location.find("://");
    return scheme == std::string_view::npos ? location : location.substr(scheme + 3);
}

} // namespace

std::string serverOfLocation(const std::string& location) {
    std::string_view rest = withoutProtocol(location);
    if (rest.starts_with("\\\\") || rest.starts_with("//")) {
        rest.remove_prefix(2);
        return std::string(rest.substr(0, rest.find_first_of("\\/")));
    }
    if (rest.size() != location.size()) // "inet://host:port/path" or "inet://host/path"
        return std::string(rest.substr(0, rest.find('/')));
    // "host:path", "host/port:path"; an IPv6 address in brackets holds colons of its own.
    const std::size_t from = rest.starts_with('[') ? rest.find(']') : 0;
    return std::string(rest.substr(0, rest.find(':', from == std::string_view::npos ? 0 : from)));
}

std::optional<int> portOfLocation(const std::string& location) {
    const std::string server = serverOfLocation(location);
    const bool protocolForm = withoutProtocol(location).size() != location.size();
    const std::size_t from = server.starts_with('[') ? server.find(']') : 0;
    const auto mark = server.find(protocolForm ? ':' : '/', from == std::string::npos ? 0 : from);
    if (mark == std::string::npos)
        return kDefaultPort;
    const std::string port = server.substr(mark + 1);
    char* end = nullptr;
    const long value = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || value < 1 || value > 65535)
        return std::nullopt; // a service name: any port
    return static_cast<int>(value);
}

namespace {

#ifndef _WIN32
// The process's sockets: inode to descriptor.
std::map<unsigned long, int> processSockets() {
    std::map<unsigned long, int> sockets;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return sockets;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (entry->d_name[0] == '.' || *end != '\0')
            continue;
        struct stat info {};
        if (::fstat(static_cast<int>(fd), &info) == 0 && S_ISSOCK(info.st_mode))
            sockets[static_cast<unsigned long>(info.st_ino)] = static_cast<int>(fd);
    }
    ::closedir(dir);
    return sockets;
}

// Whether the descriptor is a TCP socket towards the port (or connecting, when it may be).
bool towardsServer(int fd, std::optional<int> port, bool mayBeConnecting) {
    int domain = 0;
    socklen_t length = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 ||
        (domain != AF_INET && domain != AF_INET6))
        return false;
    sockaddr_storage peer{};
    length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return mayBeConnecting && errno == ENOTCONN;
    if (!port)
        return true;
    const int peerPort = peer.ss_family == AF_INET
                             ? ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port)
                             : ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
    return peerPort == *port;
}

// Whether the descriptor still is the socket of that inode (it may have been closed and its
// number reused since it was listed).
bool stillSocket(int fd, unsigned long inode) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode) &&
           static_cast<unsigned long>(info.st_ino) == inode;
}

// Sockets of attached connections: never an attach's to shut down.
std::mutex gClaimedMutex;
std::set<unsigned long> gClaimed;

bool claimed(unsigned long inode) {
    std::lock_guard lock(gClaimedMutex);
    return gClaimed.contains(inode);
}
#endif

thread_local const AwaitAnswer* tInnermost = nullptr;

} // namespace

ServerWatch::ServerWatch(std::string server, std::optional<int> port, ServerLimits limits,
                         std::function<void()> endConnection)
    : fServer(std::move(server)), fPort(port), fLimits(limits),
      fEndConnection(std::move(endConnection)) {
#ifndef _WIN32
    for (const auto& [inode, fd] : processSockets())
        fBefore.insert(inode);
#endif
    // The client's own limit ends a server that never answers the first packet; this one also
    // covers the TCP connect and the steps after the first answer.
    fLimit = fLimits.connect;
    fDeadline = std::chrono::steady_clock::now() + fLimits.connect + std::chrono::seconds(1);
    fThread = std::jthread([this](std::stop_token stop) { watch(stop); });
}

ServerWatch::~ServerWatch() {
    fThread.request_stop();
    if (fThread.joinable())
        fThread.join();
#ifndef _WIN32
    if (fSocket >= 0) {
        ::close(fSocket);
        std::lock_guard lock(gClaimedMutex);
        gClaimed.erase(fSocketInode);
    }
#endif
}

void ServerWatch::attached() {
    std::lock_guard lock(fMutex);
    fConnecting = false;
    fDeadline.reset();
    fWake.notify_all();
#ifndef _WIN32
    // The attach's socket is the one new socket towards the server that no other connection
    // holds; with two attached at the same moment it cannot be told, and none is taken.
    int found = -1;
    unsigned long foundInode = 0;
    int candidates = 0;
    for (const auto& [inode, fd] : processSockets()) {
        if (fBefore.contains(inode) || claimed(inode) || !towardsServer(fd, fPort, false))
            continue;
        ++candidates;
        found = fd;
        foundInode = inode;
    }
    fBefore.clear();
    if (candidates != 1)
        return;
    const int copy = ::fcntl(found, F_DUPFD_CLOEXEC, 0);
    if (copy < 0 || !stillSocket(copy, foundInode)) {
        if (copy >= 0)
            ::close(copy);
        return;
    }
    fSocket = copy;
    fSocketInode = foundInode;
    std::lock_guard claim(gClaimedMutex);
    gClaimed.insert(foundInode);
#endif
}

void ServerWatch::abortConnect() noexcept {
    std::lock_guard lock(fMutex);
    if (fConnecting)
        shutDownNewSockets();
}

void ServerWatch::shutDownNewSockets() noexcept {
#ifndef _WIN32
    try {
        for (const auto& [inode, fd] : processSockets())
            if (!fBefore.contains(inode) && !claimed(inode) && towardsServer(fd, fPort, true) &&
                stillSocket(fd, inode))
                ::shutdown(fd, SHUT_RDWR);
    } catch (...) {
        // Out of memory listing the descriptors: the client's own limit still ends the wait.
    }
#endif
}

// Every call that waits gets its whole limit from its start, and so does a call around it once an
// inner one has been answered: what is limited is a silence of the server, not a long read made of
// many answers.
// The watching thread is woken only when it must look sooner than it would anyway: a call after
// a time without any, or a shorter limit than the one it sleeps on. Every other move of the
// deadline it finds when it wakes (a call through a server is a few microseconds of this side's
// time, and there are tens of thousands in a run).
void ServerWatch::begin(bool statement) noexcept {
    std::lock_guard lock(fMutex);
    ++fDepth;
    if (fConnecting)
        return;
    if (fDepth == 1 || statement)
        fLimit = fLimits.answer + (statement ? fLimits.lockWait : std::chrono::seconds(0));
    setDeadline(std::chrono::steady_clock::now() + fLimit);
}

void ServerWatch::end() noexcept {
    std::lock_guard lock(fMutex);
    --fDepth;
    if (fConnecting)
        return;
    if (fDepth > 0)
        setDeadline(std::chrono::steady_clock::now() + fLimit);
    else
        fDeadline.reset();
}

void ServerWatch::setDeadline(std::chrono::steady_clock::time_point deadline) noexcept {
    fDeadline = deadline;
    if (!fSleepingUntil || deadline < *fSleepingUntil)
        fWake.notify_all();
}

bool ServerWatch::gaveUp() const {
    std::lock_guard lock(fMutex);
    return fGaveUp;
}

std::string ServerWatch::gaveUpMessage() const {
    std::lock_guard lock(fMutex);
    const std::string seconds = std::to_string(fLimit.count());
    if (fDuringConnect)
        return "The server at " + fServer + " did not answer within " + seconds +
               " seconds of connecting (the limit is set by VELLICOR_CONNECT_TIMEOUT)";
    return "The server at " + fServer + " did not answer within " + seconds +
           " seconds, so the connection was given up (the limit is set by "
           "VELLICOR_ANSWER_TIMEOUT" +
           (fLimit > fLimits.answer ? std::string(", plus VELLICOR_LOCK_TIMEOUT for a statement")
                                    : std::string()) +
           ")";
}

void ServerWatch::giveUp() noexcept {
    fGaveUp = true;
    fDuringConnect = fConnecting;
    if (fConnecting) {
        shutDownNewSockets();
        return;
    }
#ifndef _WIN32
    if (fSocket >= 0) {
        // The client's descriptor and this one are the same socket: its call fails at once.
        ::shutdown(fSocket, SHUT_RDWR);
        return;
    }
#endif
    // The end goes through the connection, which takes its own lock: not with this one held.
    fMutex.unlock();
    try {
        fEndConnection();
    } catch (...) {
        // The connection is going anyway.
    }
    fMutex.lock();
}

void ServerWatch::watch(std::stop_token stop) {
    std::unique_lock lock(fMutex);
    while (!stop.stop_requested()) {
        if (!fDeadline) {
            fWake.wait(lock, stop, [this] { return fDeadline.has_value(); });
            continue;
        }
        if (std::chrono::steady_clock::now() < *fDeadline) {
            const auto until = *fDeadline;
            fSleepingUntil = until;
            // Woken sooner only for a deadline before this one (or the stop).
            fWake.wait_until(lock, stop, until, [&] { return fDeadline && *fDeadline < until; });
            fSleepingUntil.reset();
            continue;
        }
        fDeadline.reset();
        giveUp();
    }
}

AwaitAnswer::AwaitAnswer(ServerWatch* watch, bool statement) noexcept
    : fWatch(watch), fOuter(tInnermost) {
    tInnermost = this;
    if (fWatch)
        fWatch->begin(statement);
}

AwaitAnswer::~AwaitAnswer() {
    if (fWatch)
        fWatch->end();
    tInnermost = fOuter;
}

const ServerWatch* AwaitAnswer::gaveUpHere() noexcept {
    for (const AwaitAnswer* call = tInnermost; call; call = call->fOuter)
        if (call->fWatch && call->fWatch->gaveUp())
            return call->fWatch;
    return nullptr;
}

} // namespace data::detail
