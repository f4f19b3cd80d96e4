// The commit is sent and its answer never comes: the server is killed while it commits, or it
// does not answer in time and the converter gives the connection up while the commit goes on. The
// converter must not say "nothing was changed" then: it looks again on a new connection and
// reports what it found (committed: exit 4; not committed: exit 1), or that nobody can tell
// (exit 6).
//
// A commit trigger of the test's store holds the conversion's commit until the test releases it
// (and, released with 2, refuses it), and counts in a sequence that the commit has begun.

#ifndef _WIN32

#include "FaultSupport.h"
#include "ShopGen.h"
#include "data/Connection.h"
#include "data/ConnectionSettings.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "loading/Loading.h"
#include "platform/TextConv.h"
#include "support/FirebirdServer.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ProgramRun.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::FirebirdServer;
using testsupport::Program;
using testsupport::TempDir;

constexpr auto kHang = 90s;

const char16_t* const kHoldTheCommit[] = {
    u"create sequence COMMIT_SEEN",
    u"create sequence COMMIT_RELEASE",
    u"create exception COMMIT_REFUSED 'the commit is refused'",
    u"create trigger HOLD_THE_COMMIT on transaction commit as "
    u"declare i bigint = 0; declare seen bigint; begin "
    u"if (exists(select 1 from TBL_PRODUCT_GLYPHS where BUTTON starting with 'P01')) then begin "
    u"seen = gen_id(COMMIT_SEEN, 1); "
    u"while (gen_id(COMMIT_RELEASE, 0) = 0 and i < 400000000) do i = i + 1; "
    u"if (gen_id(COMMIT_RELEASE, 0) = 2) then exception COMMIT_REFUSED; end end",
};

void connectTo(data::Connection& conx, const std::u16string& location) {
    conx.setParam(u"Database", location);
    conx.setParam(u"User_Name", data::connectionUserName());
    conx.setParam(u"Password", data::connectionPassword());
}

std::int64_t sequenceValue(data::Connection& conx, const std::u16string& select) {
    return loading::inOwnTransaction(conx, [&select](data::Transaction& transaction) {
        data::Query query(transaction);
        query.setSQL(select);
        query.open();
        return query.field(0).asLargeInt();
    });
}

// A TCP proxy on 127.0.0.1 in front of a server's port. cut() ends every connection made so far
// on the client's side at once, while the server's side stays open until the server sends its next
// answer (dropped): so a commit under way finishes on the server, and its client never hears of
// it. Connections made after the cut pass as before.
class CutProxy {
public:
    explicit CutProxy(int serverPort) : fServerPort(serverPort) {
        fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (fListener < 0 ||
            ::bind(fListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fListener, 16) != 0 ||
            ::getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no proxy");
        fPort = ntohs(address.sin_port);
        fAcceptor = std::thread([this] { acceptAll(); });
    }
    ~CutProxy() {
        fStop = true;
        fAcceptor.join();
        std::lock_guard lock(fMutex);
        for (auto& link : fLinks)
            link.pump.join();
        ::close(fListener);
    }

    int port() const { return fPort; }
    void cut() {
        std::lock_guard lock(fMutex);
        for (auto& link : fLinks)
            link.cut = true;
    }

private:
    struct Link {
        int client = -1, server = -1;
        std::atomic<bool> cut{false};
        std::thread pump;
    };

    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        return address;
    }

    void acceptAll() {
        while (!fStop) {
            pollfd wait{fListener, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            const int client = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(fServerPort);
            if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
                0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard lock(fMutex);
            Link& link = fLinks.emplace_back();
            link.client = client;
            link.server = server;
            link.pump = std::thread([this, &link] { pump(link); });
        }
    }

    void pump(Link& link) {
        bool clientOpen = true;
        char buffer[65536];
        while (!fStop) {
            if (link.cut && clientOpen) {
                ::shutdown(link.client, SHUT_RDWR);
                clientOpen = false;
            }
            pollfd wait[2] = {{link.server, POLLIN, 0}, {link.client, POLLIN, 0}};
            if (::poll(wait, clientOpen ? 2 : 1, 20) <= 0)
                continue;
            if (wait[0].revents) {
                const ssize_t n = ::recv(link.server, buffer, sizeof buffer, 0);
                if (n <= 0 || link.cut)
                    break; // after the cut: the server's answer goes nowhere
                if (clientOpen &&
                    ::send(link.client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                    break;
            }
            if (clientOpen && wait[1].revents) {
                const ssize_t n = ::recv(link.client, buffer, sizeof buffer, 0);
                if (n <= 0 || link.cut ||
                    ::send(link.server, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                    break;
            }
        }
        ::close(link.server);
        ::close(link.client);
    }

    int fServerPort;
    int fListener = -1;
    int fPort = 0;
    std::atomic<bool> fStop{false};
    std::mutex fMutex;
    std::list<Link> fLinks;
    std::thread fAcceptor;
};

// One store and what it looks like converted, copied for each case; the copies hold the commit.
class LostCommit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::prepareEmbeddedEngine();
        gDir = std::make_unique<TempDir>("vellicor-lost-commit");
        gStore = *gDir / "store.fdb";
        {
            data::Connection conx;
            shopgen::createShopDatabase(conx, platform::fromUtf8(gStore.string()));
            shopgen::Options options;
            options.groups = 6;
            options.products = 300;
            shopgen::fillLarge(conx, options);
            shopgen::finishShopDatabase(conx);
        }
        gBefore = faults::fingerprint(platform::fromUtf8(gStore.string()));
        const auto reference = *gDir / "reference.fdb";
        std::filesystem::copy_file(gStore, reference);
        Program run(VELLICOR_CONVERT_EXE, {"--location", reference.string(), "--backup-done"});
        const auto status = run.waitUntilEnded(kHang);
        if (!status || testsupport::exitCode(*status) != 0)
            throw std::runtime_error("the reference run failed: " + run.err());
        gConverted = faults::fingerprint(platform::fromUtf8(reference.string()));
    }
    static void TearDownTestSuite() { gDir.reset(); }

    // A copy of the store whose conversion commit waits for the test.
    static std::filesystem::path heldStore(const std::string& name) {
        const auto file = *gDir / (name + ".fdb");
        std::filesystem::copy_file(gStore, file);
        data::Connection conx;
        conx.setParam(u"Database", platform::fromUtf8(file.string()));
        for (const char16_t* statement : kHoldTheCommit)
            loading::executeAlone(conx, statement);
        return file;
    }

    // Waits until the conversion's commit runs on the server.
    static bool commitBegun(data::Connection& watcher) {
        const auto deadline = std::chrono::steady_clock::now() + kHang;
        while (std::chrono::steady_clock::now() < deadline) {
            if (sequenceValue(watcher, u"select gen_id(COMMIT_SEEN, 0) from RDB$DATABASE") > 0)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    static void release(data::Connection& watcher, int how) {
        sequenceValue(watcher, u"select gen_id(COMMIT_RELEASE, " +
                                   platform::fromUtf8(std::to_string(how)) +
                                   u") from RDB$DATABASE");
    }

    static inline std::unique_ptr<TempDir> gDir;
    static inline std::filesystem::path gStore;
    static inline std::string gBefore;
    static inline std::string gConverted;
};

const std::string kUnknownWords = "so whether the conversion was committed was unknown";

TEST_F(LostCommit, AServerKilledWhileItCommitsLeavesTheOutcomeUnknownAndSaysSo) {
    std::string why;
    if (!FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    const auto file = heldStore("killed");
    {
        FirebirdServer server;
        data::Connection watcher;
        connectTo(watcher, server.location(file));
        Program run(VELLICOR_CONVERT_EXE,
                    {"--location", platform::toUtf8(server.location(file)), "--backup-done"},
                    {.environment = {"VELLICOR_CONNECT_TIMEOUT=5"}});
        ASSERT_TRUE(commitBegun(watcher)) << run.err();
        watcher.close();
        ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
        const auto status = run.waitUntilEnded(kHang);
        ASSERT_TRUE(status) << run.err();
        EXPECT_EQ(testsupport::exitCode(*status), 6) << run.err();
        EXPECT_NE(run.err().find(kUnknownWords), std::string::npos) << run.err();
        EXPECT_NE(run.err().find("Whether the conversion was committed is unknown: look at the "
                                 "database before anything else"),
                  std::string::npos)
            << run.err();
        EXPECT_EQ(run.err().find("Nothing was changed"), std::string::npos) << run.err();
        EXPECT_EQ(run.err().find("nothing was changed"), std::string::npos) << run.err();
    }
    // The commit never finished: after a restart the store is as before.
    FirebirdServer restarted;
    EXPECT_EQ(faults::fingerprint(restarted.location(file)), gBefore);
}

// The connection is cut on the client's side while the server commits; the server then finishes
// the commit (released with 1) or refuses it (released with 2). The look waits until the server
// has let the lost connection go, and tells what became of the commit.
TEST_F(LostCommit, ACommitWhoseAnswerIsLostIsLookedForAndReportedAsItLanded) {
    std::string why;
    if (!FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    FirebirdServer server;
    for (int how : {1, 2}) {
        const bool lands = how == 1;
        SCOPED_TRACE(lands ? "the commit lands" : "the commit is refused");
        CutProxy proxy(server.port());
        const auto file = heldStore(lands ? "lands" : "refused");
        const std::u16string location = server.location(file);
        data::Connection watcher;
        connectTo(watcher, location);
        Program run(VELLICOR_CONVERT_EXE,
                    {"--location",
                     "127.0.0.1/" + std::to_string(proxy.port()) + ":" + file.string(),
                     "--backup-done"});
        ASSERT_TRUE(commitBegun(watcher)) << run.err();
        proxy.cut();
        // The converter has lost the connection and waits for the server to let it go.
        std::this_thread::sleep_for(500ms);
        ASSERT_FALSE(run.ended()) << run.err();
        release(watcher, how);
        const auto status = run.waitUntilEnded(kHang);
        ASSERT_TRUE(status) << run.err();
        watcher.close();
        EXPECT_NE(run.err().find(kUnknownWords), std::string::npos) << run.err();
        if (lands) {
            EXPECT_EQ(testsupport::exitCode(*status), 4) << run.err();
            EXPECT_NE(run.err().find("that the run gave is in the database.\nThe conversion is "
                                     "committed; the duplicate description report was not "
                                     "produced."),
                      std::string::npos)
                << run.err();
            EXPECT_EQ(faults::fingerprint(location), gConverted);
        } else {
            EXPECT_EQ(testsupport::exitCode(*status), 1) << run.err();
            EXPECT_NE(run.err().find("that the run gave is not in the database.\nThe conversion "
                                     "was not committed: nothing was changed."),
                      std::string::npos)
                << run.err();
            EXPECT_EQ(faults::fingerprint(location), gBefore);
        }
    }
}

// Given up by the answer limit while the server commits: the server sees the connection end and
// cancels the commit, and the look finds what the server did.
TEST_F(LostCommit, ACommitGivenUpByTheAnswerLimitIsLookedFor) {
    std::string why;
    if (!FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    FirebirdServer server;
    const auto file = heldStore("given-up");
    const std::u16string location = server.location(file);
    data::Connection watcher;
    connectTo(watcher, location);
    Program run(VELLICOR_CONVERT_EXE, {"--location", platform::toUtf8(location), "--backup-done"},
                {.environment = {"VELLICOR_ANSWER_TIMEOUT=2"}});
    ASSERT_TRUE(commitBegun(watcher)) << run.err();
    const auto status = run.waitUntilEnded(kHang);
    release(watcher, 1);
    watcher.close();
    ASSERT_TRUE(status) << run.err();
    EXPECT_NE(run.err().find("The server at localhost/" + std::to_string(server.port()) +
                             " did not answer within 2 seconds"),
              std::string::npos)
        << run.err();
    EXPECT_NE(run.err().find(kUnknownWords), std::string::npos) << run.err();
    const std::string after = faults::fingerprint(location);
    if (testsupport::exitCode(*status) == 4)
        EXPECT_EQ(after, gConverted) << run.err();
    else
        EXPECT_TRUE(testsupport::exitCode(*status) == 1 && after == gBefore) << run.err();
}

} // namespace

#endif
