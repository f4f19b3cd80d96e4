// The converter as its users run it: the real program in a process of its own, on real
// databases made by the shop generator, with the registry settings in a sandbox.

#ifndef _WIN32

#include "ShopGen.h"
#include "convert/ConvertOptions.h"
#include "convert/ConvertRun.h"
#include "data/Connection.h"
#include "data/Transaction.h"
#include "data/dm_main.h"
#include "engine/ConversionRun.h"
#include "engine/DuplicateReport.h"
#include "loading/Loading.h"
#include "platform/Interrupt.h"
#include "platform/InterruptHandling.h"
#include "platform/TextConv.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/LateStop.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RefusingPort.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TableSnapshot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace {

using testsupport::readFile;
using testsupport::RegistrySandbox;
using testsupport::Rows;
using testsupport::TempDir;

using ProgramResult = testsupport::ProgramRun;

// Runs vellicor-convert with the arguments and this process's environment; stdin is empty and
// both output streams go to files, so progress takes its plain form. Standard output goes to
// outFd instead when one is given (its text is then not read back).
ProgramResult convert(const std::vector<std::string>& args, int outFd = -1) {
    // An options object left as it is sends both streams to files, whose text comes back in out
    // and err. A descriptor of 0 or more replaces the standard output alone; it stays the
    // caller's, which may use it for a second run and closes it itself.
    testsupport::ProgramOptions options;
    if (outFd >= 0)
        options.out = testsupport::Output::descriptor(outFd);
    return testsupport::runProgram(VELLICOR_CONVERT_EXE, args, options);
}

// As convert(), but standard output is a terminal.
ProgramResult convertOnTerminal(const std::vector<std::string>& args) {
    // What the terminal received comes back in out, so a test can compare it with the same run
    // into a file and see which bytes the program changes for a terminal.
    return testsupport::runProgram(VELLICOR_CONVERT_EXE, args,
                                   {.out = testsupport::Output::terminal()});
}

// Plain substring search with no regard to line borders. Tests that need a whole line or the start
// of a row put the line break or the leading blanks into the part they look for.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A database file of the demo shop, made by the shop generator.
class SampleShop {
public:
    // The engine is prepared before the first connection is made, and fPath is set before
    // createShopDatabase, because location16() reads it. The connection is a local of the
    // constructor, so it does not outlive it and the program under test finds the file free. The
    // content is the same for each shop, which lets tests compare two shops with each other.
    explicit SampleShop(const std::string& name) : fDir("vellicor-convert-db") {
        testsupport::prepareEmbeddedEngine();
        fPath = fDir / (name + ".fdb");
        data::Connection conx;
        shopgen::createShopDatabase(conx, location16());
        shopgen::fillSample(conx);
        shopgen::finishShopDatabase(conx);
    }

    // The path doubles as the program's --location argument and as the text expected in its
    // messages, so tests compare with this exact spelling.
    std::string location() const { return fPath.string(); }
    std::u16string location16() const { return platform::fromUtf8(location()); }

    // Runs statements; the connection is closed again, so that the program can open the file.
    void exec(const std::string& sql) {
        // The connection needs its Database parameter before the script runs. One call may hold
        // several statements separated by semicolons, such as an alter table followed by an update
        // that relies on it.
        data::Connection conx;
        conx.setParam(u"Database", location16());
        loading::runSqlScript(conx, platform::fromUtf8(sql));
    }

    // Reads through a connection of its own each time, so the rows are those committed by then,
    // whoever wrote them. Values come back as text: a count of 21 is the row {"21"}.
    Rows rows(const std::string& sql) const {
        data::Connection conx;
        conx.setParam(u"Database", location16());
        return testsupport::readRows(conx, sql);
    }

    // Two snapshots are compared with == and !=, also between shops in different files, so the
    // result must depend on the tables' content alone and not on where the database lies.
    Rows snapshot() const { return testsupport::snapshotTables(location16()); }

private:
    // The folder belongs to the shop object, so a path taken from location() is good only while
    // the shop lives. Tests therefore keep the shop in scope until the last run and the last
    // snapshot.
    TempDir fDir;
    std::filesystem::path fPath;
};

using Entry = RegistrySandbox::DatabaseEntry;

// The number after a summary line's title.
long summaryValue(const std::string& out, const std::string& title) {
    // The two blanks in front and the one behind tie the match to a complete title at a summary
    // line's start. A missing line gives -1, which no count can equal, so the comparison fails
    // instead of passing as 0.
    const auto at = out.find("  " + title + " ");
    if (at == std::string::npos)
        return -1;
    // The number lies between the title's end and the line's end. For "  Groups converted 5\n"
    // found at 0, the title has 16 characters, the text starts at 18 and the newline is at 20, so
    // 20 - 0 - 16 - 2 = 2 characters, " 5", go to stol, which skips the blank. Without a closing
    // newline the length becomes huge and substr stops at the end of the text. A title with no
    // number behind it makes stol throw.
    return std::stol(out.substr(at + title.size() + 2, out.find('\n', at) - at - title.size() - 2));
}

// The engine run as the window runs it: transaction, passes, commit, then the report.
struct WindowRun {
    // The engine's own counts, which the summary printed by the program is compared with.
    engine::ConversionSummary summary;
    std::optional<std::u16string> report;
};

// Gives the reference result: it calls the engine directly, without the program's argument
// handling or output, so a difference from the program's database or report comes from what the
// program adds. The shop is const here, yet its file is converted, since only the path is taken
// from the object.
WindowRun convertLikeTheWindow(const SampleShop& shop) {
    // Progress is of no interest here, so both callbacks do nothing; the rows and the report are
    // what gets compared.
    struct Quiet : engine::ConversionObserver {
        void groupProgress(int, int, const std::u16string&) override {}
        void productProgress(int, int, const std::u16string&) override {}
    } observer;
    dm_main::Tdm dm;
    dm.openDatabase(shop.location16(), shop.location16());
    WindowRun run;
    {
        // The block ends the transaction object's life before DataModuleDestroy below. The
        // transaction is built on dm.conx, so it must not outlive the data module's connection.
        data::Transaction transaction(dm.conx);
        engine::DuplicateReportText report;
        // The report's rows arrive one at a time through the callback, which holds report by
        // reference. The text is therefore complete, and may be taken, only once convertAndReport
        // has returned; of its result only the summary is kept.
        run.summary =
            engine::convertAndReport(transaction, observer, engine::RunMode::Convert,
                                     [&](const engine::DuplicateRow& row) { report.add(row); })
                .summary;
        run.report = report.take();
    }
    dm.DataModuleDestroy();
    return run;
}

// Every test of the program runs with the settings in a sandbox of its own.
class ConvertProgram : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a database list written by one test
    // is not there in the next. As a member it is made before the test body starts and lasts until
    // the body's own shops are gone.
    RegistrySandbox sandbox;
};

// The snapshot taken before the run is the proof that nothing was written; the printed changes
// show that the conversion was nevertheless worked through, down to the new keys.
TEST_F(ConvertProgram, DryRunLeavesEveryTableUnchangedAndTellsWhatWouldChange) {
    SampleShop shop("dry");
    const Rows before = shop.snapshot();
    // The database is given by --location, so no settings are needed. --verbose brings the lines
    // for single keys, groups and products that are looked up below, and without --quiet the
    // progress goes to standard error.
    const ProgramResult run = convert({"--location", shop.location(), "--dry-run", "--verbose"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(shop.snapshot(), before);

    EXPECT_TRUE(contains(run.out, "Dry run on " + shop.location() + ": nothing was changed"))
        << run.out;
    // Pass 1, groups with their numbers, old key -> new key per product.
    for (const char* change :
         {"  key 1010, till 1: kept, till set to 0\n", "  key 1010, till 2: removed\n",
          "  key 3010, till 1: removed\n", "  group 10 (Cold Drinks): group number 101\n",
          "  group 60 (Coffee): group number 105\n", "    1030 -> P01101101  (STILL WATER 500ML)\n",
          "    3040 -> P01103201  (BEEF JERKY)\n"})
        EXPECT_TRUE(contains(run.out, change)) << change << "\n" << run.out;
    // Group 50 is the one counted as skipped below. The opening bracket after the number is part
    // of the form the renumbering lines have, as in "group 60 (Coffee)".
    EXPECT_FALSE(contains(run.out, "group 50 (")) << "converted before: not renumbered";
    // Positions in a row end at 5, so after P01101105 the next key starts a new row, as P01103201
    // does in another group. A key ending in 106 would mean that the row had run over.
    EXPECT_FALSE(contains(run.out, "-> P01101106")) << "five to a row";
    // The 5 converted groups and the 1 skipped group make the 6 that the progress lines count to
    // in "1/6".
    EXPECT_EQ(summaryValue(run.out, "Groups converted"), 5);
    EXPECT_EQ(summaryValue(run.out, "Groups skipped (converted before)"), 1);
    // The report as it will read after the conversion.
    EXPECT_TRUE(contains(run.out, "\r\nCOCA COLA 500ML ")) << run.out;
    // Progress went to standard error as plain lines, one per group.
    EXPECT_TRUE(contains(run.err, "Converting Group 1/6 (Cold Drinks)\nConverting Group 2/6"))
        << run.err;
    EXPECT_FALSE(contains(run.err, "Converting Product"));
}

TEST_F(ConvertProgram, RealRunGivesTheDatabaseTheWindowGives) {
    // Both shops come from the same generator with the same content, so after the two conversions
    // any differing row is a difference between the two ways of converting.
    SampleShop byProgram("program"), byWindow("window");
    // Found as the window finds it: the current database of the settings, named in lower case.
    sandbox.writeDatabaseList("shop", {{"SHOP", byProgram.location(), byProgram.location()}});
    const Rows before = byProgram.snapshot();
    TempDir out("vellicor-convert-report");
    const auto reportFile = out / "report.txt";

    // Neither --database nor --location is given, so the run has to find its target through the
    // current database of the settings. --quiet is what makes the empty standard error checked
    // below possible.
    const ProgramResult run =
        convert({"--backup-done", "--quiet", "--report", reportFile.string()});
    // An assertion that ends the test, since the comparisons after it say nothing about a run that
    // did not complete.
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const WindowRun window = convertLikeTheWindow(byWindow);

    const Rows converted = byProgram.snapshot();
    // Guards the next comparison: two databases that both stayed unconverted would be equal as
    // well.
    EXPECT_NE(converted, before);
    EXPECT_EQ(converted, byWindow.snapshot());
    // The report is optional and is dereferenced in the next line, so the test must stop here if
    // there is none.
    ASSERT_TRUE(window.report);
    // The whole file is compared with the engine's UTF-16 text turned into UTF-8, so line ends and
    // blanks count too.
    EXPECT_EQ(readFile(reportFile), platform::toUtf8(*window.report));

    EXPECT_TRUE(contains(run.out, "Converted SHOP (" + byProgram.location() + "): committed."))
        << run.out;
    // The expected counts are taken from the engine's own run, so they follow the sample data if
    // it changes. The one exception is the last line, the number of report rows, which is not a
    // field read from the summary and stands as a fixed 3.
    const auto& s = window.summary;
    const std::pair<const char*, int> lines[] = {
        {"Rows removed by pass 1 (repeated item keys)", s.duplicateRowsDeleted},
        {"Repeated item keys left in one row (till 0)", s.duplicateKeysKept},
        {"Groups converted", s.groupsConverted},
        {"Groups skipped (converted before)", s.groupsSkipped},
        {"Products re-keyed", s.productsRekeyed},
        {"Products skipped (converted before)", s.productsAlreadyConverted},
        {"Products skipped (repeated description)", s.productsRepeatedDescription},
        {"Rows of the duplicate description report", 3}};
    for (const auto& [title, value] : lines)
        EXPECT_EQ(summaryValue(run.out, title), value) << title << "\n" << run.out;
}

TEST_F(ConvertProgram, RefusesWithoutBackupConfirmation) {
    SampleShop shop("refused");
    // With a list and a current database in place, each command line below has a target it could
    // convert. The missing --backup-done is then the only reason left to refuse.
    sandbox.writeDatabaseList("SHOP", {{"SHOP", shop.location(), shop.location()}});
    const Rows before = shop.snapshot();
    TempDir dir("vellicor-convert-report");
    const std::string report = (dir / "report.txt").string();
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"--database", "shop"},
        {"--location", shop.location()},
        {"--all"},
        {"--verbose", "--report", report, "--report-format", "csv"},
    };
    // The cases cover the ways to choose a database: by default, by name, by location and all of
    // them. Each must end with code 3 and an empty standard output.
    for (const auto& args : commandLines) {
        const ProgramResult run = convert(args);
        EXPECT_EQ(run.code, 3) << run.err;
        EXPECT_TRUE(contains(run.err, "Please do a backup before continuing\n")) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Checked once after the loop, so a change made by whichever of the runs would show. The
    // report file must be missing as well: a refused call may not even create its output.
    EXPECT_EQ(shop.snapshot(), before);
    EXPECT_FALSE(std::filesystem::exists(report));
}

TEST_F(ConvertProgram, AllDatabasesOneFailingLeavesItUntouchedAndConvertsTheOthers) {
    SampleShop first("first"), broken("broken"), last("last");
    // A product of a converted group whose item key is not a whole number fails the run late,
    // after pass 1 and several groups have changed rows.
    broken.exec("insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC, IS_ACTIVE, "
                "RESALE_ITEM, DEPT_ID) values (108, 1008, 'Lemonade', 'LEMONADE', 'Y', 'Y', 1);"
                "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) "
                "values ('X9', 1, 40, 108)");
    // The entries are written as FIRST, BROKEN, LAST, but the list is used in the order of its
    // names, so BROKEN is run and shown first. That way the failure comes before the databases
    // that must still be converted.
    sandbox.writeDatabaseList("FIRST", {{"FIRST", first.location(), first.location()},
                                        {"BROKEN", broken.location(), broken.location()},
                                        {"LAST", last.location(), last.location()}});
    const Rows before = first.snapshot();
    const Rows brokenBefore = broken.snapshot();
    TempDir dir("vellicor-convert-report");
    const auto report = dir / "all.csv";

    const ProgramResult run =
        convert({"--all", "--backup-done", "--report", report.string(), "--report-format", "csv"});
    // One failure is enough for code 1, although two of the three databases were converted.
    EXPECT_EQ(run.code, 1) << run.err;
    // Equality with the snapshot from before shows the rollback at work: the failure comes after
    // rows have been changed in the transaction, and none of those changes may remain.
    EXPECT_EQ(broken.snapshot(), brokenBefore);
    const Rows converted = first.snapshot();
    EXPECT_NE(converted, before);
    // FIRST and LAST started with the same rows, so equal results show that the failure between
    // the start and the end of the call left no trace in the runs after it.
    EXPECT_EQ(last.snapshot(), converted);

    EXPECT_TRUE(contains(run.err, "vellicor-convert: BROKEN: Error during processing\n"))
        << run.err;
    // The message must carry the offending key, so that the user can find the row that stopped the
    // conversion.
    EXPECT_TRUE(contains(run.err, "X9")) << run.err;
    EXPECT_TRUE(contains(run.err, "Nothing was changed: the conversion was rolled back."));
    // Progress names the database it belongs to.
    EXPECT_TRUE(contains(run.err, "LAST: Converting Group 6/6 (Coffee)\n")) << run.err;

    // The table: one line per database, in the list's order, with counts or the message.
    const auto line = [&](const std::string& name) {
        // Returns the table line that starts with the name, or an empty string, on which each
        // contains() fails. The newline in front and the blank behind keep a name inside another
        // line or a longer name from matching. With the match at 10 and the next newline at 30,
        // the text starts at 11 and takes 20 characters, the closing newline included.
        const auto at = run.out.find("\n" + name + " ");
        return at == std::string::npos ? std::string()
                                       : run.out.substr(at + 1, run.out.find('\n', at + 1) - at);
    };
    EXPECT_TRUE(contains(run.out, "DATABASE  OUTCOME")) << run.out;
    EXPECT_TRUE(contains(line("BROKEN"), "FAILED     Error during processing / ")) << run.out;
    EXPECT_TRUE(contains(line("BROKEN"), "X9")) << run.out;
    for (const char* name : {"FIRST", "LAST"})
        EXPECT_TRUE(contains(line(name), "converted         23       5        1       19"))
            << run.out;
    // The order in the table is that of the names, not that in which the test wrote the entries.
    EXPECT_LT(run.out.find("\nBROKEN "), run.out.find("\nFIRST "));

    // One CSV for the converted ones, each row naming its database.
    const std::string csv = readFile(report);
    // With several databases in one file the header gets a leading Database column; the CSV of a
    // single database elsewhere in these tests starts with POS Description.
    EXPECT_TRUE(csv.starts_with("Database,POS Description,Product Name,SKU,Department\r\n"));
    EXPECT_TRUE(contains(csv, "\r\nFIRST,COCA COLA 500ML,Coca-Cola Original 500ml Bottle,1001,"
                              "Soft Drinks\r\n"))
        << csv;
    EXPECT_TRUE(contains(csv, "\r\nLAST,SALTED CRISPS,Salted Crisps 50g,3001,Snacks\r\n"));
    // The failed database was rolled back, so it may not put rows into the common report either.
    EXPECT_FALSE(contains(csv, "BROKEN"));
}

TEST_F(ConvertProgram, UnknownNameAndUnreachableServerAreToldClearly) {
    SampleShop shop("named");
    // Provides a port on this machine where connecting is refused, so the unreachable server is
    // met without a real host and without a long wait.
    const testsupport::RefusingPort nobody;
    const std::string remote = "localhost/" + std::to_string(nobody.port()) + ":/srv/orvo/shop.fdb";
    sandbox.writeDatabaseList("SHOP",
                              {{"SHOP", shop.location(), shop.location()}, {"Remote", remote, ""}});
    const std::string password = "Pw-4711-never-shown";
    // ISC_PASSWORD is where Firebird's client looks for a password. The variable is set in this
    // process and passed on to the program, and the checks at the end make sure its value turns up
    // in neither stream.
    testsupport::ScopedEnv secret("ISC_PASSWORD", password);

    const ProgramResult unknown = convert({"--database", "SHOPX", "--dry-run"});
    // A wrong name is an error in the call, code 2, while a server that cannot be reached is a
    // failed run, code 1. The message lists the configured names in sorted order, so Remote stands
    // before SHOP although it was written second.
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.err, "vellicor-convert: no database named \"SHOPX\" in the settings' "
                           "database list (configured: Remote, SHOP)\n");

    // Names are matched without regard to letter case.
    const ProgramResult named = convert({"--database", "sHoP", "--dry-run", "--quiet"});
    // The output names the database as the list spells it, SHOP, not as it was typed.
    EXPECT_EQ(named.code, 0) << named.err;
    EXPECT_TRUE(contains(named.out, "Dry run on SHOP (" + shop.location() + ")")) << named.out;

    // The same server is reached once by its name in the list and once by its location; both ways
    // must give the same message. The list entry has an empty local path, so its server path is
    // the one that must be used and shown.
    for (const auto& args : {std::vector<std::string>{"--database", "remote", "--backup-done"},
                             std::vector<std::string>{"--location", remote, "--dry-run"}}) {
        const ProgramResult unreachable = convert(args);
        EXPECT_EQ(unreachable.code, 1);
        EXPECT_TRUE(contains(unreachable.err, "cannot connect to the database at " + remote +
                                                  ": Unable to complete network request"))
            << unreachable.err;
        // Both streams are joined before the search, so the password counts as shown wherever it
        // appears.
        EXPECT_FALSE(contains(unreachable.out + unreachable.err, password));
    }
}

TEST_F(ConvertProgram, ListMarksTheCurrentDatabaseAndItsAbsenceIsTold) {
    // The file the settings were read from ends the list (here the machine's: the test is root,
    // or the user's own when not).
    const std::string source =
        "Settings: " +
        (sandbox.folder() / (geteuid() == 0 ? "HKEY_LOCAL_MACHINE.reg" : "HKEY_CURRENT_USER.reg"))
            .string() +
        "\n";
    {
        // The sandbox is still empty at this point. The texts below cut the settings file's path
        // out of source: "Settings: " has 10 characters and the newline 1, so substr(10, size -
        // 11) is the path alone.
        const ProgramResult empty = convert({"--list"});
        EXPECT_EQ(empty.code, 0);
        // It names the file to write.
        EXPECT_TRUE(empty.out.starts_with("No databases are configured in the settings.\nWrite "
                                          "the suite's settings into " +
                                          source.substr(10, source.size() - 11) + " "))
            << empty.out;
        EXPECT_TRUE(empty.out.ends_with(".\n" + source)) << empty.out;
        // Without a current database the default run says what to do instead.
        const ProgramResult none = convert({"--dry-run"});
        // Listing nothing is a success with code 0, but a run with no database to work on fails
        // with code 1.
        EXPECT_EQ(none.code, 1);
        EXPECT_TRUE(none.err.starts_with("vellicor-convert: current database: the suite's "
                                         "settings name no current database (see --list; "))
            << none.err;
    }
    // An entry is written as name, server path, local path, whereas the printed table shows the
    // local path first. The current database is given in lower case and still has to be matched
    // with BRANCH2.
    sandbox.writeDatabaseList("branch2", {{"MAIN", "/srv/orvo/main.fdb", "/srv/orvo/main.fdb"},
                                          {"BRANCH2", "shopserver/3051:D:\\Orvo\\b2.fdb",
                                           "\\\\shopserver\\orvo\\b2.fdb"}});
    const ProgramResult run = convert({"--list"});
    EXPECT_EQ(run.code, 0);
    // The whole output is compared, so the column widths, which follow the longest entry, the star
    // in front of the current database and the order by name are all fixed by this text.
    EXPECT_EQ(run.out, "  NAME     LOCAL PATH                SERVER PATH\n"
                       "* BRANCH2  \\\\shopserver\\orvo\\b2.fdb  shopserver/3051:D:\\Orvo\\b2.fdb\n"
                       "  MAIN     /srv/orvo/main.fdb        /srv/orvo/main.fdb\n"
                       "* the current database\n" +
                           source);
}

// Settings that cannot be read (here a damaged file; a file the user may not read is tested with
// an ordinary user) have an exit code of their own, whatever the run asked for.
TEST_F(ConvertProgram, DamagedSettingsAreTheirOwnExitCode) {
    // The damaged text goes into the machine's hive, which must be read before a database can be
    // looked up, so each of the calls below comes to it.
    sandbox.writeHive(platform::RootKey::LocalMachine, "not a registry file\r\n");
    const std::string file = (sandbox.folder() / "HKEY_LOCAL_MACHINE.reg").string();
    // One call only lists, one uses the current database and one takes all of them. On readable
    // settings they would end in different ways; here each must give code 5 and name the file at
    // fault.
    for (const auto& args :
         {std::vector<std::string>{"--list"}, std::vector<std::string>{"--dry-run"},
          std::vector<std::string>{"--all", "--backup-done"}}) {
        const ProgramResult run = convert(args);
        EXPECT_EQ(run.code, 5) << args.front() << ": " << run.err;
        EXPECT_TRUE(contains(run.err, file)) << run.err;
    }
}

TEST_F(ConvertProgram, CsvReportQuotesWhatItMust) {
    testsupport::prepareEmbeddedEngine();
    // A small database is enough here, with texts chosen for the CSV rules: commas, double quotes,
    // a line break inside a name, leading and trailing blanks, and letters outside ASCII.
    testsupport::FirebirdDb db("csv");
    // Products 1 and 2 share one POS description and products 3 and 4 another, so both pairs are
    // duplicates for the report. Only products 1 and 3 have a glyph row; 2 and 4 must be reported
    // all the same. The line break in product 2 is made with ascii_char(13) and ascii_char(10).
    db.exec("insert into TBL_DEPARTMENTS values (1, 'Snacks, Sweets & \"Treats\"');"
            "insert into TBL_PRODUCT_GROUPS (PRODUCT_GROUP, DESCRIPTION, GLYPH) "
            "values (1, 'Shop', 'G');"
            "insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC, DEPT_ID) values "
            "(1, 11, 'Crisps, salted', 'CRISPS \"XL\"', 1);"
            "insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC, DEPT_ID) values "
            "(2, 12, 'Two' || ascii_char(13) || ascii_char(10) || 'lines', 'CRISPS \"XL\"', 1);"
            "insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC, DEPT_ID) values "
            "(3, 13, ' Caf\xc3\xa9 ', 'CAF\xc3\x89', 1);"
            "insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC, DEPT_ID) values "
            "(4, 14, 'Plain', 'CAF\xc3\x89', 1);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) "
            "values ('100', 1, 1, 1);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) "
            "values ('300', 1, 1, 3)");
    // The test's own attachment is given up first, so that the program can open the file.
    db.disconnect();
    // A field is put in quotes when it holds a comma, a quote or a line break, and each quote
    // inside is doubled: the department Snacks, Sweets & "Treats" becomes "Snacks, Sweets &
    // ""Treats""". Blanks at the ends are no reason to quote and are not trimmed, so the name of
    // product 3 stays bare with both of its blanks.
    const std::string expected =
        "POS Description,Product Name,SKU,Department\r\n"
        "CAF\xc3\x89, Caf\xc3\xa9 ,13,\"Snacks, Sweets & \"\"Treats\"\"\"\r\n"
        "CAF\xc3\x89,Plain,14,\"Snacks, Sweets & \"\"Treats\"\"\"\r\n"
        "\"CRISPS \"\"XL\"\"\",\"Crisps, salted\",11,\"Snacks, Sweets & \"\"Treats\"\"\"\r\n"
        "\"CRISPS \"\"XL\"\"\",\"Two\r\nlines\",12,\"Snacks, Sweets & \"\"Treats\"\"\"\r\n";

    TempDir dir("vellicor-convert-report");
    const auto file = dir / "report.csv";
    // The format is given here as one word with an equals sign and in the second run as two words,
    // so both spellings of an option are covered.
    const ProgramResult toFile = convert({"--location", db.path().string(), "--dry-run", "--report",
                                          file.string(), "--report-format=csv"});
    EXPECT_EQ(toFile.code, 0) << toFile.err;
    EXPECT_EQ(readFile(file), expected);
    // With the report in a file, the summary has standard output to itself.
    EXPECT_TRUE(contains(toFile.out, "Rows of the duplicate description report")) << toFile.out;

    // On standard output the CSV stays alone; the summary goes aside.
    const ProgramResult toStdout =
        convert({"--location", db.path().string(), "--dry-run", "--report-format", "csv"});
    EXPECT_EQ(toStdout.code, 0) << toStdout.err;
    // The comparison is with the whole text, so a single summary line on standard output would
    // fail it. This is what allows the output to be piped into another program.
    EXPECT_EQ(toStdout.out, expected);
    EXPECT_TRUE(contains(toStdout.err, "Rows of the duplicate description report")) << toStdout.err;
}

TEST_F(ConvertProgram, ReportFailingAfterTheCommitKeepsTheConversionAndSaysSo) {
    SampleShop shop("late");
    // A SKU kept as text that is no whole number: the report fails on it, after the commit.
    shop.exec("alter table TBL_PRODUCTS alter SKU type varchar(20);"
              "update TBL_PRODUCTS set SKU = 'A-1001' where SID = 101");
    // Taken after the change of the SKU column, so that the difference found at the end can come
    // only from the conversion and not from the test's own preparation.
    const Rows before = shop.snapshot();
    const ProgramResult run = convert({"--location", shop.location(), "--backup-done", "--quiet"});
    // Code 4 stands apart from code 1, because the caller must learn that the database has been
    // changed although the call did not succeed.
    EXPECT_EQ(run.code, 4) << run.err;
    EXPECT_TRUE(contains(run.err, "the conversion is committed, but the duplicate description "
                                  "report failed: "))
        << run.err;
    EXPECT_TRUE(contains(run.out, "committed; the report failed.")) << run.out;
    EXPECT_NE(shop.snapshot(), before);
    // 21 is the number of keys beginning with P01 in a sample shop that has been fully converted;
    // the tests of failing output below expect the same count. The conversion is therefore
    // complete and not cut short by the report's failure.
    EXPECT_EQ(shop.rows("select count(*) from TBL_PRODUCT_GLYPHS where BUTTON starting 'P01'"),
              (Rows{{"21"}}));
}

TEST_F(ConvertProgram, UsageErrorsAndHelp) {
    const ProgramResult wrong = convert({"--report-format", "xml"});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_EQ(wrong.err, "vellicor-convert: unknown report format \"xml\" (text or csv)\n"
                         "Try 'vellicor-convert --help' for more information.\n");
    TempDir dir("vellicor-convert-report");
    // No database is configured in this sandbox, which by itself would give code 1. Code 2 is
    // expected, so the output path has to be checked before a database is looked for.
    const ProgramResult folder = convert({"--dry-run", "--report", dir.path().string()});
    EXPECT_EQ(folder.code, 2);
    EXPECT_TRUE(contains(folder.err, "is a folder")) << folder.err;
    // Help was asked for, so it goes to standard output with code 0, unlike the usage errors
    // above, which are told on standard error.
    const ProgramResult help = convert({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: vellicor-convert [options]\n"));
}

// Texts from the database reach a spreadsheet and a terminal as text only: a formula-looking cell
// is quoted as text, an escape sequence is shown, not run, on a terminal; a file keeps them exact.
TEST_F(ConvertProgram, FormulaCellsAndEscapeSequencesStayText) {
    testsupport::prepareEmbeddedEngine();
    testsupport::FirebirdDb db("formula");
    // Each text starts with a character that a spreadsheet may take for a formula: '@' in the
    // department, '=' in the POS description and '-' in a product name. The SKU -12 starts with a
    // minus too, but as a number. The second product's name carries an escape character, made with
    // ascii_char(27).
    db.exec("insert into TBL_DEPARTMENTS values (1, '@Dept');"
            "insert into TBL_PRODUCT_GROUPS (PRODUCT_GROUP, DESCRIPTION, GLYPH) "
            "values (1, 'Shop', 'G');"
            "insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC, DEPT_ID) values "
            "(1, 11, '-5 off', '=1+1', 1);"
            "insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC, DEPT_ID) values "
            "(2, -12, 'Red' || ascii_char(27) || '[31m', '=1+1', 1);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) "
            "values ('100', 1, 1, 1)");
    db.disconnect();
    TempDir dir("vellicor-convert-report");

    const auto csv = dir / "report.csv";
    const ProgramResult toCsv = convert({"--location", db.path().string(), "--dry-run", "--quiet",
                                         "--report", csv.string(), "--report-format", "csv"});
    EXPECT_EQ(toCsv.code, 0) << toCsv.err;
    // Such a text gets an apostrophe in front and is put in quotes, so =1+1 becomes "'=1+1". The
    // number -12 is left bare, since it is a value the spreadsheet should read as one. The escape
    // character passes unchanged, because this is a file.
    EXPECT_EQ(readFile(csv), "POS Description,Product Name,SKU,Department\r\n"
                             "\"'=1+1\",Red\x1b[31m,-12,\"'@Dept\"\r\n"
                             "\"'=1+1\",\"'-5 off\",11,\"'@Dept\"\r\n");

    const auto text = dir / "report.txt";
    const ProgramResult toText = convert(
        {"--location", db.path().string(), "--dry-run", "--quiet", "--report", text.string()});
    EXPECT_EQ(toText.code, 0) << toText.err;
    EXPECT_TRUE(contains(readFile(text), "Red\x1b[31m")) << readFile(text);

    // The same report on a terminal: the escape character becomes a question mark and the rest of
    // the sequence, [31m, stays as readable text. The minus in front of "5 off" gets no
    // apostrophe, as that belongs to the CSV form.
    const ProgramResult shown =
        convertOnTerminal({"--location", db.path().string(), "--dry-run", "--quiet"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_TRUE(contains(shown.out, "Red?[31m")) << shown.out;
    EXPECT_TRUE(contains(shown.out, "-5 off\r\n") || contains(shown.out, "-5 off ")) << shown.out;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
}

// The records of a CSV file (RFC 4180): quoted fields with doubled quotes, CR LF between records.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // True between an opening quote and its closing one. In that state commas and line breaks
    // belong to the field.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Two quotes in a row inside a quoted field stand for one: the first is seen here and
            // ++i steps onto the second, which is added. The text "a""b" thus gives a"b. This case
            // must come before the closing quote, or the field would end at the first of the two.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // std::exchange hands over the finished field and leaves an empty one for the next, so
            // no text carries over.
            record.push_back(std::exchange(field, {}));
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Only the pair CR LF outside quotes ends a record; a lone CR or LF is taken as part
            // of the field. The last field has no comma behind it, so it is added here, and the
            // extra ++i skips the LF.
            record.push_back(std::exchange(field, {}));
            records.push_back(std::exchange(record, {}));
            ++i;
        } else {
            field += c;
        }
    }
    // Text left over means that the final CR LF is missing. That record would not be in the
    // result, so it is reported here as a failure.
    EXPECT_TRUE(field.empty() && record.empty()) << "the last record ends in CR LF";
    return records;
}

// Glyph rows as the map names them: key, till, group, product (a row without a group as 0).
using GlyphKey = std::tuple<std::string, std::string, std::string, std::string>;

// A multiset keeps equal rows as separate elements, so a row lost or written twice shows up as a
// difference, which a set would hide. The groupless rows are read as group 0, the form the change
// map has to use for them as well.
std::multiset<GlyphKey> glyphRows(const SampleShop& shop) {
    std::multiset<GlyphKey> rows;
    for (const auto& r : shop.rows("select BUTTON, TILL_ID, coalesce(PRODUCT_GROUP, 0), SID "
                                   "from TBL_PRODUCT_GLYPHS"))
        rows.insert({r[0], r[1], r[2], r[3]});
    return rows;
}

// Maps each group's key to its group number. The conversion changes the number and not the key, so
// the key can be used to find the group before and after a run.
std::map<std::string, std::string> groupNumbers(const SampleShop& shop) {
    std::map<std::string, std::string> numbers;
    for (const auto& r :
         shop.rows("select PRODUCT_GROUP, PRODUCT_GROUP_NO from TBL_PRODUCT_GROUPS"))
        numbers[r[0]] = r[1];
    return numbers;
}

// The values are the positions of the change map's columns, in the order of its header line, and
// index a parsed record directly. SKU and Barcode follow at 9 and 10 without a name here. Changing
// the header's order means changing this list too.
enum MapColumn { kDatabase, kRun, kChange, kOldKey, kNewKey, kGroup, kTill, kProduct, kText };

// Replays the map's lines on the glyph rows and group numbers from before the run: the result
// must be the database after it, row for row.
void replay(const std::vector<std::vector<std::string>>& lines, std::multiset<GlyphKey>& rows,
            std::map<std::string, std::string>& groups) {
    // Removes one row, and only if it is there. Erasing through the iterator matters: erase by
    // value would take all equal rows at once. A missing row is recorded as a failure and the
    // replay goes on, without handing the end iterator to erase.
    auto take = [&](const GlyphKey& row) {
        const auto at = rows.find(row);
        EXPECT_NE(at, rows.end()) << "no such row before: " << std::get<0>(row) << " till "
                                  << std::get<1>(row);
        if (at != rows.end())
            rows.erase(at);
    };
    // The lines are applied in the file's order, and each has to fit the state its predecessors
    // left. A row that was kept with its till set to 0, for example, can be found by a later line
    // only under till 0.
    for (const auto& l : lines) {
        const GlyphKey row{l[kOldKey], l[kTill], l[kGroup], l[kProduct]};
        const std::string& change = l[kChange];
        if (change == "row of a repeated key removed") {
            take(row);
        } else if (change == "row of a repeated key kept (till set to 0)") {
            // Keeping a row of a repeated key changes its till alone, so old and new key must
            // agree.
            EXPECT_EQ(l[kNewKey], l[kOldKey]);
            take(row);
            rows.insert({l[kOldKey], "0", l[kGroup], l[kProduct]});
        } else if (change == "group renumbered") {
            // The map's operator[] makes an empty entry for a group that is unknown, so such a
            // line fails here unless its old number is empty as well.
            EXPECT_EQ(groups[l[kGroup]], l[kOldKey]) << "group " << l[kGroup];
            groups[l[kGroup]] = l[kNewKey];
        } else if (change == "product re-keyed") {
            take(row);
            // A re-keyed product gets the new key and till 0, while group and product stay the
            // same. The till in the line is the one the row had before.
            rows.insert({l[kNewKey], "0", l[kGroup], l[kProduct]});
        } else if (change == "product left: converted before" ||
                   change == "product left: repeated description") {
            // Lines for products left alone change nothing in the replay, but they are checked:
            // the key is the same in both columns and exactly one such row exists at that point.
            EXPECT_EQ(l[kNewKey], l[kOldKey]);
            EXPECT_EQ(rows.count(row), 1u) << "left as it was: " << l[kOldKey];
        } else {
            // The last kind of line has no effect on rows or groups. A change text that none of
            // the branches knows also ends up here and fails, so a new kind of line cannot be
            // overlooked.
            EXPECT_EQ(change, "group left: converted before");
        }
    }
}

TEST_F(ConvertProgram, ChangeMapOfTheSampleShopReplaysToTheDatabaseAfterTheRun) {
    SampleShop shop("map");
    // Rows and group numbers are read before the run, since the replay starts from the old state
    // and the real run overwrites it in the file.
    auto rows = glyphRows(shop);
    auto groups = groupNumbers(shop);
    TempDir dir("vellicor-convert-map");
    const auto file = dir / "changes.csv";

    const ProgramResult run = convert(
        {"--location", shop.location(), "--backup-done", "--quiet", "--changes", file.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    auto records = parseCsv(readFile(file));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(),
              (std::vector<std::string>{"Database", "Run", "Change", "Old key", "New key", "Group",
                                        "Till", "Product", "Description", "SKU", "Barcode"}));
    // The header has been checked and must go before the loop, which expects data in each record.
    records.erase(records.begin());
    std::map<std::string, long> counts;
    for (const auto& l : records) {
        // Stops the test on a record of another length, because the columns are read by index here
        // and in replay() without a further check.
        ASSERT_EQ(l.size(), 11u) << ::testing::PrintToString(l);
        // The database was given by --location and has no name from the settings, so the column
        // holds its path.
        EXPECT_EQ(l[kDatabase], shop.location());
        EXPECT_EQ(l[kRun], "committed");
        ++counts[l[kChange]];
    }
    // Changes rows and groups in place, turning the old state into what the map claims the new one
    // to be. The comparisons with the database follow from that.
    replay(records, rows, groups);
    EXPECT_EQ(rows, glyphRows(shop));
    EXPECT_EQ(groups, groupNumbers(shop));

    // One line for each change the summary counts.
    EXPECT_EQ(counts["row of a repeated key removed"],
              summaryValue(run.out, "Rows removed by pass 1 (repeated item keys)"));
    // A kind of change with no line in the map counts as 0, because operator[] creates the entry.
    // A summary line that is missing gives -1, so the two absences cannot cancel each other out.
    EXPECT_EQ(counts["row of a repeated key kept (till set to 0)"],
              summaryValue(run.out, "Repeated item keys left in one row (till 0)"));
    EXPECT_EQ(counts["group renumbered"], summaryValue(run.out, "Groups converted"));
    EXPECT_EQ(counts["group left: converted before"],
              summaryValue(run.out, "Groups skipped (converted before)"));
    EXPECT_EQ(counts["product re-keyed"], summaryValue(run.out, "Products re-keyed"));
    EXPECT_EQ(counts["product left: converted before"],
              summaryValue(run.out, "Products skipped (converted before)"));
    EXPECT_EQ(counts["product left: repeated description"],
              summaryValue(run.out, "Products skipped (repeated description)"));
    // The case-only repeat the report's statement misses is in the map, with its reason.
    const std::vector<std::string> repeat = {shop.location(),
                                             "committed",
                                             "product left: repeated description",
                                             "1020",
                                             "1020",
                                             "10",
                                             "0",
                                             "102",
                                             "Coca Cola 500ml",
                                             "1002",
                                             "5449000131805"};
    // The complete record must be present: the old and new key are both 1020, as the product was
    // left, and the description is the one in mixed case.
    EXPECT_NE(std::find(records.begin(), records.end(), repeat), records.end());
}

TEST_F(ConvertProgram, DryRunChangeMapIsThePreviewOfTheRealOneAndChangesNothing) {
    SampleShop shop("mapdry");
    const Rows before = shop.snapshot();
    TempDir dir("vellicor-convert-map");
    const auto preview = dir / "preview.csv", real = dir / "real.csv";

    const ProgramResult dry = convert(
        {"--location", shop.location(), "--dry-run", "--quiet", "--changes", preview.string()});
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(shop.snapshot(), before);

    // The real run uses the same shop as the preview. That is possible because the snapshot has
    // just shown the shop to be unchanged, and it lets the two maps be compared without allowing
    // for different paths.
    const ProgramResult run = convert(
        {"--location", shop.location(), "--backup-done", "--quiet", "--changes", real.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    auto previewLines = parseCsv(readFile(preview));
    auto realLines = parseCsv(readFile(real));
    ASSERT_EQ(previewLines.size(), realLines.size());
    // More than the header line must be there, or the comparison of two empty maps would prove
    // nothing.
    ASSERT_GT(previewLines.size(), 1u);
    // Starts at 1 to pass over the header. The Run column is the one place where the maps may
    // differ, so it is checked and then set to the other map's word; after that the lines must be
    // equal as a whole and in the same order.
    for (std::size_t i = 1; i < previewLines.size(); ++i) {
        EXPECT_EQ(previewLines[i][kRun], "preview");
        previewLines[i][kRun] = "committed";
    }
    EXPECT_EQ(previewLines, realLines);
}

TEST_F(ConvertProgram, ADatabaseConvertedBeforeIsLeftAloneUnlessAskedAgain) {
    SampleShop done("done"), fresh("fresh");
    // The first run prepares the state to be tested: a database that really was converted, not one
    // with keys put in by hand.
    ASSERT_EQ(convert({"--location", done.location(), "--backup-done", "--quiet"}).code, 0);
    const Rows converted = done.snapshot();
    const Rows untouched = fresh.snapshot();
    sandbox.writeDatabaseList("DONE", {{"DONE", done.location(), done.location()},
                                       {"FRESH", fresh.location(), fresh.location()}});

    // No database is named, so this run takes the current one, DONE. --backup-done is given, so a
    // missing confirmation cannot be what stops it.
    const ProgramResult alone = convert({"--backup-done", "--quiet"});
    // Leaving a converted database alone is not an error, so the code is 0 and the reason goes to
    // standard output.
    EXPECT_EQ(alone.code, 0) << alone.err;
    EXPECT_EQ(alone.out, "Left alone: DONE (" + done.location() +
                             ") was converted before (keys beginning \"P01\"); --again converts "
                             "it again.\n");
    EXPECT_EQ(done.snapshot(), converted);

    // With --all the others go on; the table names the outcome.
    TempDir dir("vellicor-convert-map");
    const auto map = dir / "changes.csv";
    const ProgramResult all =
        convert({"--all", "--backup-done", "--quiet", "--changes", map.string()});
    EXPECT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(done.snapshot(), converted);
    // Shows that the call did work on the other database, so the unchanged DONE is not the result
    // of a run that did nothing.
    EXPECT_NE(fresh.snapshot(), untouched);
    EXPECT_TRUE(contains(all.out, "\nDONE      converted before, left alone\n")) << all.out;
    EXPECT_TRUE(contains(all.out, "\nFRESH     converted ")) << all.out;
    for (const auto& line : parseCsv(readFile(map)))
        EXPECT_NE(line[kDatabase], "DONE") << "a database left alone has no lines";

    const ProgramResult again =
        convert({"--database", "done", "--backup-done", "--quiet", "--again"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_TRUE(contains(again.out, "Converted DONE")) << again.out;
    // Proves that --again really repeats the conversion: the keys begin with P01 as before, but
    // the snapshot differs.
    EXPECT_NE(done.snapshot(), converted) << "a second run renumbers the groups again";
}

// Everything a stream received, read back from the start.
std::string streamText(std::FILE* stream) {
    // The buffered output must reach the file and the position must go back to the start before
    // the stream is read; C requires such a step between writing and reading. As each call
    // rewinds, the same stream can be read more than once, as some tests do in their failure
    // messages.
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    // The character is kept as an int, so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(stream)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

TEST_F(ConvertProgram, AStopAskedForBeforeADatabaseLeavesItAndTheRestUnstarted) {
    SampleShop first("first"), second("second");
    sandbox.writeDatabaseList("FIRST", {{"FIRST", first.location(), first.location()},
                                        {"SECOND", second.location(), second.location()}});
    const Rows before = first.snapshot();
    // Temporary files stand in for the two output streams of a program. The custom deleter closes
    // them, on which they disappear, also when an assertion ends the test early.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose),
        err(std::tmpfile(), &std::fclose);

    // The converter is called inside this process, so the stop can be set before it begins. With a
    // separate program the signal might come before or after the first database had started.
    platform::requestInterrupt(SIGTERM);
    const int code = convert::runConverter(
        convert::parseArguments({"--all", "--backup-done", "--quiet"}), out.get(), err.get());
    // The request is state of the whole process. It is taken back before the checks, so that a
    // later test in this process does not start out interrupted.
    platform::clearInterrupt();

    // 128 plus the signal's number, the usual shell convention; SIGTERM is 15.
    EXPECT_EQ(code, 143);
    EXPECT_EQ(streamText(err.get()), "Interrupted: the conversion was stopped and rolled back; "
                                     "nothing was changed. Not started: FIRST, SECOND.\n");
    EXPECT_EQ(first.snapshot(), before);
}

// A report or change map written over a database would destroy the shop: every spelling of a
// database file of the call or of the settings' list is refused before anything is touched, and
// so is one output written over the other.
TEST_F(ConvertProgram, AnOutputThatIsADatabaseOrTheOtherOutputIsRefusedBeforeAnythingChanges) {
    namespace fs = std::filesystem;
    SampleShop shop("guarded"), other("other");
    sandbox.writeDatabaseList("SHOP", {{"SHOP", shop.location(), shop.location()},
                                       {"OTHER", other.location(), other.location()}});
    TempDir dir("vellicor-convert-outputs");
    const fs::path db = shop.location();
    // The links and spellings below all lead to the one file of the shop. The hard link is the
    // hardest case, since no resolving of paths connects it with the original name; the file
    // itself has to be compared. Making it needs both folders on one file system, otherwise
    // create_hard_link throws.
    fs::create_symlink(db, dir / "link.fdb");
    fs::create_hard_link(db, dir / "hard.fdb");
    // Goes up out of the shop's folder and back into it, so the text differs from the location
    // while the file is the same.
    const std::string dotted =
        (db.parent_path() / ".." / db.parent_path().filename() / db.filename()).string();
    const std::string relative = fs::relative(db, fs::current_path()).string();
    const std::string report = (dir / "report.txt").string();
    // The subfolder has to exist, as the path through "sub" and back up is followed by the system.
    // The report itself does not exist yet, so the two output names must be recognised as equal
    // without a file to compare.
    fs::create_directory(dir / "sub");
    const std::string reportAgain = (dir / "sub" / ".." / "report.txt").string();
    const Rows shopBefore = shop.snapshot(), otherBefore = other.snapshot();

    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--report", shop.location()}, "the report file " + shop.location() + " is the database"},
        {{"--changes", shop.location()},
         "the change map file " + shop.location() + " is the database"},
        {{"--report", (dir / "link.fdb").string()}, "is the database"},
        {{"--report", dotted}, "is the database"},
        {{"--report", relative}, "is the database"},
        {{"--changes", (dir / "hard.fdb").string()}, "is the database"},
        {{"--report", other.location()}, "is the database OTHER"},
        {{"--report", report, "--changes", report}, "are the same file"},
        {{"--report", report, "--changes", reportAgain}, "are the same file"},
    };
    // Each pair is added to a call that would otherwise convert the shop, so the output path is
    // the only reason for code 2. OTHER is not the target of these calls; it is protected because
    // the settings list it.
    for (const auto& [outputs, message] : cases) {
        std::vector<std::string> args = {"--location", shop.location(), "--backup-done", "--quiet"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        const ProgramResult run = convert(args);
        EXPECT_EQ(run.code, 2) << outputs.back() << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, message)) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // Here the target comes from the list and not from a location, so the message can give the
    // database's name, SHOP.
    const ProgramResult all =
        convert({"--all", "--backup-done", "--quiet", "--changes", (dir / "hard.fdb").string()});
    EXPECT_EQ(all.code, 2) << all.err;
    EXPECT_TRUE(contains(all.err, "is the database SHOP")) << all.err;

    // Compared after all the calls, --all included, so none of them may have written to either
    // database. The report must not exist, though it was a valid name used twice.
    EXPECT_EQ(shop.snapshot(), shopBefore);
    EXPECT_EQ(other.snapshot(), otherBefore);
    EXPECT_FALSE(fs::exists(report));
}

// Standard output is checked up to its close: a full disk or a reader gone is a failure, after a
// commit the one that leaves the conversion standing, and never a silent death by SIGPIPE.
TEST_F(ConvertProgram, StandardOutputThatCannotBeWrittenFailsTheCallAndSaysWhatStands) {
    SampleShop full("full"), piped("piped");
    const std::string committedWords = "the conversion is committed, but the output failed: "
                                       "cannot write standard output: ";
    // Counts the keys beginning with P01. A fully converted sample shop has 21 of them, which
    // shows that the commit went through although the output failed.
    const auto converted = [](const SampleShop& shop) {
        return shop.rows("select count(*) from TBL_PRODUCT_GLYPHS where BUTTON starting 'P01'");
    };

    // Opening /dev/full succeeds, but writing to it fails with "No space left on device", which
    // makes a full disk repeatable. The descriptor serves both runs below and is closed after the
    // second.
    const int devFull = open("/dev/full", O_WRONLY);
    ASSERT_GE(devFull, 0);
    const Rows before = full.snapshot();
    const ProgramResult preview =
        convert({"--location", full.location(), "--dry-run", "--quiet"}, devFull);
    // In a dry run nothing was committed, so the failed output is an ordinary failure, code 1, and
    // the message says so.
    EXPECT_EQ(preview.code, 1) << preview.err;
    EXPECT_TRUE(contains(preview.err, "cannot write standard output: No space left on device "
                                      "(nothing was committed)"))
        << preview.err;
    EXPECT_EQ(full.snapshot(), before);

    const ProgramResult run =
        convert({"--location", full.location(), "--backup-done", "--quiet"}, devFull);
    close(devFull);
    // The same failing output after a real conversion gives code 4, because the changes stand and
    // only the output was lost.
    EXPECT_EQ(run.code, 4) << run.err;
    EXPECT_TRUE(contains(run.err, committedWords + "No space left on device")) << run.err;
    EXPECT_EQ(converted(full), (Rows{{"21"}}));

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]); // the reader is gone before the first line
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends a process silently.
    // The program has to take it as a write error instead, so that it can still report the commit
    // on standard error. Its input end is ends[1], which this process closes afterwards.
    const ProgramResult intoPipe =
        convert({"--location", piped.location(), "--backup-done", "--quiet"}, ends[1]);
    close(ends[1]);
    EXPECT_EQ(intoPipe.code, 4) << "ended by a signal when -1\n" << intoPipe.err;
    EXPECT_TRUE(contains(intoPipe.err, committedWords + "Broken pipe")) << intoPipe.err;
    EXPECT_EQ(converted(piped), (Rows{{"21"}}));
}

TEST_F(ConvertProgram, DashIsStandardOutputAndDoubleDashEndsTheOptions) {
    namespace fs = std::filesystem;
    SampleShop shop("dash");
    TempDir dir("vellicor-convert-dash");
    const std::string report = (dir / "report.txt").string();
    const std::vector<std::string> preview = {"--location", shop.location(), "--dry-run",
                                              "--quiet"};
    // Puts the common options in front of the extra ones, so that "--" and what follows it come
    // last on the command line, where they are meant to act.
    const auto with = [&preview](std::vector<std::string> more) {
        more.insert(more.begin(), preview.begin(), preview.end());
        return more;
    };

    // A file named "-" in the working folder is what a run without the mend leaves.
    fs::remove("-");
    const ProgramResult csv = convert(with({"--report", "-", "--report-format", "csv"}));
    EXPECT_EQ(csv.code, 0) << csv.err;
    EXPECT_TRUE(csv.out.starts_with("POS Description,Product Name,SKU,Department\r\n")) << csv.out;
    // The dash must be taken as standard output and not as a file name. The name is relative, so
    // it is looked up in the working folder.
    EXPECT_FALSE(fs::exists("-"));

    // The change map takes standard output, so the report has to go elsewhere and is given a file.
    // The summary then moves to standard error, as it does beside a CSV report.
    const ProgramResult map = convert(with({"--changes", "-", "--report", report}));
    EXPECT_EQ(map.code, 0) << map.err;
    EXPECT_TRUE(map.out.starts_with("Database,Run,Change,")) << map.out;
    EXPECT_TRUE(contains(map.out, ",preview,product re-keyed,")) << map.out;
    EXPECT_TRUE(contains(map.err, "Dry run on ")) << "the summary goes aside: " << map.err;
    EXPECT_TRUE(fs::exists(report));

    // No --report is given, so the report would go to standard output by default, where the change
    // map has been sent already. The call is refused because the two texts would run into each
    // other.
    const ProgramResult both = convert(with({"--changes", "-"}));
    EXPECT_EQ(both.code, 2);
    EXPECT_TRUE(contains(both.err, "cannot both go to standard output")) << both.err;

    // A closing "--" with nothing behind it is allowed and changes nothing.
    const ProgramResult ended = convert(with({"--"}));
    EXPECT_EQ(ended.code, 0) << ended.err;
    // After "--" a word is no longer read as an option, even if it looks like one, so --all is an
    // argument too many.
    const ProgramResult extra = convert(with({"--", "--all"}));
    EXPECT_EQ(extra.code, 2);
    EXPECT_TRUE(contains(extra.err, "unexpected argument \"--all\"")) << extra.err;
}

TEST_F(ConvertProgram, CsvForSpreadsheetsTakesASemicolonAndAByteOrderMark) {
    SampleShop shop("spreadsheet");
    TempDir dir("vellicor-convert-csv");
    const auto report = dir / "report.csv", map = dir / "changes.csv";
    // Separator and byte order mark are given once and apply to both CSV files of the call, the
    // report and the change map.
    const ProgramResult run = convert(
        {"--location", shop.location(), "--dry-run", "--quiet", "--report", report.string(),
         "--report-format", "csv", "--changes", map.string(), "--csv-separator", ";", "--csv-bom"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(
        readFile(report).starts_with("\xEF\xBB\xBFPOS Description;Product Name;SKU;Department\r\n"))
        << readFile(report);
    const std::string changes = readFile(map);
    // The bytes EF BB BF are the UTF-8 byte order mark. The literal is split behind them because D
    // is a hexadecimal digit: in one piece the compiler would read it as part of the last escape.
    EXPECT_TRUE(changes.starts_with(
        "\xEF\xBB\xBF"
        "Database;Run;Change;Old key;New key;Group;Till;Product;Description;SKU;Barcode\r\n"))
        << changes;
    EXPECT_TRUE(contains(changes, ";preview;product re-keyed;")) << changes;

    // The first case asks for a byte order mark though neither the report nor a change map is CSV,
    // so the option would have no effect. The second gives a word where a separator character is
    // expected. Both are errors in the call, code 2.
    for (const auto& [wrong, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--csv-bom"}, "--csv-separator and --csv-bom shape CSV output"},
             {{"--csv-separator", "tab", "--report-format", "csv"}, "unknown CSV separator"}}) {
        std::vector<std::string> args = {"--location", shop.location(), "--dry-run"};
        args.insert(args.end(), wrong.begin(), wrong.end());
        const ProgramResult refused = convert(args);
        EXPECT_EQ(refused.code, 2) << wrong.front();
        EXPECT_TRUE(contains(refused.err, message)) << refused.err;
    }
}

// The --verbose lines name descriptions: a file gets them exactly, a terminal with its control
// characters shown.
TEST_F(ConvertProgram, VerboseLinesAreExactInAFileAndShownOnATerminal) {
    testsupport::prepareEmbeddedEngine();
    testsupport::FirebirdDb db("verbose");
    // The escape character is in the POS description, the text that the verbose lines print in
    // brackets behind the new key.
    db.exec("insert into TBL_DEPARTMENTS values (1, 'Shop');"
            "insert into TBL_PRODUCT_GROUPS (PRODUCT_GROUP, DESCRIPTION, GLYPH) "
            "values (1, 'Drinks', 'G');"
            "insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC, DEPT_ID) values "
            "(1, 11, 'Red', 'Red' || ascii_char(27) || '[31m', 1);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) "
            "values ('100', 1, 1, 1)");
    db.disconnect();
    // The same arguments serve both runs, so the kind of output is the only difference between
    // them.
    const std::vector<std::string> args = {"--location", db.path().string(), "--dry-run", "--quiet",
                                           "--verbose"};

    const ProgramResult toFile = convert(args);
    EXPECT_EQ(toFile.code, 0) << toFile.err;
    // The product is the first of the first group, so it gets the same key, P01101101, as the
    // first one in the sample shop.
    EXPECT_TRUE(contains(toFile.out, "100 -> P01101101  (Red\x1b[31m)")) << toFile.out;

    const ProgramResult shown = convertOnTerminal(args);
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_TRUE(contains(shown.out, "100 -> P01101101  (Red?[31m)")) << shown.out;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
}

// A stop that comes once the commit has begun: the report is written whole, then the stop is
// honoured (128 + N) with the line saying that the database stays converted. The report's
// statement waits until the signal, sent as soon as another attachment sees the commit, has been
// taken.
TEST_F(ConvertProgram, AStopAfterTheCommitLetsTheReportFinishAndSaysTheDatabaseStaysConverted) {
    // The signal will be sent to this very process. Without the handling installed, SIGTERM would
    // end the test program; the clearing after it removes a request left from earlier.
    platform::installInterruptHandling();
    platform::clearInterrupt();
    testsupport::prepareEmbeddedEngine();
    testsupport::FirebirdDb db("late-stop");
    db.exec("insert into TBL_PRODUCT_GROUPS (PRODUCT_GROUP, DESCRIPTION, GLYPH) "
            "values (1, 'Drinks', 'G');"
            "insert into TBL_PRODUCTS (SID, SKU, POS_DESC, DEPT_ID) values (1, 11, 'Twin', 1);"
            "insert into TBL_PRODUCTS (SID, SKU, POS_DESC, DEPT_ID) values (2, 12, 'Twin', 1);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) "
            "values ('101', 1, 1, 1);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) "
            "values ('102', 1, 1, 2);");
    // This has to be done while the test's connection is still open. The connection is then given
    // up, so that the converter can work on the file.
    testsupport::makeTheReportWait(db.connection());
    db.disconnect();

    // The watcher starts before the conversion, so that it cannot miss the commit. It runs in a
    // thread because runConverter occupies this one until the report is done.
    std::thread signaller = testsupport::signalOnceCommitted(db.location(), SIGTERM);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose),
        err(std::tmpfile(), &std::fclose);
    const int code = convert::runConverter(
        convert::parseArguments({"--location", db.path().string(), "--backup-done", "--quiet",
                                 "--report-format", "csv"}),
        out.get(), err.get());
    // The thread is joined before the request is cleared, so a signal cannot come after the
    // clearing and reach the next test. A std::thread destroyed without being joined would also
    // end the program.
    signaller.join();
    platform::clearInterrupt();

    EXPECT_EQ(code, 128 + SIGTERM) << streamText(err.get());
    // Both rows are there, so the report was not cut off by the stop. The products have no
    // description, which leaves the second field empty. As the CSV has standard output to itself,
    // the summary is looked for on standard error.
    EXPECT_EQ(streamText(out.get()), "POS Description,Product Name,SKU,Department\r\n"
                                     "Twin,,11,Shop\r\n"
                                     "Twin,,12,Shop\r\n");
    EXPECT_TRUE(
        contains(streamText(err.get()), "Converted " + db.path().string() + ": committed.\n"))
        << streamText(err.get());
    EXPECT_TRUE(streamText(err.get()).ends_with("Interrupted after the conversion was committed: " +
                                                db.path().string() + " stays converted.\n"))
        << streamText(err.get());
}

// What a call of the converter inside this process wrote, and its exit code.
struct CallResult {
    int code = -1;
    std::string out, err;
};

// The counterpart of convert() inside this process: the same arguments, but no program is started.
// The streams are temporary files and not terminals, so progress takes its plain form. Their text
// is copied into the result before the streams are closed at the end of the function.
CallResult convertHere(const std::vector<std::string>& args) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose),
        err(std::tmpfile(), &std::fclose);
    CallResult call;
    call.code = convert::runConverter(convert::parseArguments(args), out.get(), err.get());
    call.out = streamText(out.get());
    call.err = streamText(err.get());
    return call;
}

// Five shops of one chain as the settings list them: one converts, one fails late, one has a row
// a till holds (so its run waits for it and fails when the lock wait times out), one was
// converted before, one converts. The till's transaction lasts as long as the chain.
class Chain {
public:
    Chain() : fOk("ok"), fBroken("broken"), fLocked("locked"), fBefore("before"), fLast("last") {
        fBroken.exec("insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC, IS_ACTIVE, "
                     "RESALE_ITEM, DEPT_ID) values (108, 1008, 'Lemonade', 'LEMONADE', 'Y', 'Y', "
                     "1); insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) "
                     "values ('X9', 1, 40, 108)");
        // One key beginning with P01 is put in by hand, which is enough for this shop to count as
        // converted before.
        fBefore.exec("update TBL_PRODUCT_GLYPHS set BUTTON = 'P01999999' where BUTTON = '1030'");
        fTill.setParam(u"Database", fLocked.location16());
        fHeld.emplace(fTill);
        data::Query hold(*fHeld);
        // Sets the column to its own value: no data changes, but the uncommitted update holds each
        // row of the table, so another transaction that wants to change one has to wait. Nothing
        // commits it; it stays until the destructor.
        hold.setSQL(u"update TBL_PRODUCT_GLYPHS set BCOL = BCOL");
        hold.execute();
    }
    ~Chain() {
        // The transaction is ended before its connection is closed. It is rolled back, so the till
        // leaves nothing behind in the shop.
        fHeld->rollback();
        fTill.close();
    }

    std::vector<Entry> entries() const {
        // The list comes in the order of its names.
        return {{"SHOP1", fOk.location(), fOk.location()},
                {"SHOP2", fBroken.location(), fBroken.location()},
                {"SHOP3", fLocked.location(), fLocked.location()},
                {"SHOP4", fBefore.location(), fBefore.location()},
                {"SHOP5", fLast.location(), fLast.location()}};
    }
    // Index 0 is SHOP1 and index 3 is SHOP5, the two that convert. The locked shop SHOP3 is not
    // among the four, so the positions do not match the numbers in the names.
    std::vector<Rows> snapshots() const {
        return {fOk.snapshot(), fBroken.snapshot(), fBefore.snapshot(), fLast.snapshot()};
    }

private:
    // Members are destroyed in reverse order: the transaction first, then its connection, and the
    // shops' files last, after nothing uses them any more.
    SampleShop fOk, fBroken, fLocked, fBefore, fLast;
    data::Connection fTill;
    std::optional<data::Transaction> fHeld;
};

// Several databases at once tell the same story as one after the other: the same outcomes, the
// same exit code, table, messages, report and change map, in the order of the list.
TEST(ConvertJobs, ParallelRunsGiveWhatRunsOneAfterTheOtherGive) {
    // Limits the wait for the rows the till holds, so SHOP3 fails soon. The converter runs in this
    // process and sees the variable here; it is set for both calls, so that they work under the
    // same conditions.
    const testsupport::ScopedEnv lockTimeout("VELLICOR_LOCK_TIMEOUT", "1");
    struct Call {
        CallResult result;
        std::string report, changes;
        std::vector<Rows> after;
    };
    // Each call builds a chain and settings of its own, because a run converts the shops and a
    // second one on them would find them converted before. The databases are equal in content, so
    // the two calls can be compared.
    const auto chainRun = [](const std::string& jobs) {
        Chain chain;
        RegistrySandbox sandbox;
        sandbox.writeDatabaseList("SHOP1", chain.entries());
        TempDir dir("vellicor-convert-jobs");
        Call call;
        // The number of jobs is the only argument that changes between the calls apart from the
        // folders for the files.
        call.result = convertHere({"--all", "--backup-done", "--quiet", "--jobs", jobs, "--report",
                                   (dir / "report.csv").string(), "--report-format", "csv",
                                   "--changes", (dir / "changes.csv").string()});
        // The shops' files lie elsewhere in each call; the rest must be the same.
        for (const auto& entry : chain.entries())
            for (auto at = call.result.out.find(entry.server); at != std::string::npos;
                 at = call.result.out.find(entry.server))
                call.result.out.replace(at, entry.server.size(), "<" + entry.name + ">");
        call.report = readFile(dir / "report.csv");
        call.changes = readFile(dir / "changes.csv");
        // Taken while the chain still exists; its shops go when the lambda returns.
        call.after = chain.snapshots();
        return call;
    };
    const Call one = chainRun("1");
    const Call three = chainRun("3");

    EXPECT_EQ(one.result.code, 1) << one.result.err;
    EXPECT_EQ(three.result.code, one.result.code);
    EXPECT_EQ(three.result.out, one.result.out);
    // Messages are compared as they are, without the replacing of paths done for standard output,
    // so a path in them would make the calls differ.
    EXPECT_EQ(three.result.err, one.result.err);
    EXPECT_EQ(three.report, one.report);
    EXPECT_EQ(three.changes, one.changes);
    EXPECT_EQ(three.after, one.after);

    // What both tell, checked once: every outcome in the list's order.
    const std::string& table = one.result.out;
    // Each search starts where the last one matched, so the lines must come in this order and not
    // merely be present.
    std::size_t at = 0;
    for (const char* line : {"\nSHOP1 ", "\nSHOP2 ", "\nSHOP3 ", "\nSHOP4 ", "\nSHOP5 "}) {
        const auto next = table.find(line, at);
        // Stops the test if a line is missing, since npos would be no starting point for the next
        // search.
        ASSERT_NE(next, std::string::npos) << line << "\n" << table;
        at = next;
    }
    EXPECT_TRUE(contains(table, "\nSHOP2     FAILED")) << table;
    EXPECT_TRUE(contains(table, "\nSHOP3     FAILED")) << table;
    EXPECT_TRUE(contains(table, "\nSHOP4     converted before, left alone")) << table;
    EXPECT_TRUE(contains(one.result.err, "SHOP3: Error during processing\nA row this program has "
                                         "to change is held by another program"))
        << one.result.err;
    // The line end in front ties the match to the first column of a data row, so the name is found
    // as a database and not inside some other text.
    EXPECT_TRUE(contains(one.report, "\r\nSHOP1,") && contains(one.report, "\r\nSHOP5,"));
    EXPECT_LT(one.report.find("\r\nSHOP1,"), one.report.find("\r\nSHOP5,"));
    EXPECT_TRUE(contains(one.changes, "\r\nSHOP5,committed,product re-keyed,"));
    // A database that failed or was left alone has no changes that were committed, so it may not
    // have a line in the change map.
    for (const char* absent : {"SHOP2,", "SHOP3,", "SHOP4,"})
        EXPECT_FALSE(contains(one.changes, std::string("\r\n") + absent)) << absent;
    EXPECT_EQ(one.after[0], one.after[3]) << "the first and the last converted alike";
}

// Away from a terminal several runs at once tell each database as it finishes, not each group.
TEST(ConvertJobs, ProgressAwayFromATerminalIsALinePerFinishedDatabase) {
    SampleShop first("first"), second("second");
    RegistrySandbox sandbox;
    sandbox.writeDatabaseList("FIRST", {{"FIRST", first.location(), first.location()},
                                        {"SECOND", second.location(), second.location()}});
    // --quiet is left out, as the progress is what is tested. A dry run is enough, because the
    // line for a finished database is written for it too.
    const CallResult call = convertHere({"--all", "--dry-run", "--jobs", "2"});
    EXPECT_EQ(call.code, 0) << call.err;
    EXPECT_TRUE(contains(call.err, "FIRST: dry run in ")) << call.err;
    EXPECT_TRUE(contains(call.err, "SECOND: dry run in ")) << call.err;
    // Lines for groups from two runs at once would be mixed together, so they must be missing
    // here, while the program run above, with one database after another, does write them.
    EXPECT_FALSE(contains(call.err, "Converting Group")) << call.err;
}

// Two entries of the list that name one file (in other words) are one database: the second is
// named as the first one's duplicate and not run (run together, it would have waited for the
// first one's rows and failed; after it, it would read as converted on an earlier night).
TEST(ConvertJobs, EntriesNamingOneFileAreNamedAsDuplicates) {
    const testsupport::ScopedEnv lockTimeout("VELLICOR_LOCK_TIMEOUT", "1");
    SampleShop shop("shared"), other("other");
    const std::filesystem::path file = shop.location();
    // A different text for the same file: up from the shop's folder and down into it again.
    // Comparing the strings would not reveal it.
    const std::string roundabout =
        (file.parent_path() / ".." / file.parent_path().filename() / file.filename()).string();
    RegistrySandbox sandbox;
    sandbox.writeDatabaseList("SHOP1", {{"SHOP1", shop.location(), shop.location()},
                                        {"SHOP2", roundabout, roundabout},
                                        {"SHOP3", other.location(), other.location()}});
    // With three jobs for three entries all could start at once, so the duplicate has to be
    // recognised before the runs are handed out.
    const CallResult call = convertHere({"--all", "--backup-done", "--quiet", "--jobs", "3"});
    // A duplicate in the list is named but is no failure, so the code stays 0.
    EXPECT_EQ(call.code, 0) << call.err;
    EXPECT_TRUE(contains(call.out, "\nSHOP1     converted ")) << call.out;
    EXPECT_TRUE(contains(call.out, "\nSHOP2     duplicate of SHOP1, not converted twice"))
        << call.out;
    EXPECT_TRUE(
        contains(call.out, "Duplicate: SHOP2 (" + roundabout + ") is the same database as SHOP1"))
        << call.out;
    EXPECT_TRUE(contains(call.out, "\nSHOP3     converted ")) << call.out;
}

TEST(ConvertJobs, TargetsThatMayShareAFile) {
    TempDir dir("vellicor-convert-same");
    const auto file = (dir / "shop.fdb").string();
    // The file must exist, so that the link can be followed to it. Its content does not matter, as
    // no database is opened. The stream is a temporary and closes the file at the end of the
    // statement.
    std::ofstream(file) << "x";
    const auto link = (dir / "link.fdb").string();
    std::filesystem::create_symlink(file, link);
    // Builds a target from UTF-8 texts. The local path is empty unless given; the label is set to
    // the server path, so a failed case can be recognised in the message.
    const auto target = [](const std::string& server, const std::string& local = "") {
        convert::Target t;
        t.label = server;
        t.server = platform::fromUtf8(server);
        t.local = platform::fromUtf8(local);
        return t;
    };
    struct Case {
        convert::Target one, other;
        bool shared;
    };
    const Case cases[] = {
        {target(file), target(file), true},
        {target(file), target(link), true},
        {target(file), target((dir / "." / "shop.fdb").string()), true},
        {target(file), target((dir / "other.fdb").string()), false},
        {target("shop1/3050:/srv/a.fdb"), target("SHOP1:/srv/a.fdb"), true},
        {target("shop1:C:\\Data\\A.FDB"), target("shop1:c:/data/a.fdb"), true},
        {target("shop1:/srv/a.fdb"), target("shop2:/srv/a.fdb"), false},
        {target("shop1:/srv/a.fdb"), target("shop1:/srv/b.fdb"), false},
        {target("inet://shop1:3051/srv/a.fdb"), target("shop1:/srv/a.fdb"), true},
        {target("127.0.0.1:" + file), target(file), true},
        {target("localhost/3050:" + link), target(file), true},
        {target("shop1:/srv/a.fdb", file), target(link), true},
        {target("shop1:/srv/a.fdb", file), target("shop2:/srv/b.fdb", file), true},
        {target("shop1:/srv/a.fdb"), target("shop2:/srv/b.fdb"), false},
    };
    // The answer may not depend on which of the two targets is named first, so each case is asked
    // both ways round.
    for (const auto& c : cases) {
        EXPECT_EQ(convert::mayShareFile(c.one, c.other), c.shared)
            << c.one.label << " / " << c.other.label;
        EXPECT_EQ(convert::mayShareFile(c.other, c.one), c.shared)
            << c.other.label << " / " << c.one.label;
    }
}

} // namespace

#endif
