// The converter's outputs and start-up as a technician's shell gives them: files that exist from
// an earlier night, names that are no files (a FIFO, a device, a link, the settings), server
// locations of this machine, closed standard streams, a temporary folder that is missing or full.
// The real program runs in a process of its own on real databases.

#ifndef _WIN32

#include "ShopGen.h"
#include "data/Connection.h"
#include "platform/TextConv.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TableSnapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::readFile;
using testsupport::RegistrySandbox;
using testsupport::Rows;
using testsupport::TempDir;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

testsupport::ProgramRun convert(const std::vector<std::string>& args,
                                const testsupport::ProgramOptions& options = {}) {
    return testsupport::runProgram(VELLICOR_CONVERT_EXE, args, options);
}

// The sample shop in a database file of its own.
class Shop {
public:
    explicit Shop(const std::string& name) : fDir("vellicor-outputs-db") {
        testsupport::prepareEmbeddedEngine();
        fPath = fDir / (name + ".fdb");
        data::Connection conx;
        shopgen::createShopDatabase(conx, platform::fromUtf8(fPath.string()));
        shopgen::fillSample(conx);
        shopgen::finishShopDatabase(conx);
    }
    std::string location() const { return fPath.string(); }
    Rows snapshot() const { return testsupport::snapshotTables(platform::fromUtf8(location())); }

private:
    TempDir fDir;
    fs::path fPath;
};

std::vector<std::string> run(const Shop& shop, std::vector<std::string> more) {
    std::vector<std::string> args = {"--location", shop.location(), "--backup-done", "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Hidden files a run makes beside its outputs (and removes when it ends).
std::vector<std::string> sideFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("."))
            names.push_back(entry.path().filename().string());
    return names;
}

// A re-run after a partial failure must not wipe the first night's record: an output file that
// holds something is refused before anything changes, unless --overwrite is given; an empty one
// (made by mktemp, say) is written; the report file is written when asked for, also empty.
TEST(ConvertOutputs, AnEarlierRunsRecordIsKeptUnlessOverwriteIsGiven) {
    Shop first("first"), second("second");
    RegistrySandbox sandbox;
    TempDir dir("vellicor-outputs-rerun");
    const std::string changes = (dir / "changes.csv").string();
    const std::string report = (dir / "report.txt").string();

    const auto night = convert(run(first, {"--changes", changes, "--report", report}));
    ASSERT_EQ(night.code, 0) << night.err;
    const std::string record = readFile(changes);
    EXPECT_TRUE(contains(record, "product re-keyed")) << record;
    EXPECT_TRUE(fs::exists(report));
    EXPECT_TRUE(sideFiles(dir.path()).empty());

    const Rows untouched = second.snapshot();
    const auto again = convert(run(second, {"--changes", changes}));
    EXPECT_EQ(again.code, 2) << again.err;
    EXPECT_TRUE(contains(again.err, "the change map file " + changes +
                                        " exists and may hold an earlier run's record: name a "
                                        "new file, or give --overwrite to replace it"))
        << again.err;
    EXPECT_EQ(readFile(changes), record);
    EXPECT_EQ(second.snapshot(), untouched);

    const auto replaced = convert(run(second, {"--changes", changes, "--overwrite"}));
    EXPECT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_TRUE(contains(readFile(changes), second.location()));
    EXPECT_FALSE(contains(readFile(changes), first.location()));

    // Empty files are no record; a report asked for is written even when nothing produced it.
    const std::string empty = (dir / "empty.csv").string();
    const std::string emptyReport = (dir / "empty-report.txt").string();
    std::ofstream(empty).close();
    { std::ofstream(emptyReport) << ""; }
    const auto left = convert(run(first, {"--changes", empty, "--report", emptyReport}));
    EXPECT_EQ(left.code, 0) << left.err; // converted before: left alone
    EXPECT_EQ(readFile(empty), "Database,Run,Change,Old key,New key,Group,Till,Product,"
                               "Description,SKU,Barcode\r\n");
    const std::string fresh = (dir / "fresh-report.txt").string();
    const auto none = convert(run(first, {"--report", fresh}));
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(sideFiles(dir.path()).empty());
}

// Names that are no place for an output are refused before anything changes, at once: a FIFO
// (which would block the open), a device, a link (its target is never written), a folder, and
// the settings files themselves.
TEST(ConvertOutputs, AFifoADeviceALinkAFolderOrASettingsFileIsRefused) {
    Shop shop("refused");
    RegistrySandbox sandbox;
    sandbox.writeDatabaseList("SHOP", {{"SHOP", shop.location(), shop.location()}});
    TempDir dir("vellicor-outputs-refused");
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path victim = dir / "victim.txt";
    { std::ofstream(victim) << "precious"; }
    fs::create_symlink(victim, dir / "link.txt");
    const std::string hive = sandbox.hive(platform::RootKey::LocalMachine).string();
    const std::string hiveBefore = readFile(hive);
    const Rows before = shop.snapshot();

    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--report", fifo.string()}, "is not a regular file (a FIFO, a device or a socket)"},
        {{"--changes", fifo.string()}, "is not a regular file"},
        {{"--changes", "/dev/null"}, "the change map file /dev/null is not a regular file"},
        {{"--report", (dir / "link.txt").string()}, "is a symbolic link"},
        {{"--report", dir.path().string()}, "is a folder"},
        {{"--report", hive}, "is the settings file " + hive},
        {{"--changes", hive, "--overwrite"}, "is the settings file"},
        {{"--report", (dir / "missing" / "r.txt").string()}, "No such file or directory"},
    };
    for (const auto& [outputs, message] : cases) {
        SCOPED_TRACE(outputs.front() + " " + outputs[1]);
        const auto start = std::chrono::steady_clock::now();
        const auto result = convert(run(shop, outputs));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
        EXPECT_EQ(result.code, 2) << result.err;
        EXPECT_TRUE(contains(result.err, message)) << result.err;
    }
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_EQ(readFile(hive), hiveBefore);
    EXPECT_EQ(shop.snapshot(), before);
}

// A server location whose host is this machine names a file of this machine: an output may not
// be it, however the host is written; where the file cannot be told apart (an alias, a folder
// closed to this user), every output is refused with the reason. Nothing needs the server to
// answer: the refusal comes before any connection.
TEST(ConvertOutputs, AnOutputThatIsTheFileOfAServerOnThisMachineIsRefused) {
    Shop shop("served");
    RegistrySandbox sandbox;
    const std::string file = shop.location();
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const Rows before = shop.snapshot();
    TempDir dir("vellicor-outputs-server");
    const std::string elsewhere = (dir / "report.txt").string();

    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"localhost/3050:" + file, file, "is the database localhost/3050:" + file},
        {"127.0.0.1:" + file, file, "is the database"},
        {"inet://[::1]:3050/" + file, file, "is the database"},
        {std::string(host) + ":" + file, file, "is the database"},
        {"LOCALHOST/3051:" + file, elsewhere, ""},
        {"localhost:shop_alias", elsewhere,
         "cannot be told apart from the database localhost:shop_alias, whose server runs on this "
         "machine: the server opens it by a name of its own (an alias)"},
    };
    for (const auto& [location, report, message] : cases) {
        SCOPED_TRACE(location + " --report " + report);
        const auto result = convert({"--location", location, "--backup-done", "--quiet", "--report",
                                     report, "--overwrite"});
        if (message.empty()) {
            // Another file beside the database's is no database: the run goes on to connect.
            EXPECT_FALSE(contains(result.err, "is the database")) << result.err;
            EXPECT_FALSE(contains(result.err, "cannot be told apart")) << result.err;
            continue;
        }
        EXPECT_EQ(result.code, 2) << result.err;
        EXPECT_TRUE(contains(result.err, message)) << result.err;
    }
    EXPECT_EQ(shop.snapshot(), before);

    if (!testsupport::canActAsOrdinaryUser())
        GTEST_SKIP() << "the closed folder needs another user";
    // The server's folder is closed to the converter's user: its file cannot be examined.
    TempDir closed("vellicor-outputs-closed");
    fs::permissions(closed.path(), fs::perms::owner_all);
    TempDir open("vellicor-outputs-open");
    testsupport::giveToOrdinaryUser(open.path());
    testsupport::ProgramOptions asUser;
    asUser.user = testsupport::ordinaryUser();
    const auto hidden = convert({"--location", "localhost:" + (closed / "shop.fdb").string(),
                                 "--backup-done", "--quiet", "--report", (open / "r.txt").string()},
                                asUser);
    EXPECT_EQ(hidden.code, 2) << hidden.err;
    EXPECT_TRUE(contains(hidden.err, "cannot be told apart from the database")) << hidden.err;
    EXPECT_TRUE(contains(hidden.err, "cannot be examined by this user (Permission denied)"))
        << hidden.err;
}

// A program started with standard output, error or input closed opens them on the null device
// first: the embedded engine's lock files never take descriptor 1 or 2, so they receive none of
// the summary, and the run ends as any other.
TEST(ConvertOutputs, ClosedStandardStreamsLeaveTheEnginesFilesAlone) {
    const std::vector<std::string> closings = {">&-", "2>&-", "<&-", ">&- 2>&- <&-"};
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing);
        Shop shop("closed");
        const Rows before = shop.snapshot();
        RegistrySandbox sandbox;
        TempDir locks("vellicor-outputs-locks");
        TempDir dir("vellicor-outputs-closed-streams");
        const std::string report = (dir / "report.txt").string();
        const auto result = testsupport::runProgram(
            "/bin/sh",
            {"-c", "exec \"$0\" \"$@\" " + closing, VELLICOR_CONVERT_EXE, "--location",
             shop.location(), "--backup-done", "--report", report},
            {.environment = {"FIREBIRD_LOCK=" + locks.path().string()}});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_TRUE(contains(readFile(report), "COCA COLA")) << readFile(report);
        for (const auto& entry : fs::recursive_directory_iterator(locks.path())) {
            if (!entry.is_regular_file())
                continue;
            const std::string bytes = readFile(entry.path());
            EXPECT_FALSE(contains(bytes, "Converted") || contains(bytes, "COCA COLA"))
                << entry.path();
        }
        EXPECT_NE(shop.snapshot(), before);
    }
}

// The temporary folder is checked, and the run's files made in it, before anything changes: a
// missing one fails the database with a message that names it, nothing converted. An empty
// TMPDIR is no folder: the system's own is used, never the current folder.
TEST(ConvertOutputs, AMissingTemporaryFolderFailsBeforeAnythingChanges) {
    Shop shop("temp");
    RegistrySandbox sandbox;
    TempDir dir("vellicor-outputs-temp");
    const Rows before = shop.snapshot();
    const auto missing = convert(run(shop, {"--changes", (dir / "c.csv").string()}),
                                 {.environment = {"TMPDIR=" + (dir / "gone").string()}});
    EXPECT_EQ(missing.code, 1) << missing.err;
    EXPECT_TRUE(contains(missing.err, "the temporary folder " + (dir / "gone").string() +
                                          " (set by TMPDIR) cannot be used: No such file or "
                                          "directory; nothing was changed"))
        << missing.err;
    EXPECT_EQ(shop.snapshot(), before);
    // A failed database has no lines in the change map.
    EXPECT_FALSE(contains(readFile(dir / "c.csv"), "product")) << readFile(dir / "c.csv");
    TempDir work("vellicor-outputs-work");
    const auto empty =
        convert(run(shop, {}), {.environment = {"TMPDIR="}, .workingFolder = work.path()});
    EXPECT_EQ(empty.code, 0) << empty.err;
    EXPECT_TRUE(fs::is_empty(work.path()));
    EXPECT_NE(shop.snapshot(), before);
}

// A temporary folder that fills up while the run keeps its lines there ends the run before the
// commit: a conversion whose change map is lost would leave no record of the old keys. A tiny
// file system of its own is mounted in a user namespace where the system allows one.
TEST(ConvertOutputs, AFullTemporaryFolderFailsBeforeTheCommit) {
    Shop shop("full");
    RegistrySandbox sandbox;
    TempDir dir("vellicor-outputs-full");
    const fs::path tiny = dir / "tiny";
    fs::create_directory(tiny);
    const std::string changes = (dir / "c.csv").string();
    const Rows before = shop.snapshot();
    // The file system is filled up by a file of its own, then the converter runs with it as its
    // temporary folder.
    const std::string script = "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77; "
                               "head -c 1000000 /dev/zero > \"$1/fill\" 2>/dev/null; "
                               "shift; TMPDIR=\"$0\" exec \"$@\"";
    std::vector<std::string> args = {
        "-rm", "/bin/sh", "-c", script, tiny.string(), tiny.string(), VELLICOR_CONVERT_EXE};
    for (const auto& a : run(shop, {"--changes", changes}))
        args.push_back(a);
    // The engine's lock files in a folder of the namespace's own user (the system's belongs to
    // a user the namespace does not know).
    TempDir locks("vellicor-outputs-full-locks");
    const auto result = testsupport::runProgram(
        "unshare", args, {.environment = {"FIREBIRD_LOCK=" + locks.path().string()}});
    if (result.code == 77 || (result.code != 1 && contains(result.err, "unshare")))
        GTEST_SKIP() << "no user namespace with a file system of its own: " << result.err;
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_TRUE(contains(result.err, "cannot keep the change map aside")) << result.err;
    EXPECT_TRUE(contains(result.err, "No space left on device")) << result.err;
    EXPECT_TRUE(contains(result.err, "Nothing was changed")) << result.err;
    EXPECT_EQ(shop.snapshot(), before);
}

// Names given by the operator reach a terminal with their control characters shown, never as an
// escape sequence the terminal would run; --version fails on a full disk like any output.
TEST(ConvertOutputs, EscapeSequencesInNamesAreShownAndVersionChecksItsOutput) {
    TempDir dir("vellicor-outputs-escape");
    RegistrySandbox sandbox;
    const std::string location = (dir / "\x1b]0;owned\x07\x1b[2Jshop.fdb").string();
    const auto shown = testsupport::runProgram(
        VELLICOR_CONVERT_EXE, {"--location", location, "--backup-done"},
        {.out = testsupport::Output::terminal(), .err = testsupport::Output::terminal()});
    EXPECT_EQ(shown.code, 1) << shown.out;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
    EXPECT_TRUE(contains(shown.out, "?]0;owned??[2Jshop.fdb")) << shown.out;

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const auto version = testsupport::runProgram(VELLICOR_CONVERT_EXE, {"--version"},
                                                 {.out = testsupport::Output::descriptor(full)});
    ::close(full);
    EXPECT_EQ(version.code, 1);
    EXPECT_TRUE(contains(version.err, "cannot write standard output: No space left on device"))
        << version.err;
}

// Settings that are no settings file are refused at once, naming the file: a device that never
// ends (/dev/zero would fill the memory) or a FIFO (which would block the read for ever).
TEST(ConvertOutputs, SettingsThatAreADeviceOrAFifoAreRefusedAtOnce) {
    RegistrySandbox sandbox;
    for (const std::string kind : {"device", "fifo"}) {
        SCOPED_TRACE(kind);
        for (const auto root : {platform::RootKey::LocalMachine, platform::RootKey::CurrentUser}) {
            const fs::path hive = sandbox.hive(root);
            fs::remove(hive);
            if (kind == "device")
                fs::create_symlink("/dev/zero", hive);
            else
                ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0);
        }
        const auto start = std::chrono::steady_clock::now();
        const auto result = convert({"--list"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
        EXPECT_EQ(result.code, 5) << result.err;
        EXPECT_TRUE(
            contains(result.err, "Cannot read the registry hive \"" + sandbox.folder().string()))
            << result.err;
        EXPECT_TRUE(contains(result.err, "it is not a regular file")) << result.err;
    }
}

} // namespace

#endif
