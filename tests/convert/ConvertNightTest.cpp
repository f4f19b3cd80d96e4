// A technician's night over a chain: selections of the list, the summary a re-run takes its
// failures from, the converter's log, the settings' hints, and the board on a real terminal.
// The real program on real databases made by the shop generator, settings in a sandbox.

#ifndef _WIN32

#include "ShopGen.h"
#include "convert/ConvertTargets.h"
#include "data/Connection.h"
#include "loading/Loading.h"
#include "platform/RegistryService.h"
#include "platform/TextConv.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TableSnapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::RegistrySandbox;
using testsupport::TempDir;
using Entry = RegistrySandbox::DatabaseEntry;

testsupport::ProgramRun convert(const std::vector<std::string>& args) {
    return testsupport::runProgram(VELLICOR_CONVERT_EXE, args);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

void createShop(const fs::path& file) {
    testsupport::prepareEmbeddedEngine();
    data::Connection conx;
    shopgen::createShopDatabase(conx, platform::fromUtf8(file.string()));
    shopgen::fillSample(conx);
    shopgen::finishShopDatabase(conx);
}

testsupport::Rows snapshot(const fs::path& file) {
    return testsupport::snapshotTables(platform::fromUtf8(file.string()));
}

// Shops of one chain in a folder of their own, listed in the settings; some names may list a
// file that does not exist (yet).
class Night {
public:
    Night(const std::vector<std::string>& names, const std::vector<std::string>& missing = {})
        : fDir("vellicor-night") {
        std::vector<Entry> entries;
        for (const auto& name : names) {
            const fs::path file = path(name);
            if (std::find(missing.begin(), missing.end(), name) == missing.end())
                createShop(file);
            entries.push_back({name, file.string(), file.string()});
        }
        fSandbox.writeDatabaseList(names.front(), entries);
    }

    fs::path path(const std::string& name) const { return fDir / (name + ".fdb"); }
    fs::path file(const std::string& name) const { return fDir / name; }
    const RegistrySandbox& sandbox() const { return fSandbox; }

private:
    TempDir fDir;
    RegistrySandbox fSandbox;
};

TEST(ConvertNight, SeveralDatabaseOptionsConvertEachInTheOrderGivenAndNameDuplicates) {
    Night night({"SHOP1", "SHOP2", "SHOP3"});
    const auto untouched = snapshot(night.path("SHOP2"));
    const auto run = convert({"--database", "shop3", "--database", "SHOP1", "--database", "Shop3",
                              "--backup-done", "--quiet"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(snapshot(night.path("SHOP1")), snapshot(night.path("SHOP2")));
    EXPECT_EQ(snapshot(night.path("SHOP1")), snapshot(night.path("SHOP3")));
    EXPECT_EQ(snapshot(night.path("SHOP2")), untouched);
    // The table in the order given, the same shop named again as a duplicate.
    const auto three = run.out.find("\nSHOP3     converted ");
    const auto one = run.out.find("\nSHOP1     converted ");
    const auto again = run.out.find("\nSHOP3     duplicate of SHOP3, not converted twice");
    ASSERT_NE(three, std::string::npos) << run.out;
    ASSERT_NE(one, std::string::npos) << run.out;
    ASSERT_NE(again, std::string::npos) << run.out;
    EXPECT_LT(three, one);
    EXPECT_LT(one, again);
    EXPECT_FALSE(contains(run.out, "converted before, left alone")) << run.out;

    // Every name that is no entry is told at once, and nothing is converted.
    const auto wrong =
        convert({"--database", "SHOP2", "--database", "NOPE", "--database", "ALSO", "-n"});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_TRUE(contains(wrong.err, "no databases named \"NOPE\", \"ALSO\" in the settings' "
                                    "database list (configured: SHOP1, SHOP2, SHOP3)"))
        << wrong.err;

    // A list file, in its order, with comments and empty lines.
    std::ofstream(night.file("list.txt")) << "# tonight\nSHOP2\n\n  SHOP1  \n";
    const auto listed =
        convert({"--databases-from", night.file("list.txt").string(), "--dry-run", "--quiet"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_LT(listed.out.find("\nSHOP2     dry run"),
              listed.out.find("\nSHOP1     converted before"))
        << listed.out;
}

// The first night fails on one shop; the re-run with --failed-in converts only that one, and the
// first night's change map and summary lines stay as they were.
TEST(ConvertNight, ARerunTakesTheFailuresOfTheSummaryAndTheLogTellsTheNight) {
    Night night({"SHOP1", "SHOP2", "SHOP3"}, {"SHOP2"});
    const std::string summary = night.file("night.jsonl").string();
    const std::string log = night.file("night.log").string();
    const std::string firstChanges = night.file("first.csv").string();
    const auto first = convert({"--all", "--backup-done", "--quiet", "--jobs", "2", "--summary",
                                summary, "--log", log, "--changes", firstChanges});
    EXPECT_EQ(first.code, 1) << first.err;
    const std::string firstSummary = readFile(summary);
    EXPECT_EQ(count(firstSummary, "\n"), 3u) << firstSummary;
    EXPECT_TRUE(contains(firstSummary, "\"database\":\"SHOP2\",\"location\":\"" +
                                           night.path("SHOP2").string() +
                                           "\",\"outcome\":\"failed\""))
        << firstSummary;
    EXPECT_TRUE(contains(firstSummary, "\"failure_code\":\"connection\"")) << firstSummary;
    EXPECT_TRUE(contains(firstSummary, "\"database\":\"SHOP1\",")) << firstSummary;
    EXPECT_TRUE(contains(firstSummary, "\"outcome\":\"converted\",\"start\":\"20")) << firstSummary;
    const std::string firstMap = readFile(firstChanges);
    EXPECT_TRUE(contains(firstMap, "\r\nSHOP3,committed,product re-keyed,")) << firstMap;

    // The shop is back (the file restored), and the re-run appends to the night's summary.
    createShop(night.path("SHOP2"));
    const auto after = snapshot(night.path("SHOP1"));
    const auto rerun =
        convert({"--failed-in", summary, "--summary", summary, "--backup-done", "--quiet", "--log",
                 log, "--changes", night.file("rerun.csv").string()});
    ASSERT_EQ(rerun.code, 0) << rerun.err;
    EXPECT_TRUE(contains(rerun.out, "\nSHOP2     converted ")) << rerun.out;
    EXPECT_FALSE(contains(rerun.out, "SHOP1") || contains(rerun.out, "SHOP3")) << rerun.out;
    EXPECT_EQ(snapshot(night.path("SHOP1")), after);
    EXPECT_EQ(snapshot(night.path("SHOP2")), after) << "converted as the others were";
    EXPECT_EQ(readFile(firstChanges), firstMap);
    const std::string both = readFile(summary);
    EXPECT_TRUE(both.starts_with(firstSummary));
    EXPECT_EQ(count(both, "\n"), 4u) << both;

    // Nothing failed any more: nothing to do, and nothing wrong with that.
    const auto nothing = convert({"--failed-in", summary, "--backup-done", "--log", log});
    EXPECT_EQ(nothing.code, 0) << nothing.err;
    EXPECT_TRUE(contains(nothing.err, "no database failed in " + summary + ": nothing to convert"))
        << nothing.err;

    // The log tells the night in lines a technician reads.
    const std::string lines = readFile(log);
    EXPECT_TRUE(contains(lines, " SHOP2: failed after ")) << lines;
    EXPECT_TRUE(contains(lines, " s [connection]: cannot connect to the database at " +
                                    night.path("SHOP2").string()))
        << lines;
    EXPECT_TRUE(contains(lines, " SHOP1: converted after ")) << lines;
    EXPECT_TRUE(contains(lines, " SHOP2: converted after ")) << lines;
    EXPECT_TRUE(contains(lines, " Ended with exit code 1 after ")) << lines;
    EXPECT_TRUE(contains(lines, ": 2 converted, 1 failed, 0 other\r\n")) << lines;
    EXPECT_TRUE(contains(lines, " Started: vellicor-convert --failed-in " + summary)) << lines;
    EXPECT_EQ(count(lines, " Started: "), 2u) << lines;

    // A summary that is not one is refused before anything is touched.
    std::ofstream(night.file("bad.jsonl")) << "SHOP1 failed\n";
    const auto bad = convert({"--failed-in", night.file("bad.jsonl").string(), "-n"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(contains(bad.err, "line 1 is not a record of a database")) << bad.err;
}

// Names wider than their characters (East Asian shop names) line up by display width.
TEST(ConvertNight, TheListLinesUpByDisplayWidth) {
    RegistrySandbox sandbox;
    sandbox.writeDatabaseList("SHOP2", {{"東京駅", "tokyo:/srv/t.fdb", "/srv/orvo/tokyo.fdb"},
                                        {"SHOP2", "s2:/srv/s2.fdb", "/srv/orvo/s2.fdb"}});
    const auto list = convert({"--list"});
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_TRUE(contains(list.out, "\n  東京駅  /srv/orvo/tokyo.fdb  tokyo:/srv/t.fdb\n"))
        << list.out;
    EXPECT_TRUE(contains(list.out, "\n* SHOP2   /srv/orvo/s2.fdb     s2:/srv/s2.fdb\n"))
        << list.out;
    EXPECT_TRUE(list.out.starts_with("  NAME    LOCAL PATH           SERVER PATH\n")) << list.out;
}

// Certainly one database (named a duplicate) is narrower than may share a file (kept apart):
// a Windows server's path in other letter case may be one file, but is not taken for one.
TEST(ConvertNight, TargetsThatAreOneDatabase) {
    TempDir dir("vellicor-night-same");
    const auto file = (dir / "shop.fdb").string();
    std::ofstream(file) << "x";
    const auto link = (dir / "link.fdb").string();
    fs::create_symlink(file, link);
    const auto target = [](const std::string& server, const std::string& local = "") {
        convert::Target t;
        t.label = server;
        t.server = platform::fromUtf8(server);
        t.local = platform::fromUtf8(local);
        return t;
    };
    struct Case {
        convert::Target one, other;
        bool same;
    };
    const Case cases[] = {
        {target(file), target(link), true},
        {target(file), target((dir / "." / "shop.fdb").string()), true},
        {target(file), target((dir / "other.fdb").string()), false},
        {target((dir / "gone.fdb").string()), target((dir / "gone.fdb").string()), false},
        {target("shop1/3050:/srv/a.fdb"), target("SHOP1:/srv/a.fdb"), true},
        {target("127.0.0.1:/srv/a.fdb"), target("localhost:/srv/a.fdb"), true},
        {target("shop1:C:\\Data\\A.FDB"), target("shop1:c:/data/a.fdb"), false},
        {target("shop1:/srv/a.fdb"), target("shop2:/srv/a.fdb"), false},
        {target("shop1:/srv/a.fdb", file), target("shop2:/srv/b.fdb", link), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert::sameDatabase(c.one, c.other), c.same)
            << c.one.label << " / " << c.other.label;
        EXPECT_EQ(convert::sameDatabase(c.other, c.one), c.same)
            << c.other.label << " / " << c.one.label;
    }
    std::vector<convert::Target> list = {target(file), target("shop1:/srv/a.fdb"), target(link),
                                         target("SHOP1/3051:/srv/a.fdb"), target(file)};
    convert::markDuplicates(list);
    EXPECT_EQ(list[0].duplicateOf, "");
    EXPECT_EQ(list[1].duplicateOf, "");
    EXPECT_EQ(list[2].duplicateOf, file);
    EXPECT_EQ(list[3].duplicateOf, "shop1:/srv/a.fdb");
    EXPECT_EQ(list[4].duplicateOf, file);
}

// The change map names each product by SKU and barcode beside its id, the barcode as the text it
// is (leading zeros kept); the final level leaves out the rows of repeated keys (pass 1).
TEST(ConvertNight, ChangeMapWithProductCodesAndAFinalLevel) {
    Night night({"SHOP1"});
    {
        data::Connection conx;
        conx.setParam(u"Database", platform::fromUtf8(night.path("SHOP1").string()));
        loading::runSqlScript(conx, u"update TBL_BARCODES set BARCODE = '0042' where BAR_ID = 4;");
    }
    const std::string all = night.file("all.csv").string(),
                      final = night.file("final.csv").string();
    ASSERT_EQ(convert({"--database", "SHOP1", "-n", "-q", "--changes", all}).code, 0);
    const auto run = convert(
        {"--database", "SHOP1", "-n", "-q", "--changes", final, "--changes-level", "final"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string every = readFile(all), lastOnly = readFile(final);
    EXPECT_TRUE(contains(every, "\r\nSHOP1,preview,row of a repeated key removed,1010,,10,2,101,,"
                                "1001,5449000000996\r\n"))
        << every;
    EXPECT_TRUE(contains(every, ",106,ENERGY DRINK 250ML,1006,0042\r\n")) << every;
    // A product whose barcode row is gone, or that has none: its SKU, and an empty barcode.
    EXPECT_TRUE(contains(every, ",104,SPARKLING WATER,1004,\r\n")) << every;
    EXPECT_TRUE(contains(every, ",103,STILL WATER 500ML,1003,\r\n")) << every;
    EXPECT_FALSE(contains(lastOnly, "repeated key")) << lastOnly;
    // The rest is the same, line for line.
    std::string withoutFirstPass;
    std::size_t start = 0;
    while (start < every.size()) {
        const std::size_t end = every.find("\r\n", start) + 2;
        const std::string line = every.substr(start, end - start);
        if (!contains(line, ",row of a repeated key "))
            withoutFirstPass += line;
        start = end;
    }
    EXPECT_EQ(lastOnly, withoutFirstPass);
}

// A regedit export from a 64-bit shop PC keeps the suite's keys under WOW6432Node: said so,
// instead of an empty list.
TEST(ConvertNight, SettingsUnderWow6432NodeAreNamed) {
    RegistrySandbox sandbox;
    const bool root = geteuid() == 0;
    const std::string rootName = root ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    sandbox.writeHive(root ? platform::RootKey::LocalMachine : platform::RootKey::CurrentUser,
                      "Windows Registry Editor Version 5.00\r\n\r\n[" + rootName +
                          "\\SOFTWARE\\WOW6432Node\\Korvane\\Orvo\\Database\\List\\SHOP1]\r\n"
                          "\"ServerPath\"=\"/srv/orvo/shop1.fdb\"\r\n");
    const auto list = convert({"--list"});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_TRUE(contains(list.out, "holds the suite's keys under "
                                   "SOFTWARE\\WOW6432Node\\Korvane\\Orvo, as a 64-bit Windows PC "
                                   "exports them: remove \"WOW6432Node\\\" from its key lines."))
        << list.out;
    const auto all = convert({"--all", "-n"});
    EXPECT_EQ(all.code, 1);
    EXPECT_TRUE(contains(all.err, "WOW6432Node")) << all.err;
}

// A chain bigger than the terminal on a real one (tmux, 24 rows): every failure stays in what
// the terminal shows or keeps, the board never leaves stale lines behind, and the night ends
// with its overall line.
TEST(ConvertNight, TheBoardOnATerminalOfTwentyFourRows) {
    if (std::system("tmux -V > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no tmux";
    std::vector<std::string> names, missing;
    for (int i = 1; i <= 100; ++i)
        names.push_back("SHOP" + std::to_string(i));
    for (int i : {7, 23, 51, 77, 99})
        missing.push_back("SHOP" + std::to_string(i));
    Night night(names, missing);
    const std::string socket = "vellicor-night-" + std::to_string(getpid());
    const fs::path done = night.file("done");
    const std::string command = "VELLICOR_REGISTRY_DIR='" + night.sandbox().folder().string() +
                                "' '" + std::string(VELLICOR_CONVERT_EXE) +
                                "' --all --dry-run --jobs 64 --log '" + night.file("log").string() +
                                "' --report '" + night.file("report.txt").string() +
                                "'; echo \\$? > '" + done.string() + "'; sleep 600";
    const std::string tmux = "tmux -L " + socket + " ";
    ASSERT_EQ(
        std::system((tmux + "-f /dev/null new-session -d -x 80 -y 24 \"" + command + "\"").c_str()),
        0);
    const auto shell = [](const std::string& command) { return std::system(command.c_str()); };
    const auto stop = [&] { return shell(tmux + "kill-server 2>/dev/null"); };
    for (int i = 0; i < 1200 && !fs::exists(done); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const fs::path pane = night.file("pane"), screen = night.file("screen");
    // tmux reads the program's output on its own time: wait until it has shown the end.
    for (int i = 0; i < 100; ++i) {
        if (shell(tmux + "capture-pane -p > '" + screen.string() + "'") != 0 ||
            contains(readFile(screen), "100 of 100 done"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(shell(tmux + "capture-pane -p -S - -E - > '" + pane.string() + "'"), 0);
    EXPECT_EQ(stop(), 0);
    ASSERT_TRUE(fs::exists(done)) << "the night did not end";
    EXPECT_EQ(readFile(done), "1\n");
    // The pane's first line is a line too: a failure may be the first shop to finish.
    const std::string history = "\n" + readFile(pane), shown = readFile(screen);
    for (const auto& name : missing)
        EXPECT_EQ(count(history, "\n" + name + ": FAILED in "), 1u) << name << "\n" << history;
    // No stale board line in the scrollback: the overall line is there once, at the end.
    EXPECT_EQ(count(history, " of 100 done"), 1u) << history;
    EXPECT_EQ(count(history, "more running"), 0u) << history;
    const auto last = shown.find_last_not_of('\n');
    ASSERT_NE(last, std::string::npos);
    const std::string tail = shown.substr(0, last + 1);
    EXPECT_TRUE(tail.substr(tail.rfind('\n') + 1).starts_with("100 of 100 done, 5 failed, "))
        << shown;
}

} // namespace

#endif
