#include "Replay.h"
#include "Runs.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A small store with everything the large ones have: two tills (pass 1 works on every key),
// shared and case-variant descriptions, extra columns and pictures.
bench::StorePreset smallStore() {
    bench::StorePreset preset = *bench::findPreset("2k");
    preset.options.products = 300;
    preset.options.groups = 7;
    preset.options.sharedSize = 4;
    preset.extras.pictureBytes = 2000;
    return preset;
}

class Replay : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new testsupport::TempDir("vellicor-replay");
        bench::generateStore(smallStore(), store());
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static fs::path store() { return folder->path() / "store.fdb"; }
    static std::string copy(const std::string& name) {
        const fs::path file = folder->path() / name;
        fs::copy_file(store(), file, fs::copy_options::overwrite_existing);
        return file.string();
    }

    static testsupport::TempDir* folder;
};

testsupport::TempDir* Replay::folder = nullptr;

TEST_F(Replay, LeavesTheRowsVellicorLeavesAndFetchesTheSameReport) {
    const fs::path plan = folder->path() / "store.plan";
    bench::recordPlan(copy("plan.fdb"), plan);
    EXPECT_GT(fs::file_size(plan), 0u);
    // The recording run rolled back.
    EXPECT_EQ(bench::fingerprint((folder->path() / "plan.fdb").string()),
              bench::fingerprint(store().string()));

    const std::string converted = copy("vellicor.fdb");
    const std::string replayed = copy("replay.fdb");
    const auto reportRows = bench::vellicorRun(converted);
    const auto counts = bench::replayRun(replayed, plan);

    EXPECT_NE(bench::fingerprint(converted), bench::fingerprint(store().string()));
    EXPECT_EQ(bench::fingerprint(replayed), bench::fingerprint(converted));
    EXPECT_GT(reportRows, 0);
    EXPECT_EQ(counts.reportRows, reportRows);
    // Pass 1 alone changes every button row of two tills once.
    EXPECT_GT(counts.statements, 2 * 300);
}

TEST_F(Replay, RefusesAPlanItCannotRead) {
    const fs::path plan = folder->path() / "bad.plan";
    std::ofstream(plan) << "G 1 101\nX what\n";
    EXPECT_THROW(bench::replayRun(copy("bad.fdb"), plan), std::runtime_error);
    EXPECT_THROW(bench::replayRun(copy("none.fdb"), folder->path() / "missing.plan"),
                 std::runtime_error);
}

} // namespace
