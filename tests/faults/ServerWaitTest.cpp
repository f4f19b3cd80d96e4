// Servers that do not answer: a host that accepts the connection and never says a word, and a
// real server whose process is stopped in the middle of a run. The converter gives each up within
// its limit with a message that names the server, and a signal ends the wait at once.

#ifndef _WIN32

#include "FaultSupport.h"
#include "ShopGen.h"
#include "data/Connection.h"
#include "platform/TextConv.h"
#include "support/FirebirdServer.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::FirebirdServer;
using testsupport::Program;
using testsupport::TempDir;

// Runs the converter as a child process against servers that fall silent, and times how long it
// takes to end. Three tests use a SilentListener, whose own thread accepts connections and stores
// them under a mutex while the test thread polls their number; the last one freezes a real
// Firebird server in mid-run. Each test notes a start time, waits for the child to end, then
// checks the elapsed time and the exit code. kHang only turns an endless wait into a failure; the
// real limits are the much tighter bounds on the elapsed time.
constexpr auto kHang = 60s;

// A port of 127.0.0.1 that accepts every connection and never sends a byte; the connections are
// held open until it goes.
class SilentListener {
public:
    // The thread is started last, because acceptAll reads fSocket without a lock and so needs it
    // final by then.
    SilentListener() {
        fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The zeroed address asks bind for port 0, so the kernel picks a free port; getsockname
        // then writes the chosen one back into address.
        if (fSocket < 0 || ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fSocket, 16) != 0 ||
            ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no silent listener");
        fPort = ntohs(address.sin_port);
        fThread = std::thread([this] { acceptAll(); });
    }
    // The order matters: the flag ends the loop within one poll period, and the join makes sure
    // that nobody still uses fSocket or fHeld, so both can be closed without the lock.
    ~SilentListener() {
        fStop = true;
        fThread.join();
        for (int c : fHeld)
            ::close(c);
        ::close(fSocket);
    }

    std::string location() const { return "127.0.0.1/" + std::to_string(fPort) + ":/srv/shop.fdb"; }
    std::string server() const { return "127.0.0.1/" + std::to_string(fPort); }
    // Waits until count connections came in.
    bool waitForConnections(std::size_t count, std::chrono::milliseconds deadline) {
        const auto end = Clock::now() + deadline;
        while (Clock::now() < end) {
            {
                // Released before the sleep, or acceptAll could not add a connection meanwhile.
                // The count is a total: connections that the client has closed stay in fHeld.
                std::lock_guard lock(fMutex);
                if (fHeld.size() >= count)
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

private:
    void acceptAll() {
        while (!fStop) {
            pollfd wait{fSocket, POLLIN, 0};
            // The 50 ms limit lets the loop see fStop when no client comes; a blocking accept
            // would hold up the join in the destructor.
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            const int c = ::accept4(fSocket, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                std::lock_guard lock(fMutex);
                fHeld.push_back(c);
            }
        }
    }

    int fSocket = -1;
    int fPort = 0;
    std::atomic<bool> fStop{false};
    std::mutex fMutex;
    std::vector<int> fHeld;
    std::thread fThread;
};

// Cuts off fractions of a millisecond.
std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(ServerWaits, ASilentServerIsGivenUpAtTheConnectLimitWithItsName) {
    SilentListener silent;
    // Taken before the program starts, so the measured time includes the whole 3 second limit and
    // the lower bound below holds.
    const auto start = Clock::now();
    Program run(VELLICOR_CONVERT_EXE, {"--location", silent.location(), "--backup-done"},
                {.environment = {"VELLICOR_CONNECT_TIMEOUT=3"}});
    const auto status = run.waitUntilEnded(kHang);
    ASSERT_TRUE(status) << "still waiting " << kHang.count() << " s on\n" << run.err();
    const auto took = since(start);
    EXPECT_GE(took, 3s);
    EXPECT_LT(took, 10s);
    EXPECT_EQ(testsupport::exitCode(*status), 1) << run.err();
    EXPECT_NE(run.err().find("The server at " + silent.server() +
                             " did not answer within 3 seconds of connecting (the limit is set "
                             "by VELLICOR_CONNECT_TIMEOUT)"),
              std::string::npos)
        << run.err();
}

TEST(ServerWaits, ASignalEndsAConnectToASilentServerAtOnce) {
    SilentListener silent;
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        Program run(VELLICOR_CONVERT_EXE, {"--location", silent.location(), "--backup-done"},
                    {.environment = {"VELLICOR_CONNECT_TIMEOUT=120"}});
        ASSERT_TRUE(run.waitForSignalsTaken(kHang)) << run.err();
        // Both runs share one listener, and the first run's connection is still counted, so the
        // second run must wait for 2; with 1 it would go on before connecting.
        ASSERT_TRUE(silent.waitForConnections(signal == SIGTERM ? 1 : 2, kHang));
        std::this_thread::sleep_for(200ms); // inside the wait for the first answer
        const auto start = Clock::now();
        ASSERT_TRUE(run.signal(signal)) << run.err();
        const auto status = run.waitUntilEnded(kHang);
        ASSERT_TRUE(status) << "the signal did not end the wait\n" << run.err();
        // The connect limit is 120 s here, so an end within a second comes from the signal and not
        // from the limit.
        EXPECT_LT(since(start), 1s);
        // For example 143 for SIGTERM (15) and 130 for SIGINT (2).
        EXPECT_EQ(testsupport::exitCode(*status), 128 + signal) << run.err();
    }
}

// Three jobs, each connecting to a silent server: one signal ends all three connects.
TEST(ServerWaits, ASignalEndsTheConnectsOfParallelJobs) {
    SilentListener silent;
    testsupport::RegistrySandbox sandbox;
    std::vector<testsupport::RegistrySandbox::DatabaseEntry> entries;
    for (int i = 1; i <= 3; ++i) {
        // The digit lands on the path, giving shop.fdb1 to shop.fdb3: three different databases
        // behind one port.
        const std::string location = silent.location() + std::to_string(i);
        entries.push_back({"SHOP" + std::to_string(i), location, location});
    }
    sandbox.writeDatabaseList("SHOP1", entries);
    Program run(VELLICOR_CONVERT_EXE, {"--all", "--backup-done", "--jobs", "3"},
                {.environment = {"VELLICOR_CONNECT_TIMEOUT=120"}});
    // Three held connections show that every job has reached the server before the one signal is
    // sent.
    ASSERT_TRUE(silent.waitForConnections(3, kHang)) << run.err();
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    ASSERT_TRUE(run.signal(SIGTERM)) << run.err();
    const auto status = run.waitUntilEnded(kHang);
    ASSERT_TRUE(status) << run.err();
    EXPECT_LT(since(start), 1s);
    EXPECT_EQ(testsupport::exitCode(*status), 128 + SIGTERM) << run.err();
}

// The server process is stopped (SIGSTOP) while the run reads and writes: its sockets stay open
// and nothing answers. The run is given up within the answer limit plus the lock wait, rolled
// back by the server once it goes on.
TEST(ServerWaits, AStoppedServerIsGivenUpWithinTheAnswerLimit) {
    std::string why;
    if (!FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    testsupport::prepareEmbeddedEngine();
    FirebirdServer server;
    TempDir dir("vellicor-stopped-server");
    const auto file = dir / "store.fdb";
    {
        // Closed at the end of this block, before the server opens the same file.
        data::Connection conx;
        shopgen::createShopDatabase(conx, platform::fromUtf8(file.string()));
        shopgen::Options options;
        options.groups = 40;
        options.products = 4000;
        shopgen::fillLarge(conx, options);
        shopgen::finishShopDatabase(conx);
    }
    const std::u16string location = server.location(file);
    const std::string before = faults::fingerprint(location);

    Program run(VELLICOR_CONVERT_EXE, {"--location", platform::toUtf8(location), "--backup-done"},
                {.environment = {"VELLICOR_ANSWER_TIMEOUT=3", "VELLICOR_LOCK_TIMEOUT=2"}});
    // Progress in the second of 40 groups shows that the run is past connecting and has work left
    // when the server freezes.
    ASSERT_TRUE(run.waitForError("Converting Group 2/", kHang)) << run.err();
    ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
    const auto start = Clock::now();
    // Checked only after SIGCONT: a failing ASSERT leaves the test at once, and the server would
    // stay frozen.
    const auto status = run.waitUntilEnded(kHang);
    ::kill(server.pid(), SIGCONT);
    ASSERT_TRUE(status) << "the converter waits for a stopped server\n" << run.err();
    const auto took = since(start);
    // The limits set above add up to 3 + 2 = 5 s; the rest is slack for a slow machine.
    EXPECT_LT(took, 15s);
    EXPECT_EQ(testsupport::exitCode(*status), 1) << run.err();
    const std::string name = "localhost/" + std::to_string(server.port());
    // Matched only up to the number of seconds, which is left open.
    EXPECT_NE(run.err().find("The server at " + name + " did not answer within "),
              std::string::npos)
        << run.err();
    EXPECT_EQ(run.err().find("closing the connection failed"), std::string::npos) << run.err();
    // Read through the server, so it also needs the server to be running again.
    EXPECT_EQ(faults::fingerprint(location), before);
}

} // namespace

#endif
