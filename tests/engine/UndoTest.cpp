/*
 * Converts a store, undoes the conversion from its record and compares table snapshots taken along
 * the way. fillStore() sets up the rows, convertWithRecord() converts and returns the record after
 * a trip through its text form, and undo() or refusal() applies it in a transaction of its own. An
 * undo has to restore the glyph and group tables exactly and leave later work in other tables
 * alone, or else refuse and change nothing. The last tests build records by hand, without a
 * database, and check the text form: escapes, kept values, check sum and base64.
 */
#include "testsupport/FirebirdDb.h"
#include "testsupport/ShopDb.h"
#include "testsupport/TableSnapshot.h"

#include "data/Transaction.h"
#include "engine/ConversionRun.h"
#include "engine/Undo.h"
#include "engine/UndoCapture.h"
#include "engine/UndoRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

using testsupport::ProductRow;
using testsupport::RecordingObserver;
using testsupport::Rows;
using testsupport::ShopDb;

namespace {

// A store whose glyph and group tables carry columns the suite added, of many types: pictures
// longer than one parameter takes, floating point, scaled numbers, dates, a flag, text without
// a character set. Keys repeated on several tills, so that the conversion removes rows.
void fillStore(ShopDb& db) {
    // These columns are added to the finished schema, so the record can only know them by asking
    // the database for the table's columns.
    db.exec("alter table TBL_PRODUCT_GLYPHS add PICTURE blob sub_type binary, add NOTE blob "
            "sub_type text, add SHADE double precision, add WEIGHT float, add PRICE "
            "numeric(18,4), add UPDATED_AT timestamp, add SHOWN_ON date, add OPENS time, add "
            "VISIBLE boolean, add RAW_LABEL varchar(12) character set none, add CODE char(4)");
    db.exec("alter table TBL_PRODUCT_GROUPS add NOTES varchar(100), add TAX numeric(9,3), add "
            "PICTURE blob sub_type binary");
    db.exec("alter table TBL_PRODUCTS add PRICE numeric(18,2)");
    db.exec("create table TBL_SALES (SALE_ID integer not null primary key, SID integer, "
            "QTY numeric(9,3), SOLD_AT timestamp)");
    db.department(1, "Drinks");
    db.group(1, "Drinks");
    db.group(2, "Snacks");
    // Group 3 starts out in a form the conversion leaves alone, which is why only two of the three
    // groups count as changed later.
    db.group(3, "Done", "P01000101");
    for (int sid = 1; sid <= 6; ++sid)
        db.product(ProductRow(sid, sid, sid == 4 ? "COLA" : "Item " + std::to_string(sid)));
    db.exec("update TBL_PRODUCTS set PRICE = SID * 1.25");
    // The tests below name these rows by GLYPH_ID, 1 to 9 in the order of insertion. Nine rows
    // share five buttons, so four go: "11" keeps row 2, on till 1, and loses rows 1 and 3; "14"
    // and "15" lose one each.
    db.glyph("11", 2, 1, 1);
    db.glyph("11", 1, 1, 1);
    db.glyph("11", 3, 1, 1);
    db.glyph("12", 1, 1, 2);
    db.glyph("13", 4, 2, 3);
    db.glyph("14", 1, 2, 4);
    db.glyph("14", 1, 2, 4); // shares the lowest till: still exactly one stays
    db.glyph("15", 5, 0, 5);
    db.glyph("15", 6, 0, 5);
    // Five parts of 8000 make a picture of 40000 bytes, and only the last part, filled with the
    // GLYPH_ID, differs from row to row, so a picture cut short or given to the wrong row shows.
    // The other values are ones that a careless trip through text would alter: fractions without
    // an exact binary form, parts of a second, a tab and a line feed, a zero byte, and a char(4)
    // value shorter than its column.
    db.exec("update TBL_PRODUCT_GLYPHS set BCOL = 255, FCOL = 0, "
            "PICTURE = cast(lpad('', 8000, 'a') as blob sub_type binary) || lpad('', 8000, 'b') "
            "|| lpad('', 8000, 'c') || lpad('', 8000, 'd') || lpad('', 8000, GLYPH_ID), "
            "NOTE = 'Größe ' || GLYPH_ID || ascii_char(9) || 'line' || ascii_char(10) || 'two', "
            "SHADE = 0.1 * GLYPH_ID, WEIGHT = 1.0 / 3, PRICE = 1234.5678, "
            "UPDATED_AT = timestamp '2024-06-01 12:34:56.7891', SHOWN_ON = date '1999-12-31', "
            "OPENS = time '07:30:00.5', VISIBLE = (mod(GLYPH_ID, 2) = 0), "
            "RAW_LABEL = x'C4E9FF00' || GLYPH_ID, CODE = 'ab'");
    // Row 5 survives the conversion, so nulls are also covered in a row that is not removed.
    db.exec("update TBL_PRODUCT_GLYPHS set PICTURE = null, NOTE = null where GLYPH_ID = 5");
    db.exec("update TBL_PRODUCT_GROUPS set PRODUCT_GROUP_NO = 7, BCOL = 1, FCOL = 2, NOTES = "
            "'Shown on every till', TAX = 20.125, PICTURE = x'00FF10'");
}

// The first field of a snapshot row is its table's name. The rows keep their order, so two results
// can be compared directly.
Rows tablesOf(const Rows& snapshot, const std::vector<std::string>& names) {
    Rows out;
    for (const auto& row : snapshot)
        if (std::find(names.begin(), names.end(), row.front()) != names.end())
            out.push_back(row);
    return out;
}

// The tables the conversion rewrites, in the order in which the record lists them: tables[0] holds
// the glyphs, tables[1] the groups.
const std::vector<std::string> kLayout = {"TBL_PRODUCT_GLYPHS", "TBL_PRODUCT_GROUPS"};

// Converts in one transaction, the record made on the way as the converter makes it; the
// record goes through its text form.
engine::UndoRecord convertWithRecord(ShopDb& db) {
    RecordingObserver observer;
    data::Transaction transaction(db.dm().conx);
    // The capture has to exist before convertAndReport runs, since it needs the rows as they were.
    // finish() is then called from the callback, on the transaction that did the conversion.
    engine::UndoCapture capture(transaction);
    std::optional<engine::UndoRecord> record;
    engine::convertAndReport(
        transaction, observer, engine::RunMode::Convert, [](const engine::DuplicateRow&) {},
        [&](data::Transaction& t) {
            record = capture.finish(t, "SHOP1", db.path(), "2026-12-19 18:00:00 UTC");
        });
    // Returning the parsed record rather than the captured one makes each undo work from what the
    // text form can carry. A value lost in writing or reading shows up here first, in the
    // comparison.
    const std::string text = engine::recordText(*record);
    const engine::UndoRecord back = engine::parseRecord(text);
    EXPECT_EQ(back, *record);
    return back;
}

engine::UndoOutcome undo(ShopDb& db, const engine::UndoRecord& record,
                         engine::UndoMode mode = engine::UndoMode::Apply,
                         std::vector<std::string>* lines = nullptr) {
    data::Transaction transaction(db.dm().conx);
    const auto outcome =
        engine::undoConversion(transaction, record, mode, [&](const std::string& line) {
            if (lines)
                lines->push_back(line);
        });
    // A refusal leaves by exception and skips this commit. A preview does reach it, so any write
    // made by a preview would become lasting and show in the snapshot that follows.
    transaction.commit();
    return outcome;
}

std::string refusal(ShopDb& db, const engine::UndoRecord& record) {
    try {
        undo(db, record);
    } catch (const engine::UndoRefused& e) {
        return e.what();
    }
    // This text contains none of the messages the tests search for, so an undo that wrongly
    // succeeds fails their checks. Exceptions of other kinds pass through and fail the test by
    // themselves.
    return "(no refusal)";
}

TEST(Undo, PutsTheLayoutBackExactlyAndKeepsEverythingElse) {
    ShopDb db;
    fillStore(db);
    const Rows before = db.snapshot();
    const Rows layoutBefore = tablesOf(before, kLayout);

    const engine::UndoRecord record = convertWithRecord(db);
    // Without this check the test would also pass if the conversion had changed nothing.
    ASSERT_NE(tablesOf(db.snapshot(), kLayout), layoutBefore);
    ASSERT_EQ(record.tables.size(), 2u);
    EXPECT_EQ(record.tables[0].removed.size(), 4u); // two of "11", one each of "14" and "15"
    EXPECT_FALSE(record.tables[0].changed.empty());
    EXPECT_EQ(record.tables[1].changed.size(), 2u); // the groups renumbered; "Done" left

    // The shop goes on: sales, a price, a product added, a button's caption untouched.
    db.exec("insert into TBL_SALES values (1, 2, 1.5, timestamp '2026-12-20 08:00:00')");
    db.exec("insert into TBL_SALES values (2, 4, 3, timestamp '2026-12-20 08:05:00')");
    db.exec("update TBL_PRODUCTS set PRICE = 9.99 where SID = 2");
    db.product(ProductRow(7, 7, "New"));
    // Taken after the shop's own changes and before the undo: the new price and product 7 must
    // survive, so the state before the conversion would be the wrong thing to compare with.
    const Rows others =
        tablesOf(db.snapshot(), {"TBL_PRODUCTS", "TBL_BARCODES", "TBL_DEPARTMENTS"});
    const Rows sales = db.rows("select * from TBL_SALES order by SALE_ID");

    const auto outcome = undo(db, record);
    EXPECT_EQ(outcome.rowsPutBack, 4);
    const Rows after = db.snapshot();
    EXPECT_EQ(tablesOf(after, kLayout), layoutBefore);
    EXPECT_EQ(tablesOf(after, {"TBL_PRODUCTS", "TBL_BARCODES", "TBL_DEPARTMENTS"}), others);
    EXPECT_EQ(db.rows("select * from TBL_SALES order by SALE_ID"), sales);
    // The pictures byte for byte, beyond what one parameter holds.
    EXPECT_EQ(db.rows("select GLYPH_ID, octet_length(PICTURE), hash(PICTURE), hash(RAW_LABEL) "
                      "from TBL_PRODUCT_GLYPHS order by GLYPH_ID"),
              [&] {
                  // A second store filled in the same way supplies the expected lengths and
                  // hashes, because fillStore() gives the same values to the same GLYPH_IDs each
                  // time. The hashes are computed by the server, so no picture has to be fetched
                  // for this.
                  ShopDb fresh;
                  fillStore(fresh);
                  return fresh.rows("select GLYPH_ID, octet_length(PICTURE), hash(PICTURE), "
                                    "hash(RAW_LABEL) from TBL_PRODUCT_GLYPHS order by GLYPH_ID");
              }());

    // Once undone, the same record is refused, and nothing changes.
    EXPECT_NE(refusal(db, record).find("undone already"), std::string::npos);
    EXPECT_EQ(db.snapshot(), after);
}

TEST(Undo, RowsChangedSinceTheConversionAreNamedAndNothingChanges) {
    struct Case {
        const char* what;
        std::string sql;
        std::string named; // in the refusal
    };
    // Together the cases cover a surviving row that was edited, one that was deleted, and a
    // removed row whose key is in use again. Key 3 is free for the insert only because the
    // conversion removed that row. The renamed group shows that whole rows are checked:
    // DESCRIPTION is not among the columns the undo writes back to a group, and the undo is
    // refused nonetheless.
    const Case cases[] = {
        {"a product re-keyed by hand",
         "update TBL_PRODUCT_GLYPHS set BUTTON = '999' where "
         "GLYPH_ID = 4",
         "TBL_PRODUCT_GLYPHS row GLYPH_ID=4 was changed after the conversion"},
        {"a button moved", "update TBL_PRODUCT_GLYPHS set PRODUCT_GROUP = 2 where GLYPH_ID = 2",
         "TBL_PRODUCT_GLYPHS row GLYPH_ID=2 was changed"},
        {"a picture replaced", "update TBL_PRODUCT_GLYPHS set PICTURE = x'01' where GLYPH_ID = 4",
         "GLYPH_ID=4 was changed"},
        {"a group renamed",
         "update TBL_PRODUCT_GROUPS set DESCRIPTION = 'Cold' where "
         "PRODUCT_GROUP = 1",
         "TBL_PRODUCT_GROUPS row PRODUCT_GROUP=1 was changed"},
        {"a converted row deleted", "delete from TBL_PRODUCT_GLYPHS where GLYPH_ID = 5",
         "GLYPH_ID=5 is gone"},
        {"a removed row's key taken again",
         "insert into TBL_PRODUCT_GLYPHS (GLYPH_ID, BUTTON) values (3, 'x')",
         "GLYPH_ID=3 was removed, but a row with its key exists now"},
    };
    for (const auto& c : cases) {
        // Each case needs a store of its own, since the edit of the case before would otherwise be
        // found first.
        ShopDb db;
        fillStore(db);
        const engine::UndoRecord record = convertWithRecord(db);
        db.exec(c.sql);
        // Taken after the edit by hand, so the refused undo must leave that edit standing as well.
        const Rows changed = db.snapshot();
        const std::string message = refusal(db, record);
        EXPECT_NE(message.find(c.named), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("nothing was changed"), std::string::npos) << c.what;
        EXPECT_EQ(db.snapshot(), changed) << c.what;
    }
}

TEST(Undo, PreviewTellsEveryRowAndChangesNothing) {
    ShopDb db;
    fillStore(db);
    const engine::UndoRecord record = convertWithRecord(db);
    const Rows converted = db.snapshot();
    std::vector<std::string> lines;
    const auto outcome = undo(db, record, engine::UndoMode::Preview, &lines);
    EXPECT_EQ(db.snapshot(), converted);
    // One line for each row and no heading or total, so the number of lines equals the two counts
    // of the outcome added up.
    EXPECT_EQ(lines.size(),
              static_cast<std::size_t>(outcome.rowsChangedBack + outcome.rowsPutBack));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  TBL_PRODUCT_GLYPHS row GLYPH_ID=3: inserted again (removed as a "
                        "repeated item key)"),
              lines.end());
    // The line lists the old values that would be written, here the 7, 1 and 2 set by fillStore(),
    // and only for columns that the conversion changed.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  TBL_PRODUCT_GROUPS row PRODUCT_GROUP=1: PRODUCT_GROUP_NO 7, BCOL 1, "
                        "FCOL 2"),
              lines.end());
}

TEST(Undo, ARecordOfAnotherDatabaseIsRefused) {
    // Both stores hold the same rows and both get converted, so no difference in the rows can
    // cause the refusal; it has to come from the identity of the database.
    ShopDb one, other;
    fillStore(one);
    fillStore(other);
    const engine::UndoRecord record = convertWithRecord(one);
    convertWithRecord(other); // the same layout, converted the same way
    const Rows converted = other.snapshot();
    const std::string message = refusal(other, record);
    EXPECT_NE(message.find("another database"), std::string::npos) << message;
    EXPECT_EQ(other.snapshot(), converted);
}

// An older store keeps its texts in character set NONE: the record keeps them as their bytes,
// and the undo writes those bytes back, also those the ANSI code page leaves unassigned.
TEST(Undo, TextWithoutACharacterSetComesBackAsItsBytes) {
    testsupport::FirebirdDb db("undo-none", testsupport::FirebirdDb::Schema::Pos, "NONE");
    db.exec("alter table TBL_PRODUCT_GLYPHS add RAW varchar(8)");
    // In Windows-1252 the byte 0x8D here and the 0x81 further down stand for no character, so a
    // detour through that code page could not be relied on to return them.
    db.exec("insert into TBL_PRODUCT_GROUPS values (1, x'4BE9808D', 'G', 7, 1, 2)");
    db.exec("insert into TBL_PRODUCTS (SID, SKU, POS_DESC, DESCRIPTION, IS_ACTIVE, "
            "RESALE_ITEM, DEPT_ID) values (1, 1, x'C4E981', 'x', 'Y', 'Y', 1)");
    // Three tills share button "11", so two rows are removed and have to be inserted again. The
    // till becomes part of the last byte, for example x'81FF20' for till 2, which gives each row
    // bytes of its own.
    for (const char* till : {"2", "1", "3"})
        db.exec(std::string("insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID, "
                            "RAW) values ('11', ") +
                till + ", 1, 1, x'81FF" + till + "0')");
    // Length and hash are computed in the database, so the comparison does not depend on how the
    // client turns these bytes into text.
    const char* const raw = "select GLYPH_ID, hash(BUTTON), octet_length(RAW), hash(RAW) from "
                            "TBL_PRODUCT_GLYPHS order by 1";
    const Rows before = testsupport::snapshotTables(db.connection());
    const Rows bytesBefore = db.rows(raw);

    // The record is declared outside the block because it must outlive the transaction and the
    // capture, which both end before the tables are read again.
    std::optional<engine::UndoRecord> record;
    {
        RecordingObserver observer;
        data::Transaction transaction(db.connection());
        engine::UndoCapture capture(transaction);
        engine::convertAndReport(
            transaction, observer, engine::RunMode::Convert, [](const engine::DuplicateRow&) {},
            [&](data::Transaction& t) { record = capture.finish(t, "OLD", "old.fdb", "now"); });
    }
    // Guards the dereferences that follow: the record stays empty if the callback never ran.
    ASSERT_TRUE(record);
    EXPECT_EQ(engine::parseRecord(engine::recordText(*record)), *record);
    EXPECT_EQ(record->tables[0].removed.size(), 2u);
    ASSERT_NE(testsupport::snapshotTables(db.connection()), before);
    {
        data::Transaction transaction(db.connection());
        engine::undoConversion(transaction, *record, engine::UndoMode::Apply);
        transaction.commit();
    }
    EXPECT_EQ(testsupport::snapshotTables(db.connection()), before);
    EXPECT_EQ(db.rows(raw), bytesBefore);
}

TEST(Undo, ATableWithoutPrimaryKeyCannotBeRecorded) {
    ShopDb db;
    db.exec("alter table TBL_PRODUCT_GROUPS drop constraint PK_PRODUCT_GROUPS");
    data::Transaction transaction(db.dm().conx);
    try {
        // The constructor itself throws, so a table whose rows cannot be named by a key stops the
        // work before any conversion starts.
        engine::UndoCapture capture(transaction);
        FAIL() << "recorded";
    } catch (const engine::UndoRecordError& e) {
        EXPECT_NE(std::string(e.what()).find("TBL_PRODUCT_GROUPS has no primary key"),
                  std::string::npos);
    }
}

// A record of one glyph table (its key, a text and a picture column) with no rows yet, for the
// tests of the record's text.
engine::UndoRecord glyphTableRecord(const std::string& database, const std::string& location) {
    engine::UndoRecord record;
    record.database = database;
    record.location = location;
    record.created = "2026-01-02 03:04:05.0000";
    record.written = "2026-12-19 18:00:00 UTC";
    // Callers add rows through a reference to this table. Each removed row needs three values in
    // the order of the columns, while a changed row names its columns itself.
    engine::RecordedTable& table = record.tables.emplace_back();
    table.name = "TBL_PRODUCT_GLYPHS";
    table.key = {"GLYPH_ID"};
    table.columns = {{"GLYPH_ID", engine::ColumnKind::Value},
                     {"NOTE", engine::ColumnKind::TextBlob},
                     {"PICTURE", engine::ColumnKind::BytesBlob}};
    return record;
}

TEST(UndoRecordText, ValuesOfEveryKindComeBackAndDamageIsFound) {
    engine::UndoRecord record =
        glyphTableRecord("Ost Mühle\tEast", "localhost/3051:C:\\Orvo\\east.fdb");
    engine::RecordedTable& table = record.tables.front();
    // The explicit lengths keep the zero bytes, at which a plain literal would end. The texts
    // beside them hold a backslash, a tab and a line break, which must be escaped because tabs
    // part the fields and line feeds end the lines.
    for (const std::string& bytes : {std::string(), std::string("\0", 1), std::string("ab"),
                                     std::string("\xff\xfe\x00\x01", 4)})
        table.removed.push_back(
            {{engine::RecordedValue::text("12"), engine::RecordedValue::text("a\\b\tc\r\nd"),
              engine::RecordedValue::bytes(bytes)}});
    // An empty text and a null have to stay apart: a null is written as "~", a text with a leading
    // "t".
    table.removed.push_back({{engine::RecordedValue::text(""), {}, {}}});
    table.changed.push_back({{engine::RecordedValue::text("7")},
                             0xfedcba9876543210ull,
                             {{"BUTTON", engine::RecordedValue::text("1010")}, {"BCOL", {}}}});
    const std::string text = engine::recordText(record);
    EXPECT_EQ(engine::parseRecord(text), record);

    // A person can read it.
    EXPECT_NE(text.find("\nchanged\tt7\tfedcba9876543210\tBUTTON\tt1010\tBCOL\t~\n"),
              std::string::npos);

    const auto fails = [](const std::string& damaged) {
        try {
            engine::parseRecord(damaged);
        } catch (const engine::UndoRecordError& e) {
            return std::string(e.what());
        }
        return std::string("(read)");
    };
    std::string flipped = text;
    // Turns t1010 into t2010. The line stays well formed and the number of lines stays the same,
    // so the check sum alone can tell.
    flipped[text.find("t1010") + 1] = '2';
    EXPECT_NE(fails(flipped).find("check sum"), std::string::npos);
    EXPECT_NE(fails(text.substr(0, text.size() / 2)).find("cut short"), std::string::npos);
    // Cut right before the closing line, so every row is still whole and only the missing end
    // gives the loss away.
    EXPECT_NE(fails(text.substr(0, text.rfind("end\t"))).find("cut short"), std::string::npos);
    EXPECT_NE(fails("").find("cut short"), std::string::npos);
}

// A picture on every till's button is kept once: a "value" line before the first row that has
// it, "=N" in the rows; short values stay in their rows. Records written before, without such
// lines, are read as ever; a row that names a value not kept before is damage.
TEST(UndoRecordText, RepeatedLongValuesAreKeptOnceAndOldRecordsStillRead) {
    engine::UndoRecord record = glyphTableRecord("SHOP1", "/srv/shop1.fdb");
    engine::RecordedTable& table = record.tables.front();
    const std::string pictures[] = {std::string(4096, '\x01'), std::string(4096, '\x02'),
                                    std::string(63, '\x03')};
    const std::string note(200, 'n');
    // till % 3 gives each picture to ten rows. The one of 63 bytes repeats as often as the others,
    // so its length is the reason it stays in its rows.
    for (int till = 1; till <= 30; ++till)
        table.removed.push_back(
            {{engine::RecordedValue::text(std::to_string(till)), engine::RecordedValue::text(note),
              engine::RecordedValue::bytes(pictures[till % 3])}});
    table.changed.push_back({{engine::RecordedValue::text("7")},
                             1,
                             {{"PICTURE", engine::RecordedValue::bytes(pictures[1])}}});
    const std::string text = engine::recordText(record);
    EXPECT_EQ(engine::parseRecord(text), record);
    EXPECT_TRUE(text.starts_with("Vellicor undo record\t2\n"));
    std::size_t kept = 0;
    // Stepping on by one keeps the search from finding the same line again.
    for (std::size_t at = 0; (at = text.find("\nvalue\t", at)) != std::string::npos; ++at)
        ++kept;
    EXPECT_EQ(kept, 3u); // the note and two pictures; the short one stays in its rows
    // Changed rows come first: the picture is kept before the first one that has it.
    EXPECT_NE(text.find("\nvalue\t1\tb" + engine::base64(pictures[1]) +
                        "\nchanged\tt7\t0000000000000001\tPICTURE\t=1\n"),
              std::string::npos);
    // The changed row has already taken number 1 for its picture, so the note, first met in the
    // row of till 1, becomes number 2, and that row refers to both.
    EXPECT_NE(text.find("\nvalue\t2\tt" + note + "\nremoved\tt1\t=2\t=1\n"), std::string::npos);
    // The limit comes to 10922 + 6000 = 16922 characters. Written out in every row, the two long
    // pictures alone would take 5464 characters in each of 20 rows.
    EXPECT_LT(text.size(), 2 * 4096 * 4 / 3 + 30 * 200);

    // Written before: every value in its row, version 1.
    std::string old = "Vellicor undo record\t1\ndatabase\tSHOP1\nlocation\t/srv/shop1.fdb\n"
                      "created\t2026-01-02 03:04:05.0000\nwritten\t2026-12-19 18:00:00 UTC\n"
                      "table\tT\nkey\tID\ncolumns\tID\tPIC\nkinds\tvalue\tbytes-blob\n"
                      "removed\tt1\tb" +
                      engine::base64(pictures[0]) + "\nremoved\tt2\tb" +
                      engine::base64(pictures[0]) + "\n";
    // Closes a body with its line count, the end line not included, and its CRC as eight hex
    // digits; for the old record above that is 11 lines. With a valid end, the altered records
    // below get past those checks and fail for the reason under test.
    const auto closed = [](const std::string& body) {
        const auto lines = std::count(body.begin(), body.end(), '\n');
        char sum[9];
        std::snprintf(sum, sizeof sum, "%08x", engine::crc32(body));
        return body + "end\t" + std::to_string(lines) + "\t" + sum + "\n";
    };
    const engine::UndoRecord read = engine::parseRecord(closed(old));
    ASSERT_EQ(read.tables.size(), 1u);
    ASSERT_EQ(read.tables[0].removed.size(), 2u);
    EXPECT_EQ(read.tables[0].removed[1].values[1], engine::RecordedValue::bytes(pictures[0]));

    const auto fails = [](const std::string& damaged) {
        try {
            engine::parseRecord(damaged);
        } catch (const engine::UndoRecordError& e) {
            return std::string(e.what());
        }
        return std::string("(read)");
    };
    // A kept value only in version 2, only once defined, in its order.
    EXPECT_NE(fails(closed(old + "value\t1\tt" + note + "\n")).find("unknown line"),
              std::string::npos);
    std::string two = old;
    // The first match is the end of the heading line, so only the version changes and the rows
    // stay as they were.
    two.replace(two.find("\t1\n"), 3, "\t2\n");
    EXPECT_NE(fails(closed(two + "removed\tt3\t=1\n")).find("no kept value 1"), std::string::npos);
    // Numbering starts at 1, so a first kept value with the number 2 is refused even though no row
    // refers to it.
    EXPECT_NE(fails(closed(two + "value\t2\tt" + note + "\n")).find("out of its order"),
              std::string::npos);
    // The counterpart that must be read: value 1 is defined before its use, and the older rows
    // with their pictures written in full are still accepted under version 2.
    EXPECT_EQ(
        fails(closed(two + "value\t1\tb" + engine::base64(pictures[1]) + "\nremoved\tt3\t=1\n")),
        "(read)");
}

TEST(UndoRecordText, Base64AndCrc) {
    // The lengths run through all three remainders of a division by three, which decide between no
    // "=", one and two. The last case gives "/", a zero byte and one "=": bits 111111 110000 0000
    // are read as 63, 48 and 0, or "/wA".
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {std::string("\xff\x00", 2), "/wA="}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(engine::base64(bytes), text);
        EXPECT_EQ(engine::fromBase64(text), bytes);
    }
    // In turn: a length that is no multiple of four, a single digit that cannot fill a byte, a
    // digit after the padding, a character outside the alphabet, and padding at the front.
    for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "=Zg="})
        EXPECT_THROW(engine::fromBase64(bad), engine::UndoRecordError) << bad;
    // The published check value of the common CRC-32 for these nine digits, which pins the
    // polynomial, the bit order and the final inversion at once.
    EXPECT_EQ(engine::crc32("123456789"), 0xCBF43926u);
}

} // namespace
