#include "Replay.h"
#include "Runs.h"

#include "support/FirebirdDb.h"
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

// A store the replay cannot work on fails with the client's message, half way through setting
// up (after other statements were prepared in an open transaction) as well as at the start, and
// leaves no attachment behind. (The sanitizer build's leak check sees any client object left.)
TEST(ReplayFailure, EndsWithTheClientsMessageAndLeavesNothingAttached) {
    struct Case {
        const char* what;
        testsupport::FirebirdDb::Schema schema;
        const char* change;
        const char* named; // in the failure's message
    };
    const Case cases[] = {
        {"an empty database", testsupport::FirebirdDb::Schema::Empty, "", "TBL_PRODUCT_GLYPHS"},
        {"a table missing", testsupport::FirebirdDb::Schema::Pos, "drop table TBL_PRODUCT_GROUPS",
         "TBL_PRODUCT_GROUPS"},
    };
    testsupport::TempDir folder("vellicor-replay-failure");
    const fs::path plan = folder / "empty.plan";
    std::ofstream(plan).flush();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::FirebirdDb db("replay-failure", c.schema);
        if (*c.change)
            db.exec(c.change);
        db.disconnect();
        try {
            bench::replayRun(db.path().string(), plan);
            ADD_FAILURE() << "the replay ran";
        } catch (const std::runtime_error& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.named), std::string::npos)
                << failure.what();
        }
        EXPECT_THROW(bench::fingerprint(db.path().string()), std::runtime_error);
        EXPECT_EQ(db.rows("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0 "
                          "and MON$ATTACHMENT_ID <> current_connection"),
                  testsupport::Rows{{"0"}});
    }
    EXPECT_THROW(bench::replayRun((folder / "missing.fdb").string(), plan), std::runtime_error);
}

} // namespace
