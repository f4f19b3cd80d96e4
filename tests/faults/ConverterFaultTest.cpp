// The headless converter stopped from outside in the middle of a run: killed, its server
// killed, or asked to stop by SIGTERM or SIGINT. The database must be as before (or, when the
// kill came inside the commit, completely converted), never half-done; an asked stop must end
// the process promptly, roll back and say so once.

#ifndef _WIN32

#include "FaultSupport.h"
#include "ShopGen.h"
#include "data/Connection.h"
#include "data/ConnectionSettings.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "platform/TextConv.h"
#include "support/FirebirdServer.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::FirebirdServer;
using testsupport::Program;
using testsupport::TempDir;

const std::string kInterruptedWords =
    "Interrupted: the conversion was stopped and rolled back; nothing was changed.";
// Far beyond a prompt end; reached only by a hang.
constexpr auto kHang = 30s;
constexpr int kGroups = 40;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// One store for the whole test program, big enough that a run lasts a while; each try works on
// a copy of its file.
class ConverterFaults : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        testsupport::prepareEmbeddedEngine();
        gStore = std::make_unique<Store>();
    }
    static void TearDownTestSuite() { gStore.reset(); }

    struct Store {
        TempDir dir{"vellicor-fault-store"};
        std::filesystem::path file = dir / "store.fdb";
        std::string before;
        std::string converted;

        Store() {
            data::Connection conx;
            shopgen::createShopDatabase(conx, platform::fromUtf8(file.string()));
            shopgen::Options options;
            options.groups = kGroups;
            options.products = 3000;
            shopgen::fillLarge(conx, options);
            shopgen::finishShopDatabase(conx);
            before = faults::fingerprint(platform::fromUtf8(file.string()));

            // A whole run on a copy: what a converted store looks like.
            TempDir runDir("vellicor-fault-reference");
            const auto copy = runDir / "store.fdb";
            std::filesystem::copy_file(file, copy);
            Program run(VELLICOR_CONVERT_EXE, arguments(copy.string()));
            const auto status = run.waitUntilEnded(120s);
            if (!status || testsupport::exitCode(*status) != 0)
                throw std::runtime_error("the reference run failed: " + run.err());
            converted = faults::fingerprint(platform::fromUtf8(copy.string()));
        }
    };
    static inline std::unique_ptr<Store> gStore;
    static inline int gLateSignals = 0;

    static std::vector<std::string> arguments(const std::string& location) {
        return {"--location", location, "--backup-done"};
    }

    // A fresh copy of the store in the given folder, under a name not used before (a server
    // may still hold the file of the previous try for a moment).
    static std::filesystem::path copyStore(const TempDir& dir) {
        static int copies = 0;
        const auto copy = dir / ("store" + std::to_string(++copies) + ".fdb");
        std::filesystem::copy_file(gStore->file, copy);
        return copy;
    }

    // The progress line of a group: a point of the run that does not depend on the machine's
    // speed. The store has kGroups groups.
    static std::string groupLine(int group) {
        return "Converting Group " + std::to_string(group) + "/" + std::to_string(kGroups) + " ";
    }

    // Stops a run with the signal when it has reached the group (0: from its start) and a
    // delay more, and checks the asked-for stop. False for a void try: the run had ended before
    // the signal could be sent.
    static bool expectStoppedAndRolledBack(const std::u16string& location, int signal, int group,
                                           std::chrono::milliseconds delay) {
        SCOPED_TRACE("signal " + std::to_string(signal) + ", " + std::to_string(delay.count()) +
                     " ms after " + (group ? groupLine(group) : std::string("the start")));
        Program run(VELLICOR_CONVERT_EXE, arguments(platform::toUtf8(location)));
        if (group) {
            EXPECT_TRUE(run.waitForError(groupLine(group), kHang)) << run.err();
        } else {
            EXPECT_TRUE(run.waitForSignalsTaken(kHang)) << run.err();
        }
        if (testing::Test::HasFailure())
            return true;
        std::this_thread::sleep_for(delay);
        // A try is void when a loaded machine let the whole run finish before this process
        // could send the signal; that is not the program's fault.
        if (!run.signal(signal)) {
            ++gLateSignals;
            return false;
        }
        const auto status = run.waitUntilEnded(kHang);
        EXPECT_TRUE(status) << "still running " << kHang.count() << " s after the signal";
        if (!status)
            return true;
        EXPECT_EQ(testsupport::exitCode(*status), 128 + signal)
            << testsupport::describeStatus(*status) << "\n"
            << run.err();
        EXPECT_EQ(occurrences(run.err(), kInterruptedWords), 1u) << run.err();
        EXPECT_EQ(faults::fingerprint(location), gStore->before);
        return true;
    }
};

TEST_F(ConverterFaults, KilledMidRunLeavesTheStoreAsBeforeOrWhollyConverted) {
    std::string why;
    const bool withServer = FirebirdServer::available(&why);
    std::unique_ptr<FirebirdServer> server;
    if (withServer)
        server = std::make_unique<FirebirdServer>();
    faults::Delays delays(7);
    TempDir dir("vellicor-fault-kill");
    // Embedded at four points, then through the server at two.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const bool remote = attempt >= 4;
        if (remote && !withServer)
            break;
        const auto file = copyStore(dir);
        const std::u16string location =
            remote ? server->location(file) : platform::fromUtf8(file.string());
        // Anywhere from the first group to past the last, where the commit is.
        const int group = 1 + static_cast<int>(delays.next(kGroups - 1).count());
        const auto delay = delays.next(group == kGroups ? 300 : 30);
        SCOPED_TRACE((remote ? "server, " : "embedded, ") + std::to_string(delay.count()) +
                     " ms after " + groupLine(group));
        {
            Program run(VELLICOR_CONVERT_EXE, arguments(platform::toUtf8(location)));
            ASSERT_TRUE(run.waitForError(groupLine(group), kHang)) << run.err();
            std::this_thread::sleep_for(delay);
            run.signal(SIGKILL);
            ASSERT_TRUE(run.waitUntilEnded(kHang));
        }
        const std::string after = faults::fingerprint(location);
        ASSERT_TRUE(after == gStore->before || after == gStore->converted);
        if (after == gStore->before) {
            // Nothing of the killed run is left in the way of a complete conversion.
            Program again(VELLICOR_CONVERT_EXE, arguments(platform::toUtf8(location)));
            const auto status = again.waitUntilEnded(120s);
            ASSERT_TRUE(status);
            EXPECT_EQ(testsupport::exitCode(*status), 0) << again.err();
            EXPECT_EQ(faults::fingerprint(location), gStore->converted);
        }
    }
    if (!withServer)
        GTEST_SKIP() << "embedded only: " << why;
}

TEST_F(ConverterFaults, ServerKilledMidRunFailsClearlyAndTheStoreIsAsBeforeAfterRestart) {
    std::string why;
    if (!FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    TempDir dir("vellicor-fault-server");
    const auto file = copyStore(dir);
    {
        FirebirdServer server;
        Program run(VELLICOR_CONVERT_EXE, arguments(platform::toUtf8(server.location(file))));
        ASSERT_TRUE(run.waitForError(groupLine(kGroups / 4), kHang)) << run.err();
        ::kill(server.pid(), SIGKILL);
        const auto status = run.waitUntilEnded(kHang);
        ASSERT_TRUE(status) << "the converter waits for a dead server";
        EXPECT_EQ(testsupport::exitCode(*status), 1) << testsupport::describeStatus(*status);
        EXPECT_NE(run.err().find("Error reading data from the connection"), std::string::npos)
            << run.err();
    }
    FirebirdServer restarted;
    EXPECT_EQ(faults::fingerprint(restarted.location(file)), gStore->before);
}

// Twenty stops for each signal on the embedded engine: four from the start (start-up and the
// first pass), sixteen at random points among the first groups, well before the commit. Each
// signal and point is a test of its own, so that they run side by side; a void try (the run
// ended before its signal) is made again, so each one makes all its stops.
struct StopCase {
    int signal;
    bool fromStart;
    int stops;
    unsigned seed; // of the points and delays
};

void expectStops(const StopCase& c) {
    TempDir dir("vellicor-fault-interrupt");
    faults::Delays delays(c.seed);
    int stopped = 0;
    for (int tries = 0; stopped < c.stops && tries < 2 * c.stops; ++tries) {
        const int group = c.fromStart ? 0 : 1 + static_cast<int>(delays.next(14).count());
        const auto delay = delays.next(c.fromStart ? 150 : 20);
        if (ConverterFaults::expectStoppedAndRolledBack(
                platform::fromUtf8(ConverterFaults::copyStore(dir).string()), c.signal, group,
                delay))
            ++stopped;
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_EQ(stopped, c.stops) << "runs ended before their signal could be sent";
}

TEST_F(ConverterFaults, SigtermFromTheStartStopsTheRunPromptlyAndRollsBack) {
    expectStops({SIGTERM, true, 4, 11});
}

TEST_F(ConverterFaults, SigtermAmongTheFirstGroupsStopsTheRunPromptlyAndRollsBack) {
    expectStops({SIGTERM, false, 16, 12});
}

TEST_F(ConverterFaults, SigintFromTheStartStopsTheRunPromptlyAndRollsBack) {
    expectStops({SIGINT, true, 4, 13});
}

TEST_F(ConverterFaults, SigintAmongTheFirstGroupsStopsTheRunPromptlyAndRollsBack) {
    expectStops({SIGINT, false, 16, 14});
}

TEST_F(ConverterFaults, SigtermAndSigintStopARunThroughTheServer) {
    std::string why;
    if (!FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    FirebirdServer server;
    TempDir dir("vellicor-fault-interrupt-server");
    gLateSignals = 0;
    faults::Delays delays(13);
    for (int signal : {SIGTERM, SIGINT}) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int group = 1 + static_cast<int>(delays.next(14).count());
            expectStoppedAndRolledBack(server.location(copyStore(dir)), signal, group,
                                       delays.next(20));
            if (HasFailure())
                return;
        }
    }
    EXPECT_LE(gLateSignals, 2) << "runs that ended before their signal could be sent";
}

// A till holds every glyph row in an open transaction, so the run waits for a lock at its first
// change; the wait would last the whole (long) lock timeout. A signal must end it at once: the
// waiting statement is cancelled, the run rolls back, and the till's rows stay the till's.
TEST_F(ConverterFaults, ASignalEndsAWaitForARowATillHolds) {
    std::string why;
    if (!FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    FirebirdServer server;
    TempDir dir("vellicor-fault-lock-wait");
    const std::u16string location = server.location(copyStore(dir));

    data::Connection till;
    till.setParam(u"Database", location);
    till.setParam(u"User_Name", data::connectionUserName());
    till.setParam(u"Password", data::connectionPassword());
    data::Transaction held(till);
    data::Query hold(held);
    hold.setSQL(u"update TBL_PRODUCT_GLYPHS set BCOL = BCOL");
    hold.execute();

    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        Program run(VELLICOR_CONVERT_EXE, arguments(platform::toUtf8(location)),
                    {.environment = {"VELLICOR_LOCK_TIMEOUT=120"}});
        ASSERT_TRUE(run.waitForSignalsTaken(kHang)) << run.err();
        // Long enough to be inside the wait on any machine; far shorter than the timeout.
        std::this_thread::sleep_for(2s);
        ASSERT_TRUE(run.signal(signal)) << "ended by itself: " << run.err();
        const auto start = std::chrono::steady_clock::now();
        const auto status = run.waitUntilEnded(kHang);
        ASSERT_TRUE(status) << "still waiting " << kHang.count() << " s after the signal";
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_EQ(testsupport::exitCode(*status), 128 + signal)
            << testsupport::describeStatus(*status) << "\n"
            << run.err();
        EXPECT_EQ(occurrences(run.err(), kInterruptedWords), 1u) << run.err();
    }
    held.rollback();
    till.close();
    EXPECT_EQ(faults::fingerprint(location), gStore->before);
}

// Whether another attachment of the database runs a statement now (one waiting for a row lock
// does): a new look for each call, as the monitoring tables are read once per transaction.
bool anotherStatementRuns(data::Connection& monitor) {
    data::Transaction look(monitor);
    data::Query q(look);
    q.setSQL(u"select count(*) from MON$STATEMENTS where MON$STATE = 1 "
             u"and MON$ATTACHMENT_ID <> current_connection");
    q.open();
    const bool running = q.field(0).asInteger() > 0;
    q.close();
    look.rollback();
    return running;
}

// count sample shops in dir reached through server, listed as SHOP1 (the current one), SHOP2, ...
// in the sandbox's settings; their server locations in that order.
std::vector<std::u16string> sampleShopsOnTheServer(FirebirdServer& server, const TempDir& dir,
                                                   testsupport::RegistrySandbox& sandbox,
                                                   int count) {
    std::vector<testsupport::RegistrySandbox::DatabaseEntry> entries;
    std::vector<std::u16string> locations;
    for (int i = 1; i <= count; ++i) {
        const auto file = dir / ("shop" + std::to_string(i) + ".fdb");
        {
            data::Connection conx;
            shopgen::createShopDatabase(conx, platform::fromUtf8(file.string()));
            shopgen::fillSample(conx);
            shopgen::finishShopDatabase(conx);
        }
        locations.push_back(server.location(file));
        const std::string location = platform::toUtf8(locations.back());
        entries.push_back({"SHOP" + std::to_string(i), location, location});
    }
    sandbox.writeDatabaseList("SHOP1", entries);
    return locations;
}

// Three shops converted at once, each but the first waiting for rows a till holds, and a fifth
// not started yet: a signal rolls every running one back, leaves the fifth alone, and the last
// line names what stays converted, what was rolled back and what was not started.
TEST_F(ConverterFaults, ASignalDuringParallelRunsRollsEveryRunningOneBack) {
    std::string why;
    if (!FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    FirebirdServer server;
    TempDir dir("vellicor-fault-jobs");
    testsupport::RegistrySandbox sandbox;
    const std::vector<std::u16string> locations = sampleShopsOnTheServer(server, dir, sandbox, 5);
    std::vector<std::string> before;
    for (const auto& location : locations)
        before.push_back(faults::fingerprint(location));

    // The till holds every glyph row of shops 2 to 4; a second connection watches each.
    struct Held {
        data::Connection till, monitor;
        std::optional<data::Transaction> transaction;
    };
    std::vector<std::unique_ptr<Held>> held;
    for (int i = 1; i <= 3; ++i) {
        auto& h = *held.emplace_back(std::make_unique<Held>());
        for (data::Connection* conx : {&h.till, &h.monitor}) {
            conx->setParam(u"Database", locations[static_cast<std::size_t>(i)]);
            conx->setParam(u"User_Name", data::connectionUserName());
            conx->setParam(u"Password", data::connectionPassword());
        }
        h.transaction.emplace(h.till);
        data::Query hold(*h.transaction);
        hold.setSQL(u"update TBL_PRODUCT_GLYPHS set BCOL = BCOL");
        hold.execute();
    }

    Program run(VELLICOR_CONVERT_EXE, {"--all", "--backup-done", "--jobs", "3"},
                {.environment = {"VELLICOR_LOCK_TIMEOUT=120"}});
    ASSERT_TRUE(run.waitForError("SHOP1: converted in ", kHang)) << run.err();
    // Shop 4 starts when shop 1 is done; the signal comes once all three wait for the till.
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    for (auto& h : held)
        while (!anotherStatementRuns(h->monitor)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << run.err();
            std::this_thread::sleep_for(50ms);
        }
    ASSERT_TRUE(run.signal(SIGTERM)) << "ended by itself: " << run.err();
    const auto status = run.waitUntilEnded(kHang);
    ASSERT_TRUE(status) << "still waiting " << kHang.count() << " s after the signal";
    EXPECT_EQ(testsupport::exitCode(*status), 128 + SIGTERM) << run.err();
    EXPECT_TRUE(run.err().ends_with(
        "Interrupted: the conversion was stopped and rolled back; nothing was changed in SHOP2, "
        "SHOP3, SHOP4. Converted before the stop, and staying so: SHOP1. Not started: SHOP5.\n"))
        << run.err();

    for (auto& h : held) {
        h->transaction->rollback();
        h->till.close();
        h->monitor.close();
    }
    EXPECT_NE(faults::fingerprint(locations[0]), before[0]);
    for (std::size_t i = 1; i < locations.size(); ++i)
        EXPECT_EQ(faults::fingerprint(locations[i]), before[i]) << "SHOP" << i + 1;
}

// A stop before any database has finished still names the databases it rolled back, and a
// second signal right after the first changes nothing: the first one's exit code stands.
TEST_F(ConverterFaults,
       AStopBeforeAnyDatabaseFinishedNamesTheRunningOnesAndASecondSignalIsNoOther) {
    std::string why;
    if (!FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    FirebirdServer server;
    TempDir dir("vellicor-fault-early-stop");
    testsupport::RegistrySandbox sandbox;
    const std::vector<std::u16string> locations = sampleShopsOnTheServer(server, dir, sandbox, 3);
    const std::string before = faults::fingerprint(locations[0]);

    // A till holds the rows of the first two shops, which both run and wait for it.
    struct Held {
        data::Connection till, monitor;
        std::optional<data::Transaction> transaction;
    };
    std::vector<std::unique_ptr<Held>> held;
    for (std::size_t i = 0; i < 2; ++i) {
        auto& h = *held.emplace_back(std::make_unique<Held>());
        for (data::Connection* conx : {&h.till, &h.monitor}) {
            conx->setParam(u"Database", locations[i]);
            conx->setParam(u"User_Name", data::connectionUserName());
            conx->setParam(u"Password", data::connectionPassword());
        }
        h.transaction.emplace(h.till);
        data::Query hold(*h.transaction);
        hold.setSQL(u"update TBL_PRODUCT_GLYPHS set BCOL = BCOL");
        hold.execute();
    }
    Program run(VELLICOR_CONVERT_EXE, {"--all", "--backup-done", "--jobs", "2"},
                {.environment = {"VELLICOR_LOCK_TIMEOUT=120"}});
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    for (auto& h : held)
        while (!anotherStatementRuns(h->monitor)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << run.err();
            std::this_thread::sleep_for(50ms);
        }
    ASSERT_TRUE(run.signal(SIGTERM)) << "ended by itself: " << run.err();
    // Once the first is taken (two sent at once arrive in the system's order, not the sender's).
    ASSERT_TRUE(run.waitForError("stopped, rolled back", kHang)) << run.err();
    run.signal(SIGINT);
    const auto status = run.waitUntilEnded(kHang);
    ASSERT_TRUE(status) << run.err();
    EXPECT_EQ(testsupport::exitCode(*status), 128 + SIGTERM) << run.err();
    EXPECT_TRUE(run.err().ends_with("Interrupted: the conversion was stopped and rolled back; "
                                    "nothing was changed in SHOP1, SHOP2. Not started: SHOP3.\n"))
        << run.err();
    for (auto& h : held) {
        h->transaction->rollback();
        h->till.close();
        h->monitor.close();
    }
    EXPECT_EQ(faults::fingerprint(locations[0]), before);
}

// Through a server, a wrong password and a missing file each come as one line that names the
// location once and says what to do; the password itself is never shown.
TEST(ConverterMessages, AWrongPasswordAndAMissingFileThroughTheServer) {
    std::string why;
    if (!FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    FirebirdServer server;
    TempDir dir("vellicor-fault-messages");
    const std::string secret = "not-the-password-4711";
    const std::string location = platform::toUtf8(server.location(dir / "gone.fdb"));
    const testsupport::RegistrySandbox sandbox;
    const auto wrong =
        testsupport::runProgram(VELLICOR_CONVERT_EXE, {"--location", location, "-n", "-q"},
                                {.environment = {"ISC_USER=SYSDBA", "ISC_PASSWORD=" + secret}});
    EXPECT_EQ(wrong.code, 1) << wrong.err;
    EXPECT_EQ(wrong.err, "vellicor-convert: cannot connect to the database at " + location +
                             ": the server refused the user name or password (user \"SYSDBA\"): "
                             "set ISC_USER and ISC_PASSWORD to a user of that server and its "
                             "password\n");
    EXPECT_EQ(wrong.err.find(secret), std::string::npos);

    const auto missing =
        testsupport::runProgram(VELLICOR_CONVERT_EXE, {"--location", location, "-n", "-q"});
    EXPECT_EQ(missing.code, 1) << missing.err;
    EXPECT_TRUE(missing.err.starts_with("vellicor-convert: cannot connect to the database at " +
                                        location + ": the database file cannot be opened"))
        << missing.err;
    EXPECT_EQ(occurrences(missing.err, "gone.fdb"), 1u) << missing.err;
    EXPECT_EQ(occurrences(missing.err, "\n"), 1u) << missing.err;
}

} // namespace

#endif
