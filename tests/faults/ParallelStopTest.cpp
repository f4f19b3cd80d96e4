// Stops of `--all --jobs 4` early in the runs, over a list of shops reached partly through the
// embedded engine and partly through a server: whatever point the stop meets (connecting, the
// first statements, a cancel while a run closes its connection), the converter ends by itself
// with the stop's exit code, the server lives on and answers, and every shop is as before or
// wholly converted.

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
#include <sys/wait.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::FirebirdServer;
using testsupport::Program;
using testsupport::TempDir;

constexpr auto kHang = 60s;
constexpr int kShops = 8; // every second one through the server
constexpr int kStops = 50;

// Whether the server's process still exists (and is not a zombie of ours: it is not our child).
bool processAlive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

// A statement through the server on a database of its own: the server answers.
bool serverAnswers(const FirebirdServer& server, const std::filesystem::path& probe) {
    try {
        data::Connection conx;
        conx.setParam(u"Database", server.location(probe));
        conx.setParam(u"User_Name", data::connectionUserName());
        conx.setParam(u"Password", data::connectionPassword());
        data::Transaction look(conx);
        data::Query q(look);
        q.setSQL(u"select count(*) from TBL_PRODUCT_GROUPS");
        q.open();
        const bool answered = !q.eof();
        q.close();
        look.rollback();
        return answered;
    } catch (const std::exception&) {
        return false;
    }
}

TEST(ParallelStop, EarlyStopsOfFourJobsOverMixedShopsNeverCrashTheConverterOrTheServer) {
    std::string why;
    if (!FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    testsupport::prepareEmbeddedEngine();
    FirebirdServer server;
    TempDir dir("vellicor-parallel-stop");

    // One small store, copied for every shop of every try; a run of it lasts a moment, so that
    // the stops meet every step from the connect to the commit.
    const auto store = dir / "store.fdb";
    {
        data::Connection conx;
        shopgen::createShopDatabase(conx, platform::fromUtf8(store.string()));
        shopgen::Options options;
        options.groups = 12;
        options.products = 600;
        shopgen::fillLarge(conx, options);
        shopgen::finishShopDatabase(conx);
    }
    const std::string before = faults::fingerprint(platform::fromUtf8(store.string()));
    const auto reference = dir / "reference.fdb";
    std::filesystem::copy_file(store, reference);
    {
        Program run(VELLICOR_CONVERT_EXE, {"--location", reference.string(), "--backup-done"});
        const auto status = run.waitUntilEnded(kHang);
        ASSERT_TRUE(status && testsupport::exitCode(*status) == 0) << run.err();
    }
    const std::string converted = faults::fingerprint(platform::fromUtf8(reference.string()));
    const auto probe = dir / "probe.fdb";
    std::filesystem::copy_file(store, probe);
    ASSERT_TRUE(serverAnswers(server, probe)) << server.log();

    testsupport::RegistrySandbox sandbox;
    faults::Delays delays(17);
    int stopped = 0;
    for (int attempt = 0; attempt < kStops; ++attempt) {
        const auto tryDir = dir / ("try" + std::to_string(attempt));
        std::filesystem::create_directory(tryDir);
        std::vector<testsupport::RegistrySandbox::DatabaseEntry> entries;
        std::vector<std::u16string> locations;
        for (int i = 0; i < kShops; ++i) {
            const auto file = tryDir / ("shop" + std::to_string(i) + ".fdb");
            std::filesystem::copy_file(store, file);
            locations.push_back(i % 2 ? server.location(file) : platform::fromUtf8(file.string()));
            const std::string location = platform::toUtf8(locations.back());
            entries.push_back({"SHOP" + std::to_string(i), location, location});
        }
        sandbox.writeDatabaseList("SHOP0", entries);

        const auto delay = delays.next(attempt % 5 == 0 ? 20 : 400);
        SCOPED_TRACE("try " + std::to_string(attempt) + ": SIGTERM " +
                     std::to_string(delay.count()) + " ms after start-up");
        {
            Program run(VELLICOR_CONVERT_EXE, {"--all", "--backup-done", "--jobs", "4"});
            ASSERT_TRUE(run.waitForSignalsTaken(kHang)) << run.err();
            std::this_thread::sleep_for(delay);
            stopped += run.signal(SIGTERM) ? 1 : 0;
            const auto status = run.waitUntilEnded(kHang);
            ASSERT_TRUE(status) << "still running " << kHang.count() << " s after the signal\n"
                                << run.err();
            ASSERT_TRUE(WIFEXITED(*status)) << testsupport::describeStatus(*status) << "\n"
                                            << run.err();
            const int code = testsupport::exitCode(*status);
            EXPECT_TRUE(code == 128 + SIGTERM || code == 0) << code << "\n" << run.err();
        }
        ASSERT_TRUE(processAlive(server.pid())) << "the server died\n" << server.log();
        ASSERT_TRUE(serverAnswers(server, probe)) << server.log();
        for (int i = 0; i < kShops; ++i) {
            const std::string after = faults::fingerprint(locations[static_cast<std::size_t>(i)]);
            EXPECT_TRUE(after == before || after == converted) << "SHOP" << i;
        }
        std::filesystem::remove_all(tryDir);
    }
    EXPECT_GE(stopped, kStops * 4 / 5) << "tries whose runs ended before the signal";
}

} // namespace

#endif
