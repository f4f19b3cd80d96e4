// The chain of shops as the benchmark sets it up, converted by the real converter program.

#include "Chain.h"
#include "ConverterRun.h"
#include "DelayProxy.h"
#include "Replay.h"
#include "Runs.h"

#include "platform/TextConv.h"
#include "support/FileText.h"
#include "support/FirebirdServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;

// The demo shop, its plan, and what the replay leaves in a copy of it: what every shop of the
// chain must look like after a conversion.
class Chain : public testing::Test {
protected:
    // Runs once for the suite. The plan is recorded on one copy and replayed on another, so
    // store() stays as generated and each later copy starts from the same state. The fingerprints
    // taken here, before and after the replay, are what the tests compare with.
    static void SetUpTestSuite() {
        folder = new TempDir("vellicor-chain");
        bench::generateStore(*bench::findPreset(bench::kChainStore), store());
        bench::recordPlan(copy("plan.fdb").string(), plan());
        original = new std::string(bench::fingerprint(store().string()));
        const fs::path replayed = copy("replayed.fdb");
        bench::replayRun(replayed.string(), plan());
        converted = new std::string(bench::fingerprint(replayed.string()));
    }
    static void TearDownTestSuite() {
        delete converted;
        delete original;
        delete folder;
    }
    static fs::path store() { return folder->path() / "sample.fdb"; }
    static fs::path plan() { return folder->path() / "sample.plan"; }
    // An existing file of that name is overwritten, so a caller starts from the unconverted shop
    // even when the name was used before.
    static fs::path copy(const std::string& name) {
        const fs::path file = folder->path() / name;
        fs::copy_file(store(), file, fs::copy_options::overwrite_existing);
        return file;
    }

    // Sets the chain up, lists it and converts it with the converter, as the benchmark does.
    static void convertChain(int count, int jobs, const bench::LocationOf& locationOf) {
        TempDir run("vellicor-chain-run");
        const auto shops =
            bench::prepareChain(store(), count, run / "shops", run / "settings", locationOf);
        // ASSERT_EQ leaves only this function, which must return void for it. It also keeps
        // front() below from being called on an empty list.
        ASSERT_EQ(shops.size(), size_t(count));

        // The listing and the conversion share the settings folder that prepareChain filled, which
        // is how the converter finds the shops. Their output folders differ, so neither overwrites
        // the other's converter.out.
        bench::runConverter({VELLICOR_CONVERT_EXE, {"--list"}, run / "settings", run / "list"});
        const std::string list = readFile(run / "list" / "converter.out");
        for (const auto& shop : shops) {
            EXPECT_NE(list.find(shop.name), std::string::npos) << list;
            EXPECT_NE(list.find(shop.location), std::string::npos) << list;
            // Checked after the listing and before the conversion: each shop starts as a true
            // copy, and listing it changed nothing.
            EXPECT_EQ(bench::fingerprint(shop.location), *original);
        }
        // The star marks the default database, which is the first shop.
        EXPECT_NE(list.find("* " + shops.front().name), std::string::npos) << list;

        const auto usage = bench::runConverter(
            {VELLICOR_CONVERT_EXE, bench::chainConversion(jobs), run / "settings", run / "all"});
        // A peak of zero would mean that the converter's memory use was not measured.
        EXPECT_GT(usage.peakKiB, 0);
        for (const auto& shop : shops)
            EXPECT_EQ(bench::fingerprint(shop.location), *converted) << shop.name;
    }

    // Static because GoogleTest makes a new fixture object for each test, while these must last
    // for the suite.
    static TempDir* folder;
    static std::string* original;
    static std::string* converted;
};

TempDir* Chain::folder = nullptr;
std::string* Chain::original = nullptr;
std::string* Chain::converted = nullptr;

// Guards the other tests: were the two fingerprints equal, a converter that does nothing would
// pass them.
TEST_F(Chain, TheReplayChangesTheDemoShop) {
    EXPECT_NE(*converted, *original);
}

TEST_F(Chain, EveryShopOfTheListIsConvertedAsTheReplayConvertsIt) {
    // Three shops for two jobs, so there are more shops than jobs; the proxy test has it the other
    // way round, with eight jobs.
    convertChain(3, 2, [](const fs::path& file) { return file.string(); });
}

TEST_F(Chain, EveryShopBehindTheDelayingProxyIsConvertedAsTheReplayConvertsIt) {
    std::string why;
    if (!testsupport::FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    testsupport::FirebirdServer server;
    // Declared after the server it forwards to, so it is destroyed first.
    bench::DelayProxy proxy(server.port(), std::chrono::milliseconds(1));
    // The location names the proxy's port, not the server's, so the fingerprints in convertChain
    // take the delayed way too.
    convertChain(3, 8, [&](const fs::path& file) {
        return "localhost/" + std::to_string(proxy.port()) + ":" + file.string();
    });
}

TEST_F(Chain, TheListsEntriesAreTheShopsInOrder) {
    TempDir run("vellicor-chain-run");
    // Twelve shops reach two digits, which shows the padding: SHOP01, not SHOP1. The "x:" prefix
    // shows that the location is whatever the callback returns, while the file keeps its plain
    // path; nothing connects to it here.
    const auto shops =
        bench::prepareChain(store(), 12, run / "shops", run / "settings",
                            [](const fs::path& file) { return "x:" + file.string(); });
    ASSERT_EQ(shops.size(), 12u);
    EXPECT_EQ(shops.front().name, "SHOP01");
    EXPECT_EQ(shops.back().name, "SHOP12");
    EXPECT_EQ(shops.back().file, run / "shops" / "SHOP12.fdb");
    EXPECT_EQ(shops.back().location, "x:" + shops.back().file.string());
    EXPECT_TRUE(fs::exists(shops.back().file));
    // The list is read back from the settings file itself: the first shop is the default, and the
    // last has a section of its own.
    const std::string hive = readFile(run / "settings" / "HKEY_LOCAL_MACHINE.reg");
    EXPECT_NE(hive.find("\"DefaultDatabase\"=\"SHOP01\""), std::string::npos) << hive;
    EXPECT_NE(hive.find("\\Database\\List\\SHOP12]"), std::string::npos) << hive;
}

// The converter side of a store's case: the converter's report counts as many rows as
// Vellicor's run reports, and the store changes as the replay changes it.
TEST_F(Chain, TheConverterOnAStoreReportsAndChangesWhatVellicorsRunDoes) {
    TempDir run("vellicor-converter-run");
    // A copy of its own, since the conversion changes the database in place.
    const std::string location = copy("converter.fdb").string();
    const fs::path report = run / "report.txt", changes = run / "changes.csv";
    bench::runConverter({VELLICOR_CONVERT_EXE, bench::storeConversion(location, report, changes),
                         run / "settings", run / "out"});
    EXPECT_EQ(bench::fingerprint(location), *converted);
    const auto reportRows = bench::reportRowsInFile(report);
    // Without this, two empty reports would count as agreement.
    EXPECT_GT(reportRows, 0);
    // Vellicor's run gets a fresh copy, because the one above is already converted and would not
    // be the same input.
    EXPECT_EQ(reportRows, bench::vellicorRun(copy("vellicor.fdb").string()));
    EXPECT_NE(readFile(changes).find("product re-keyed"), std::string::npos);
}

TEST_F(Chain, AConverterFailureIsAnErrorWithItsMessage) {
    TempDir run("vellicor-converter-run");
    const std::string missing = (run / "missing.fdb").string();
    try {
        // The database file was never created, so the converter must fail, and runConverter turns
        // its exit code and output into the exception checked below.
        bench::runConverter({VELLICOR_CONVERT_EXE,
                             bench::storeConversion(missing, run / "report.txt", run / "c.csv"),
                             run / "settings", run / "out"});
        ADD_FAILURE() << "the converter succeeded";
    } catch (const std::runtime_error& failure) {
        const std::string message = failure.what();
        EXPECT_NE(message.find("exit code 1"), std::string::npos) << message;
        EXPECT_NE(message.find("missing.fdb"), std::string::npos) << message;
    }
    // Asked for, the report file is written also when no database's report was produced: an
    // earlier file of that name never stays to look like this run's.
    EXPECT_EQ(readFile(run / "report.txt"), "");
    // A successful conversion writes "product re-keyed" here, so the absence of the word means
    // that no such change was listed.
    EXPECT_EQ(readFile(run / "c.csv").find("product"), std::string::npos);
}

} // namespace
