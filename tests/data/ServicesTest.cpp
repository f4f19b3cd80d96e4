/*
 * Checks how a location is split into a services manager and a database path, then runs real
 * backups and restores, embedded and through a server. The round trips share one order: snapshot
 * the tables, disconnect, back up into a temporary folder, restore under a new name and compare
 * snapshots. The snapshot comes before the disconnect because it reads through the open
 * connection.
 */
#include "data/Services.h"
#include "data/ConnectionSettings.h"
#include "data/DatabaseError.h"
#include "support/FirebirdServer.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/TableSnapshot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testsupport::FirebirdDb;

TEST(Services, LocationsSplitIntoManagerAndDatabase) {
    struct Case {
        std::u16string location;
        std::string manager;
        std::string database;
        bool embedded;
    };
    // A colon after a drive letter names no host: "C:\Orvo\shop.fdb" stays whole and embedded,
    // while "shop-pc/3051:C:\Orvo\shop.fdb" is split at its first colon and keeps the drive in the
    // database path.
    const Case cases[] = {
        {u"/srv/orvo/shop.fdb", "service_mgr", "/srv/orvo/shop.fdb", true},
        {u"C:\\Orvo\\shop.fdb", "service_mgr", "C:\\Orvo\\shop.fdb", true},
        {u"localhost:/srv/shop.fdb", "localhost:service_mgr", "/srv/shop.fdb", false},
        {u"shop-pc/3051:C:\\Orvo\\shop.fdb", "shop-pc/3051:service_mgr", "C:\\Orvo\\shop.fdb",
         false},
    };
    for (const auto& c : cases) {
        const auto where = data::serviceLocation(c.location);
        EXPECT_EQ(where.manager, c.manager);
        EXPECT_EQ(where.database, c.database);
        EXPECT_EQ(where.embedded, c.embedded);
    }
    // The URL form is refused rather than split.
    EXPECT_THROW(data::serviceLocation(u"inet://host/shop.fdb"), data::EDatabaseError);
}

// A backup by the engine restores into a new database that holds every row as it was: BLOBs,
// scaled numbers, floating point, dates and text without a character set included.
TEST(Services, BackupRestoresToTheSameTables) {
    FirebirdDb db("services");
    db.exec("alter table TBL_PRODUCT_GLYPHS add PICTURE blob sub_type binary, add SHADE double "
            "precision, add UPDATED_AT timestamp, add LABEL_RAW varchar(10) character set none");
    db.exec("insert into TBL_PRODUCT_GROUPS values (1, 'Drinks', 'G', 7, 1, 2)");
    // The values are ones a careless copy would change. The picture is 5 x 8000 = 40000 bytes,
    // more than a varchar can hold, so the first piece is cast to a BLOB before the others are
    // joined to it. 0.1 has no exact binary form, the timestamp uses all four fraction digits, and
    // the label's bytes are not valid UTF-8.
    db.exec("insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID, BCOL, FCOL, "
            "PICTURE, SHADE, UPDATED_AT, LABEL_RAW) values ('11', 1, 1, 1, 5, 6, "
            "cast(lpad('', 8000, 'x') as blob sub_type binary) || lpad('', 8000, 'y') || "
            "lpad('', 8000, 'z') || lpad('', 8000, 'w') || lpad('', 8000, 'v'), 0.1, "
            "timestamp '2024-06-01 12:00:00.1234', x'C4E9FF')");
    const auto before = testsupport::snapshotTables(db.connection());
    db.disconnect();

    testsupport::TempDir dir;
    const auto backup = (dir / "shop.fbk").u16string();
    // Counts the calls of the progress callback; just one is required, as the number of lines is
    // up to the engine.
    int lines = 0;
    data::backupDatabase(db.location(), backup, [&](const std::string&) { ++lines; });
    EXPECT_GT(lines, 0);
    ASSERT_TRUE(std::filesystem::exists(dir / "shop.fbk"));

    const auto restored = (dir / "restored.fdb").u16string();
    data::restoreDatabase(backup, restored);
    EXPECT_EQ(testsupport::snapshotTables(restored), before);
    // Never over an existing database.
    EXPECT_THROW(data::restoreDatabase(backup, restored), data::EDatabaseError);
}

TEST(Services, BackupIntoAMissingFolderFailsWithTheServiceMessage) {
    FirebirdDb db("services-missing");
    db.disconnect();
    testsupport::TempDir dir;
    // The folder is never created, so the service has nowhere to write the backup.
    const auto backup = (dir / "no-such-folder" / "shop.fbk").u16string();
    try {
        data::backupDatabase(db.location(), backup);
        FAIL() << "the backup did not fail";
    } catch (const data::EDatabaseError& e) {
        // Looks for the folder name alone, so the test does not depend on the rest of the wording.
        EXPECT_NE(std::string(e.what()).find("no-such-folder"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

#ifndef _WIN32
// Through a server its own services manager makes the file, where the server runs.
TEST(Services, AServerBacksUpAndRestoresThroughItsOwnServicesManager) {
    std::string why;
    // The skip leaves the test at once, so the server is constructed only where it can run.
    if (!testsupport::FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    testsupport::FirebirdServer server;
    FirebirdDb db("services-server");
    db.exec("insert into TBL_PRODUCT_GROUPS values (1, 'Drinks', 'G', 7, 1, 2)");
    const auto before = testsupport::snapshotTables(db.connection());
    db.disconnect(); // the server opens the file exclusively

    testsupport::TempDir dir;
    // A plain path without the server's prefix, unlike the two database locations.
    const auto backup = (dir / "served.fbk").u16string();
    data::backupDatabase(server.location(db.path()), backup);
    EXPECT_TRUE(std::filesystem::exists(dir / "served.fbk"));
    const auto restored = server.location(dir / "restored.fdb");
    data::restoreDatabase(backup, restored);
    // The restored database is read through the server too, so this connection needs the user name
    // and password.
    data::Connection conx;
    conx.setParam(u"Database", restored);
    conx.setParam(u"User_Name", data::connectionUserName());
    conx.setParam(u"Password", data::connectionPassword());
    EXPECT_EQ(testsupport::snapshotTables(conx), before);
    conx.close();
}
#endif

} // namespace
