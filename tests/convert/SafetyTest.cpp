// The converter's own backup, its undo record and the undo, as users run them: the real program
// in a process of its own, on shop databases with pictures and the columns a suite adds.

#ifndef _WIN32

#include "ShopGen.h"
#include "convert/SafetyFiles.h"
#include "data/Connection.h"
#include "data/Services.h"
#include "engine/UndoRecord.h"
#include "loading/Loading.h"
#include "platform/TextConv.h"
#include "support/FileText.h"
#include "support/FirebirdServer.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TableSnapshot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

namespace {

using testsupport::readFile;
using testsupport::RegistrySandbox;
using testsupport::Rows;
using testsupport::TempDir;
namespace fs = std::filesystem;

// Runs the built converter with these arguments and returns its exit code, standard output and
// error text. The tests below tell the codes apart: 0 for success, 1 when a backup or record
// cannot be written, 2 for an undo record that cannot be used, 3 for an undo that is refused.
testsupport::ProgramRun convert(const std::vector<std::string>& args) {
    return testsupport::runProgram(VELLICOR_CONVERT_EXE, args, {});
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The demo shop with a picture on every button and columns of many types on every table.
class PictureShop {
public:
    // The engine is prepared before the first connection is made. Creating, filling, extending and
    // finishing the shop share one connection, which ends with the constructor, so the converter's
    // own process later finds no attachment left over from here. The given name becomes the file
    // name and so shows up in the names of backups and records: "served" leads to "served-...".
    explicit PictureShop(const std::string& name) : fDir("vellicor-safety-db") {
        testsupport::prepareEmbeddedEngine();
        fPath = fDir / (name + ".fdb");
        data::Connection conx;
        shopgen::createShopDatabase(conx, location16());
        shopgen::fillSample(conx);
        shopgen::addExtras(conx, {.wideColumns = true, .pictureBytes = 4096});
        shopgen::finishShopDatabase(conx);
    }

    std::string location() const { return fPath.string(); }
    std::u16string location16() const { return platform::fromUtf8(location()); }
    // Opens a connection for this one script and drops it on return, so a test can change the shop
    // between two converter runs without holding the database open during either.
    void exec(const std::string& sql) const {
        data::Connection conx;
        conx.setParam(u"Database", location16());
        loading::runSqlScript(conx, platform::fromUtf8(sql));
    }
    // Each row starts with the name of its table, which is what tablesOf selects by. Two snapshots
    // can be compared whole with == as long as nothing in between was meant to change.
    Rows snapshot() const { return testsupport::snapshotTables(location16()); }
    Rows rows(const std::string& sql) const {
        data::Connection conx;
        conx.setParam(u"Database", location16());
        return testsupport::readRows(conx, sql);
    }

private:
    TempDir fDir;
    fs::path fPath;
};

// Keeps the order of the snapshot, so two selections compare directly. A table name that does not
// occur simply adds no rows: two empty selections would be equal, which is why the undo test first
// asserts that the layout differs after the conversion.
Rows tablesOf(const Rows& snapshot, const std::vector<std::string>& names) {
    Rows out;
    for (const auto& row : snapshot)
        if (std::find(names.begin(), names.end(), row.front()) != names.end())
            out.push_back(row);
    return out;
}

// The tables an undo must bring back to their state before the conversion. They are compared with
// the first snapshot, while kOthers is compared with the snapshot taken after the day's work,
// since changes made there since the conversion have to survive the undo.
const std::vector<std::string> kLayout = {"TBL_PRODUCT_GLYPHS", "TBL_PRODUCT_GROUPS"};
const std::vector<std::string> kOthers = {"TBL_PRODUCTS", "TBL_BARCODES", "TBL_DEPARTMENTS"};

// The files of a folder whose names end so.
std::vector<fs::path> filesEnding(const fs::path& folder, const std::string& end) {
    // Looks at names in this one folder only, not at what the entries are, so symbolic links are
    // found too. A name ending in ".fbk.part" does not match ".fbk", which keeps unfinished
    // backups out of the finished ones.
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().ends_with(end))
            out.push_back(entry.path());
    // A directory iterator gives its entries in no particular order; sorting makes the result the
    // same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// The pictures byte for byte: their lengths and hashes.
const char* const kPictures =
    "select GLYPH_ID, octet_length(PICTURE), hash(PICTURE) from TBL_PRODUCT_GLYPHS order by 1";

TEST(ConvertSafety, FileNamesTakeTheEntrysNameAndTheTimeInUtc) {
    // 2026-12-19 18:15:07 UTC
    const auto time = std::chrono::system_clock::time_point(std::chrono::seconds(1797704107));
    // Only the part after the last slash, backslash or colon counts, and the ending .fdb goes:
    // "localhost/3051:C:\Orvo\east.fdb" gives "east". In "a/b:c*?"<>|" the "c" is left with six
    // characters unfit for a file name, each turned into "_", hence "c______". A space becomes "_"
    // as well, but "ü" stays. A leading dot gets "_" before it, and an empty label becomes "_", so
    // no stem is hidden or starts with the dash.
    const std::pair<std::string, std::string> cases[] = {
        {"SHOP1", "SHOP1-20261219-181507Z"},
        {"Ost Mühle", "Ost_Mühle-20261219-181507Z"},
        {"/srv/orvo/shop2.fdb", "shop2-20261219-181507Z"},
        {"localhost/3051:C:\\Orvo\\east.fdb", "east-20261219-181507Z"},
        {"a/b:c*?\"<>|", "c______-20261219-181507Z"},
        {".hidden", "_.hidden-20261219-181507Z"},
        {"", "_-20261219-181507Z"},
    };
    for (const auto& [label, stem] : cases)
        EXPECT_EQ(convert::savedFileStem(label, time), stem) << label;
    EXPECT_EQ(convert::utcText(time), "2026-12-19 18:15:07 UTC");
    // The unit changes at exactly 1024: 1023 is still written in bytes. 1536000 bytes are 1500 KB,
    // which is over 1024 again, so they are shown as 1500 / 1024 = 1.46 MB, rounded to 1.5. A
    // missing size is told apart from a size of zero.
    const std::pair<std::optional<std::uintmax_t>, std::string> sizes[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1536000, "1.5 MB"},
        {std::nullopt, "size not known here"}};
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(convert::sizeText(size), text);
}

TEST(ConvertSafety, ABackupMadeByTheConverterRestoresToTheDatabaseBeforeTheConversion) {
    PictureShop shop("backup");
    const Rows before = shop.snapshot();
    // Lengths and hashes are taken apart from the table snapshot, so the check on the pictures
    // does not depend on how a snapshot shows a blob.
    const Rows pictures = shop.rows(kPictures);
    TempDir dir("vellicor-safety-backup");

    const auto run =
        convert({"--location", shop.location(), "--backup-to", dir.path().string(), "--quiet"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Without a visible change by the conversion, a backup taken too late would pass the
    // comparison below just as well.
    EXPECT_NE(shop.snapshot(), before);
    const auto backups = filesEnding(dir.path(), ".fbk");
    ASSERT_EQ(backups.size(), 1u);
    // The call gives a location and no list name, so the stem comes from the database file,
    // backup.fdb.
    EXPECT_TRUE(backups[0].filename().string().starts_with("backup-")) << backups[0];
    // A backup is written under a name ending in ".part" first; after a successful run none may
    // remain.
    EXPECT_TRUE(filesEnding(dir.path(), ".part").empty());
    EXPECT_TRUE(contains(run.out, "  Backup: " + backups[0].string() + " (")) << run.out;

    // Restored by the engine into a new file: every table as it was before the conversion.
    const fs::path restored = dir / "restored.fdb";
    data::restoreDatabase(backups[0].u16string(), restored.u16string());
    EXPECT_EQ(testsupport::snapshotTables(restored.u16string()), before);
    data::Connection conx;
    conx.setParam(u"Database", restored.u16string());
    EXPECT_EQ(testsupport::readRows(conx, kPictures), pictures);
    conx.close();
}

// The two failures come at different moments. The backup is made before the conversion, so its
// failure means the conversion did not start. The record is written when the conversion's work is
// done but not committed, so its failure has to roll that work back. The same snapshot is expected
// after both.
TEST(ConvertSafety, ABackupOrRecordThatCannotBeWrittenLeavesTheDatabaseUnconverted) {
    PictureShop shop("unwritable");
    const Rows before = shop.snapshot();
    TempDir dir("vellicor-safety-missing");
    const std::string missing = (dir / "no-such-folder").string();

    const auto backup = convert({"--location", shop.location(), "--backup-to", missing, "--quiet"});
    EXPECT_EQ(backup.code, 1) << backup.err;
    EXPECT_TRUE(contains(backup.err, "the backup into " + missing +
                                         " failed, so the database was not converted (nothing "
                                         "was changed): "))
        << backup.err;
    EXPECT_EQ(shop.snapshot(), before);

    // With --backup-done no backup is asked for, so the run gets past that step and the missing
    // folder is met by the record alone.
    const auto record = convert(
        {"--location", shop.location(), "--backup-done", "--undo-record", missing, "--quiet"});
    EXPECT_EQ(record.code, 1) << record.err;
    EXPECT_TRUE(contains(record.err, "the undo record cannot be written, so nothing is "
                                     "committed: the undo record folder " +
                                         missing + " does not exist"))
        << record.err;
    EXPECT_TRUE(contains(record.err, "Nothing was changed: the conversion was rolled back."));
    EXPECT_EQ(shop.snapshot(), before);
    // The converter must report a folder that is not there, not create it.
    EXPECT_FALSE(fs::exists(missing));
}

TEST(ConvertSafety, UndoPutsTheLayoutBackAndKeepsTheDaysSales) {
    PictureShop shop("undo");
    // A table the conversion has no part in, created before the first snapshot so that it exists
    // on both sides of the conversion.
    shop.exec("create table TBL_SALES (SALE_ID integer not null primary key, SID integer, "
              "QTY numeric(9,3), SOLD_AT timestamp)");
    const Rows before = shop.snapshot();
    const Rows pictures = shop.rows(kPictures);
    TempDir dir("vellicor-safety-undo");

    const auto run = convert({"--location", shop.location(), "--backup-done", "--undo-record",
                              dir.path().string(), "--quiet"});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto records = filesEnding(dir.path(), ".undo.txt");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(contains(run.out, "  Undo record: " + records[0].string() + " (")) << run.out;
    const std::string text = readFile(records[0]);
    // The record is text, with a tab between a field's name and its value. The first line carries
    // the format's number, 2, and the database line the location as the call gave it; the undo
    // needs no --location because of that line.
    EXPECT_TRUE(text.starts_with("Vellicor undo record\t2\n"));
    EXPECT_TRUE(contains(text, "\ndatabase\t" + shop.location() + "\n"));
    const Rows converted = shop.snapshot();
    // The undo is only shown to work if there is something to undo: the layout must differ from
    // the start at this point.
    ASSERT_NE(tablesOf(converted, kLayout), tablesOf(before, kLayout));

    // The day goes on: sales, a price, a product added.
    shop.exec("insert into TBL_SALES values (1, 101, 2, timestamp '2026-12-20 08:00:00');"
              "insert into TBL_SALES values (2, 103, 1.5, timestamp '2026-12-20 08:01:00');"
              "update TBL_PRODUCTS set PRICE = 9.99 where SID = 101;"
              "insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC) values (900, 9000, "
              "'Gift card', 'GIFT CARD')");
    // The second baseline. It holds the new price of 101 and the added product 900, which the
    // first snapshot lacks, and the dry run must leave the shop equal to it.
    const Rows day = shop.snapshot();
    const Rows sales = shop.rows("select * from TBL_SALES order by 1");

    const auto preview = convert({"--undo", records[0].string(), "--dry-run"});
    EXPECT_EQ(preview.code, 0) << preview.err;
    EXPECT_TRUE(contains(preview.out, "Dry run of the undo on " + shop.location() +
                                          ": nothing was changed. It would put back:\n"))
        << preview.out;
    // The conversion drops buttons whose item key is a repeat, so the undo has to insert rows as
    // well as change them back.
    EXPECT_TRUE(contains(preview.out, ": inserted again (removed as a repeated item key)\n"));
    EXPECT_EQ(shop.snapshot(), day);

    const auto undo = convert({"--undo", records[0].string()});
    EXPECT_EQ(undo.code, 0) << undo.err;
    EXPECT_TRUE(contains(undo.out, "Undone on " + shop.location() + ": committed.\n")) << undo.out;
    const Rows after = shop.snapshot();
    // Two baselines meet here: the layout must equal the state before the conversion, the
    // products, barcodes and departments the state after the day's work. Comparing everything with
    // one snapshot would fail, whichever was taken.
    EXPECT_EQ(tablesOf(after, kLayout), tablesOf(before, kLayout));
    EXPECT_EQ(shop.rows(kPictures), pictures);
    EXPECT_EQ(tablesOf(after, kOthers), tablesOf(day, kOthers));
    EXPECT_EQ(shop.rows("select * from TBL_SALES order by 1"), sales);

    // A second undo with the same record is refused with code 3 and leaves the shop as the first
    // undo left it.
    const auto again = convert({"--undo", records[0].string()});
    EXPECT_EQ(again.code, 3) << again.err;
    EXPECT_TRUE(contains(again.err, "the record was undone already")) << again.err;
    EXPECT_EQ(shop.snapshot(), after);
}

TEST(ConvertSafety, AnUndoRefusedOrARecordDamagedChangesNothing) {
    PictureShop shop("refused");
    TempDir dir("vellicor-safety-refused");
    ASSERT_EQ(convert({"--location", shop.location(), "--backup-done", "--undo-record",
                       dir.path().string(), "--quiet"})
                  .code,
              0);
    const auto record = filesEnding(dir.path(), ".undo.txt").at(0);
    // A button re-keyed by hand after the conversion.
    const std::string id = shop.rows("select min(GLYPH_ID) from TBL_PRODUCT_GLYPHS where BUTTON "
                                     "starting with 'P01'")[0][0];
    // The row no longer holds what the conversion wrote, so putting the old value back would lose
    // the edit made by hand. One such row is enough to refuse the undo as a whole: the snapshot
    // below must still equal the one taken after this update, buttons nobody touched included.
    shop.exec("update TBL_PRODUCT_GLYPHS set BUTTON = '777' where GLYPH_ID = " + id);
    const Rows changed = shop.snapshot();
    const auto refused = convert({"--undo", record.string()});
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_TRUE(contains(refused.err, "TBL_PRODUCT_GLYPHS row GLYPH_ID=" + id +
                                          " was changed after the conversion"))
        << refused.err;
    EXPECT_EQ(shop.snapshot(), changed);

    std::string text = readFile(record);
    // Flips the lowest bit of the middle byte, so 'A' (0x41) would become '@' (0x40). The length
    // stays the same, so the damage can only be noticed from the content.
    text[text.size() / 2] ^= 1;
    const fs::path damaged = dir / "damaged.undo.txt";
    std::ofstream(damaged, std::ios::binary) << text;
    const auto bad = convert({"--undo", damaged.string()});
    // Code 2 says the record itself is unusable, whatever the state of the database; code 3 above
    // says the record was readable but the database has moved on.
    EXPECT_EQ(bad.code, 2) << bad.err;
    EXPECT_TRUE(contains(bad.err, "cannot be used: the record is damaged")) << bad.err;
    EXPECT_EQ(shop.snapshot(), changed);
}

// Through a server: the server's services manager writes the backup where it runs, the record
// reads the removed rows through a second attachment, and the undo goes through the server too.
TEST(ConvertSafety, ThroughAServerTheBackupRecordAndUndoWork) {
    // Without a server on this machine the test is skipped with the reason, not failed.
    std::string why;
    if (!testsupport::FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    PictureShop shop("served");
    const Rows before = shop.snapshot();
    testsupport::FirebirdServer server;
    const std::string location = platform::toUtf8(server.location(shop.location()));
    TempDir backups("vellicor-safety-bk"), records("vellicor-safety-rec");

    const auto run = convert({"--location", location, "--backup-to", backups.path().string(),
                              "--undo-record", records.path().string(), "--quiet"});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto backup = filesEnding(backups.path(), ".fbk");
    ASSERT_EQ(backup.size(), 1u);
    // The stem is cut from the server location: host and folders are dropped and "served" is left
    // of served.fdb.
    EXPECT_TRUE(backup[0].filename().string().starts_with("served-")) << backup[0];
    const auto record = filesEnding(records.path(), ".undo.txt");
    ASSERT_EQ(record.size(), 1u);
    const auto undo = convert({"--undo", record[0].string()});
    EXPECT_EQ(undo.code, 0) << undo.err;
    // Snapshots open the file by its plain path, not through the server, so the server is stopped
    // first and no longer has the file open.
    server.stop();
    EXPECT_EQ(tablesOf(shop.snapshot(), kLayout), tablesOf(before, kLayout));
}

// Two shops whose names make the same file name, converted at once in the same second: each
// keeps a record and a backup of its own.
TEST(ConvertSafety, ShopsWhoseNamesMakeOneFileNameEachKeepTheirOwnRecord) {
    PictureShop one("one"), two("two");
    RegistrySandbox sandbox;
    // The space in "SHOP 1" becomes "_" in a file name, so both entries lead to the stem "SHOP_1".
    // If the two jobs reach the same second, one has to move on to another name; if not, the times
    // already differ. The checks below hold either way.
    sandbox.writeDatabaseList("SHOP 1", {{"SHOP 1", one.location(), one.location()},
                                         {"SHOP_1", two.location(), two.location()}});
    TempDir backups("vellicor-safety-same-bk"), records("vellicor-safety-same-rec");
    const auto run = convert({"--all", "--jobs", "2", "--backup-to", backups.path().string(),
                              "--undo-record", records.path().string(), "--quiet"});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto found = filesEnding(records.path(), ".undo.txt");
    ASSERT_EQ(found.size(), 2u);
    // Counting files would not notice two records of the same shop. The locations read from the
    // records are collected in a set, where a repeat would leave one element and fail the
    // comparison.
    std::set<std::string> databases;
    for (const auto& f : found)
        databases.insert(engine::parseRecord(readFile(f)).location);
    EXPECT_EQ(databases, (std::set<std::string>{one.location(), two.location()}));
    EXPECT_EQ(filesEnding(backups.path(), ".fbk").size(), 2u);
}

// A chain converted four at once: every shop gets a backup and a record of its own; a kill in
// the middle leaves every shop before or after, and every backup and record whole or absent.
TEST(ConvertSafety, FourAtOnceEachShopHasItsOwnBackupAndRecordAndAKillLeavesNothingHalf) {
    std::vector<std::unique_ptr<PictureShop>> shops;
    std::vector<RegistrySandbox::DatabaseEntry> entries;
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "SHOP" + std::to_string(i);
        shops.push_back(std::make_unique<PictureShop>(name));
        entries.push_back({name, shops.back()->location(), shops.back()->location()});
    }
    // Both lists run in step with shops and entries: index i is the same shop in all four. They
    // hold the two states a shop may be in after a kill.
    std::vector<Rows> before, converted;
    for (const auto& shop : shops)
        before.push_back(shop->snapshot());
    RegistrySandbox sandbox;
    sandbox.writeDatabaseList("SHOP1", entries);

    {
        TempDir backups("vellicor-safety-bk"), records("vellicor-safety-rec");
        const auto run = convert({"--all", "--jobs", "4", "--backup-to", backups.path().string(),
                                  "--undo-record", records.path().string(), "--quiet"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(contains(run.out, "Backups and undo records:\n  SHOP1:\n    Backup: "))
            << run.out;
        // The dash after the name ends the match, so a prefix such as "SHOP1" could not count the
        // files of a "SHOP10". Each comparison adds 0 or 1.
        for (const auto& e : entries) {
            std::size_t fbk = 0, rec = 0;
            for (const auto& f : filesEnding(backups.path(), ".fbk"))
                fbk += f.filename().string().starts_with(e.name + "-");
            for (const auto& f : filesEnding(records.path(), ".undo.txt"))
                rec += f.filename().string().starts_with(e.name + "-");
            EXPECT_EQ(fbk, 1u) << e.name;
            EXPECT_EQ(rec, 1u) << e.name;
        }
        for (const auto& shop : shops)
            converted.push_back(shop->snapshot());
        // Back to the start for the run that is killed: every shop undone by its record.
        for (const auto& f : filesEnding(records.path(), ".undo.txt"))
            ASSERT_EQ(convert({"--undo", f.string()}).code, 0) << f;
        // Only the layout tables are compared, as they are what the undo promises to restore. A
        // shop not back at its start would make the checks after the kills meaningless, so this is
        // an assertion that stops the test.
        for (std::size_t i = 0; i < shops.size(); ++i)
            ASSERT_EQ(tablesOf(shops[i]->snapshot(), kLayout), tablesOf(before[i], kLayout));
    }

    int killedWhileRunning = 0;
    // The delays spread the kills over the run, so that they can fall into a backup, a conversion
    // or the writing of a record. Where each one lands depends on the speed of the machine.
    for (const int delayMs : {150, 300, 450, 600}) {
        // New folders for each round, so the files checked and the records undone at its end
        // belong to this round alone.
        TempDir backups("vellicor-safety-bk"), records("vellicor-safety-rec");
        {
            testsupport::Program program(VELLICOR_CONVERT_EXE,
                                         {"--all", "--jobs", "4", "--backup-to",
                                          backups.path().string(), "--undo-record",
                                          records.path().string(), "--quiet"});
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            // Counts only the kills that reached a program still running. SIGKILL cannot be
            // caught, so the converter gets no chance to tidy up.
            killedWhileRunning += program.signal(SIGKILL) ? 1 : 0;
            // The databases and folders are looked at only once the process has ended; until then
            // it could still be writing.
            program.waitUntilEnded(std::chrono::seconds(10));
        }
        // A layout that matches neither state would mean that part of a conversion was committed.
        for (std::size_t i = 0; i < shops.size(); ++i) {
            const Rows layout = tablesOf(shops[i]->snapshot(), kLayout);
            EXPECT_TRUE(layout == tablesOf(before[i], kLayout) ||
                        layout == tablesOf(converted[i], kLayout))
                << entries[i].name << " after " << delayMs << " ms";
        }
        for (const auto& f : filesEnding(records.path(), ".undo.txt"))
            EXPECT_NO_THROW(engine::parseRecord(readFile(f))) << f;
        // Restoring is the test of a whole backup: a file cut short under its final name would
        // fail here. Backups the kill interrupted may remain as ".part" and are not looked at. The
        // restored copies end in ".fdb", so they are not taken for backups.
        for (const auto& f : filesEnding(backups.path(), ".fbk")) {
            const fs::path restored = backups / (f.filename().string() + ".restored.fdb");
            EXPECT_NO_THROW(data::restoreDatabase(f.u16string(), restored.u16string())) << f;
        }
        // Put every converted shop back for the next round.
        for (const auto& f : filesEnding(records.path(), ".undo.txt"))
            convert({"--undo", f.string()});
    }
    // Guards against a run so fast that it is over before the shortest delay; the checks above
    // would then pass without showing anything about a kill.
    EXPECT_GT(killedWhileRunning, 0) << "every kill came after the run had ended";
}

// Links planted at every name the backup and the record could take in the next minutes (their
// names hold the time), and at the backup's unfinished name: to the database itself, and to a
// file that does not exist yet. None of them is followed or replaced; both files take free names
// of their own and are whole.
TEST(ConvertSafety, LinksPlantedAtTheBackupsAndTheRecordsNamesDoNotWin) {
    PictureShop shop("planted");
    const Rows before = shop.snapshot();
    TempDir backups("vellicor-safety-plant-bk"), records("vellicor-safety-plant-rec");
    // Must not come into being. A link to a missing file looks free to a check that follows links,
    // and opening it for writing would create this file.
    const fs::path ghost = backups / "ghost.fdb";
    const auto now = std::chrono::system_clock::now();
    std::vector<fs::path> links;
    // 183 seconds, from two before now to three minutes after, with six links each: 1098 in all.
    // The run has to pick its names within that span for the links to be in its way.
    for (int s = -2; s <= 180; ++s) {
        const std::string stem =
            convert::savedFileStem(shop.location(), now + std::chrono::seconds(s));
        const std::pair<fs::path, fs::path> plants[] = {
            {backups / (stem + ".fbk"), shop.location()},
            {backups / (stem + ".fbk.part"), shop.location()},
            {backups / (stem + "-2.fbk"), ghost},
            {backups / (stem + "-2.fbk.part"), ghost},
            {records / (stem + ".undo.txt"), ghost},
            {records / (stem + "-2.undo.txt"), shop.location()},
        };
        for (const auto& [link, to] : plants) {
            fs::create_symlink(to, link);
            links.push_back(link);
        }
    }
    const auto size = fs::file_size(shop.location());

    const auto run = convert({"--location", shop.location(), "--backup-to", backups.path().string(),
                              "--undo-record", records.path().string()});
    ASSERT_EQ(run.code, 0) << run.err;
    // is_symlink looks at the link itself and not at its target, so a link replaced by a regular
    // file is noticed.
    for (const auto& link : links)
        EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_FALSE(fs::exists(ghost));
    EXPECT_EQ(fs::file_size(shop.location()), size);
    // Two of the six links per second end in ".part", which is 366 of 1098. An equal count means
    // the converter left no unfinished backup of its own beside them.
    EXPECT_TRUE(filesEnding(backups.path(), ".part").size() == links.size() / 3) << "left aside";

    std::vector<fs::path> backupFiles, recordFiles;
    for (const auto& f : filesEnding(backups.path(), ".fbk"))
        if (!fs::is_symlink(f))
            backupFiles.push_back(f);
    for (const auto& f : filesEnding(records.path(), ".undo.txt"))
        if (!fs::is_symlink(f))
            recordFiles.push_back(f);
    ASSERT_EQ(backupFiles.size(), 1u);
    ASSERT_EQ(recordFiles.size(), 1u);
    // The plain stem and the one with "-2" are taken by links for the backup and the record alike,
    // so "-3" is the first free name for both.
    EXPECT_TRUE(backupFiles[0].filename().string().ends_with("-3.fbk")) << backupFiles[0];
    EXPECT_TRUE(recordFiles[0].filename().string().ends_with("-3.undo.txt")) << recordFiles[0];
    EXPECT_TRUE(contains(run.out, "Backup: " + backupFiles[0].string())) << run.out;
    EXPECT_TRUE(contains(run.out, "Undo record: " + recordFiles[0].string())) << run.out;

    // The backup is the database before; the record takes the conversion back.
    const fs::path restored = backups / "restored.fdb";
    data::restoreDatabase(backupFiles[0].u16string(), restored.u16string());
    EXPECT_EQ(testsupport::snapshotTables(restored.u16string()), before);
    ASSERT_NE(shop.snapshot(), before);
    const auto undo = convert({"--undo", recordFiles[0].string()});
    ASSERT_EQ(undo.code, 0) << undo.err;
    EXPECT_EQ(tablesOf(shop.snapshot(), kLayout), tablesOf(before, kLayout));
}

// The backup and the record are outputs of the call like the others: a name the change map
// already holds is passed over.
TEST(ConvertSafety, TheRecordNeverTakesTheNameOfAnotherOutputOfTheCall) {
    // The record's name holds the second it is written: a run whose second ticked over since the
    // change map was named shows nothing, and is tried again on a new shop.
    bool shown = false;
    // Each attempt needs a new shop, since the one before is already converted. The loop ends with
    // the first run whose record fell into the same second as the stem computed here.
    for (int attempt = 0; attempt < 6 && !shown; ++attempt) {
        PictureShop shop("beside");
        TempDir dir("vellicor-safety-beside");
        // The change map is opened first and published only at the end: its name is free
        // meanwhile.
        const std::string stem =
            convert::savedFileStem(shop.location(), std::chrono::system_clock::now());
        const std::string changes = (dir / (stem + ".undo.txt")).string();
        const auto run = convert({"--location", shop.location(), "--backup-done", "--undo-record",
                                  dir.path().string(), "--changes", changes, "--quiet"});
        ASSERT_EQ(run.code, 0) << run.err;
        // Holds on each attempt, whichever second the record was written in: the change map's file
        // must not contain the record.
        EXPECT_FALSE(readFile(changes).starts_with("Vellicor undo record"));
        // The "-2" file exists only if the record wanted the change map's name and passed it over.
        // As that name is still free on disk at that moment, looking at the folder is not enough:
        // the record has to know the other outputs of the call.
        shown = fs::exists(dir / (stem + "-2.undo.txt"));
        if (shown) {
            EXPECT_TRUE(
                readFile(dir / (stem + "-2.undo.txt")).starts_with("Vellicor undo record\t2\n"));
        }
    }
    EXPECT_TRUE(shown) << "every run's record was written in a later second";
}

} // namespace

#endif
