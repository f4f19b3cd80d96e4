// What an output of the converter may not be, checked on its own: the databases of the call in
// every spelling of this machine's server locations, the settings' list, the settings files.

#ifndef _WIN32

#include "convert/Output.h"
#include "support/FileText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using convert::OutputGuard;
using testsupport::TempDir;

std::string thisHost() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

TEST(OutputGuard, ServerLocationsOfThisMachineAreItsFilesAndOthersAreNot) {
    TempDir dir("vellicor-guard");
    const std::string db = (dir / "shop.fdb").string();
    std::ofstream(db) << "database";
    const std::string other = (dir / "report.txt").string();
    fs::create_symlink(db, dir / "link.fdb");

    struct Case {
        std::string location;
        bool ofCall;
        std::string output;
        std::string refusal; // empty: allowed
    };
    const std::vector<Case> cases = {
        {db, true, db, "is the database SHOP (" + db + ")"},
        {db, true, (dir / "link.fdb").string(), "is the database"},
        {"localhost:" + db, true, db, "is the database"},
        {"localhost/3051:" + db, true, db, "is the database"},
        {"127.0.0.1:" + db, true, db, "is the database"},
        {"inet://localhost:3050/" + db, true, db, "is the database"},
        {"inet://[::1]/" + db, true, db, "is the database"},
        {thisHost() + ":" + db, true, db, "is the database"},
        {"localhost:" + db, true, other, ""},
        {"shopserver.example:" + db, true, db, ""}, // that machine's file, not this one's
        {"localhost:shop", true, other, "cannot be told apart from the database SHOP"},
        {"localhost:shop", false, other, ""}, // only listed: refused when it is the output
        {"localhost:" + db, false, db, "is the database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location + (c.ofCall ? " (of the call) " : " (listed) ") + c.output);
        OutputGuard guard;
        guard.addDatabase("SHOP", std::u16string(c.location.begin(), c.location.end()), c.ofCall);
        const auto refusal = guard.refusal(c.output, "report file");
        if (c.refusal.empty()) {
            EXPECT_FALSE(refusal) << *refusal;
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
            EXPECT_EQ(refusal->rfind("the report file " + c.output, 0), 0u) << *refusal;
        }
    }
}

TEST(OutputGuard, ASettingsFileIsNoOutput) {
    TempDir dir("vellicor-guard-settings");
    const fs::path hive = dir / "HKEY_LOCAL_MACHINE.reg";
    OutputGuard guard;
    guard.addSettingsFile(hive); // also before it exists
    const auto refusal = guard.refusal(hive.string(), "change map file");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal, "the change map file " + hive.string() + " is the settings file " +
                            hive.string() + ": writing it would replace the suite's settings");
    EXPECT_FALSE(guard.refusal((dir / "c.csv").string(), "change map file"));
}

// An output opened before the run is written through its own file: a link planted at its name
// during the run is replaced, never followed; an existing record needs the call's leave.
TEST(Output, IsWrittenThroughItsOwnFileAndKeepsAnEarlierRecord) {
    TempDir dir("vellicor-output");
    const fs::path target = dir / "changes.csv", victim = dir / "victim.txt";
    std::ofstream(victim) << "precious";
    const OutputGuard guard;
    {
        convert::Output output =
            convert::Output::open(target.string(), "change map file", guard, false, stdout);
        EXPECT_FALSE(output.isStandardOutput());
        fs::create_symlink(victim, target);
        output.write("header\r\n");
        EXPECT_FALSE(output.finish());
    }
    EXPECT_EQ(testsupport::readFile(victim), "precious");
    EXPECT_EQ(testsupport::readFile(target), "header\r\n");
    try {
        convert::Output::open(target.string(), "change map file", guard, false, stdout);
        ADD_FAILURE() << "an earlier record replaced";
    } catch (const convert::OutputRefused& e) {
        EXPECT_NE(std::string(e.what()).find("exists and may hold an earlier run's record"),
                  std::string::npos)
            << e.what();
    }
    convert::Output replaced =
        convert::Output::open(target.string(), "change map file", guard, true, stdout);
    replaced.write("new\r\n");
    EXPECT_FALSE(replaced.finish());
    EXPECT_EQ(testsupport::readFile(target), "new\r\n");
}

} // namespace

#endif
