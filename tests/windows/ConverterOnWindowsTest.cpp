#ifdef _WIN32

// The Windows converter as a shop's PC runs it: started as its own process on the machine's real
// registry (the Wine prefix of the test run), reading the suite's settings from the 32-bit view
// and looking for the Firebird client library where a Windows installation of Firebird puts it.

#include "ShopGen.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "platform/TextConv.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/ServerDatabase.h"
#include "testsupport/TableSnapshot.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const wchar_t* const kSuiteKey = L"SOFTWARE\\Korvane\\Orvo";
const wchar_t* const kFirebirdInstances = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";

// Runs the converter with the arguments; its standard output, then its error output, line ends
// made "\n" (each call here writes to one of them).
std::string runConverter(const std::vector<std::string>& arguments, int* exitCode = nullptr) {
    testsupport::ProgramRun run = testsupport::runProgram(VELLICOR_CONVERT, arguments);
    if (exitCode)
        *exitCode = run.code;
    std::string output = run.out + run.err;
    std::erase(output, '\r');
    return output;
}

// The suite's and Firebird's keys of the real local machine, removed from both views before and
// after each test: the converter runs as a process of its own, outside any sandbox.
class MachineRegistry {
public:
    MachineRegistry() { clear(); }
    ~MachineRegistry() { clear(); }
    MachineRegistry(const MachineRegistry&) = delete;
    MachineRegistry& operator=(const MachineRegistry&) = delete;

    // Writes a text value into one view (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
    static void write(REGSAM view, const std::wstring& path, const std::wstring& name,
                      const std::wstring& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        const LONG rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        ASSERT_EQ(rc, ERROR_SUCCESS);
    }

    // The current database of the suite's settings, entry SHOP, in one view.
    static void configureShop(REGSAM view, const std::wstring& serverPath) {
        write(view, std::wstring(kSuiteKey) + L"\\Database", L"DefaultDatabase", L"SHOP");
        write(view, std::wstring(kSuiteKey) + L"\\Database\\List\\SHOP", L"ServerPath", serverPath);
        write(view, std::wstring(kSuiteKey) + L"\\Database\\List\\SHOP", L"LocalPath", serverPath);
    }

private:
    static void removeTree(REGSAM view, const wchar_t* parent, const wchar_t* name) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, parent, 0, KEY_ALL_ACCESS | view, &key) ==
            ERROR_SUCCESS) {
            RegDeleteTreeW(key, name);
            RegCloseKey(key);
        }
    }

    static void clear() {
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            removeTree(view, L"SOFTWARE", L"Korvane");
            removeTree(view, L"SOFTWARE", L"Firebird Project");
        }
    }
};

// Removes a folder tree when the test ends.
class FolderGuard {
public:
    explicit FolderGuard(fs::path folder) : fFolder(std::move(folder)) {}
    ~FolderGuard() {
        std::error_code ec;
        fs::remove_all(fFolder, ec);
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;

private:
    fs::path fFolder;
};

const std::string kNoDatabases = "No databases are configured in the settings.\n";

TEST(ConverterOnWindows, FindsTheSuitesSettingsInThe32BitView) {
    MachineRegistry machine;
    MachineRegistry::configureShop(KEY_WOW64_32KEY, L"C:\\Orvo\\shop.fdb");
    const std::string listed = runConverter({"--list"});
    EXPECT_NE(listed.find("* SHOP"), std::string::npos) << listed;
    EXPECT_NE(listed.find("C:\\Orvo\\shop.fdb"), std::string::npos) << listed;
}

TEST(ConverterOnWindows, DoesNotReadSettingsOnlyIn64BitView) {
    MachineRegistry machine;
    MachineRegistry::configureShop(KEY_WOW64_64KEY, L"C:\\Orvo\\shop.fdb");
    // It says where the settings are read from, and what they must hold.
    EXPECT_EQ(runConverter({"--list"}),
              kNoDatabases +
                  "The suite's settings are read from the registry, HKEY_LOCAL_MACHINE (32-bit "
                  "view): its key SOFTWARE\\Korvane\\Orvo\\Database holds DefaultDatabase, and "
                  "Database\\List\\NAME holds each database's ServerPath and LocalPath.\n"
                  "Settings: HKEY_LOCAL_MACHINE (32-bit view)\n");
}

// The start of the converter's line for a connection that failed for want of the client.
const std::string kCannotConnect = "vellicor-convert: SHOP: cannot connect to the database at "
                                   "C:\\Orvo\\shop.fdb: The Firebird client "
                                   "library could not be loaded. Looked for it here:\n";

TEST(ConverterOnWindows, AMissingClientLibraryNamesEveryPlaceLookedAt) {
    MachineRegistry machine;
    MachineRegistry::configureShop(KEY_WOW64_32KEY, L"C:\\Orvo\\shop.fdb");
    // A shop PC with two Firebird installations in Program Files, the newer one registered, and
    // neither holding a usable library: the older has none, the newer a damaged file. Windows
    // gives every process its own ProgramFiles variable, so they go where it points.
    const char* programFilesVariable = std::getenv("ProgramFiles");
    ASSERT_NE(programFilesVariable, nullptr);
    const fs::path firebird = fs::path(programFilesVariable) / "Firebird";
    if (fs::exists(firebird))
        GTEST_SKIP() << "this Wine prefix holds a Firebird installation: " << firebird;
    const FolderGuard removeAfterwards(firebird);
    fs::create_directories(firebird / "Firebird_3_0");
    fs::create_directories(firebird / "Firebird_4_0");
    std::ofstream(firebird / "Firebird_4_0" / "fbclient.dll") << "no library\n";
    MachineRegistry::write(KEY_WOW64_64KEY, kFirebirdInstances, L"DefaultInstance",
                           (firebird / "Firebird_4_0").wstring() + L"\\");
    testsupport::ScopedEnv noOverride("VELLICOR_FBCLIENT", std::nullopt);

    int rc = 0;
    const std::string output = runConverter({"--dry-run"}, &rc);
    const std::string root = firebird.string() + "\\";
    EXPECT_EQ(
        output,
        kCannotConnect + "- " + root + "Firebird_4_0\\fbclient.dll (Firebird's default " +
            "instance in the registry): not a library for this 64-bit program\n" + "- " + root +
            "Firebird_3_0\\fbclient.dll (a Firebird installation in Program Files): " +
            "not found\n" +
            "- fbclient.dll (the program's folder, the system folders and PATH): " + "not found\n");
    EXPECT_NE(rc, 0);
}

TEST(ConverterOnWindows, AnOverrideToAMissingFileIsNamedAndNothingElseIsTried) {
    MachineRegistry machine;
    MachineRegistry::configureShop(KEY_WOW64_32KEY, L"C:\\Orvo\\shop.fdb");
    testsupport::ScopedEnv library("VELLICOR_FBCLIENT", "C:\\nowhere\\fbclient.dll");
    int rc = 0;
    EXPECT_EQ(runConverter({"--dry-run"}, &rc),
              kCannotConnect + "- C:\\nowhere\\fbclient.dll (VELLICOR_FBCLIENT): not found\n");
    EXPECT_NE(rc, 0);
}

// Each argument reaches the program as it was given, whatever spaces, quotes and backslashes it
// holds: the launcher quotes the command line as the program's runtime splits it again.
TEST(ConverterOnWindows, ArgumentsReachTheProgramAsGiven) {
    MachineRegistry machine;
    MachineRegistry::configureShop(KEY_WOW64_32KEY, L"C:\\Orvo\\shop.fdb");
    for (const std::string name :
         {"two words", "a \"quoted\" name", "trailing\\", "\\\"\\", "tab\there", ""}) {
        SCOPED_TRACE(name);
        int rc = 0;
        const std::string output = runConverter({"--database", name, "--dry-run"}, &rc);
        // The refusal's first line names it in quotes ("no database named "..." in ...").
        const std::string line = output.substr(0, output.find('\n'));
        const std::size_t open = line.find('"'), close = line.rfind('"');
        EXPECT_EQ(rc, 2);
        ASSERT_LT(open, close) << output;
        EXPECT_EQ(line.substr(open + 1, close - open - 1), name) << output;
    }
}

// Conversions through the test run's Firebird server ----------------------------------------

// The demo shop of the shop generator, on the server.
class ServerShop {
public:
    explicit ServerShop(const std::string& name) : fDb(name) {
        data::Connection connection;
        shopgen::createShopDatabase(connection, fDb.location());
        shopgen::fillSample(connection);
        shopgen::finishShopDatabase(connection);
    }

    std::string location() const { return platform::toUtf8(fDb.location()); }
    testsupport::Rows snapshot() const { return testsupport::snapshotTables(fDb.location()); }
    // How many rows hold an item key of the new numbering ("P01..."): a few before the
    // conversion (a group of the demo shop was converted before), kRekeyed more after it.
    static constexpr long kRekeyed = 19;
    long convertedKeys() const {
        data::Connection connection;
        connection.setParam(u"Database", fDb.location());
        return std::stol(testsupport::readRows(connection,
                                               "select count(*) from TBL_PRODUCT_GLYPHS where "
                                               "BUTTON starting 'P01'")
                             .at(0)
                             .at(0));
    }

private:
    testsupport::ServerDatabase fDb;
};

testsupport::ProgramRun convert(const std::vector<std::string>& arguments) {
    return testsupport::runProgram(VELLICOR_CONVERT, arguments);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The preview, the refusal without a backup, the conversion and a second run that leaves the
// converted shop alone: each with its exit code, and the tables changed by the conversion only.
TEST(ConverterOnWindows, ConvertsAShopThroughTheServerOnceAndOnlyWithABackup) {
    MachineRegistry machine;
    const ServerShop shop("convert");
    const testsupport::Rows before = shop.snapshot();
    const long keysBefore = shop.convertedKeys();

    const auto preview = convert({"--location", shop.location(), "--dry-run", "--quiet"});
    EXPECT_EQ(preview.code, 0) << preview.err;
    EXPECT_TRUE(contains(preview.out, "Dry run on " + shop.location() + ": nothing was changed"))
        << preview.out;
    const auto refused = convert({"--location", shop.location(), "--quiet"});
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_EQ(shop.snapshot(), before);

    const auto converted = convert({"--location", shop.location(), "--backup-done", "--quiet"});
    EXPECT_EQ(converted.code, 0) << converted.err;
    EXPECT_TRUE(contains(converted.out, "Converted " + shop.location() + ": committed."))
        << converted.out;
    EXPECT_EQ(shop.convertedKeys(), keysBefore + ServerShop::kRekeyed);
    const testsupport::Rows after = shop.snapshot();

    const auto again = convert({"--location", shop.location(), "--backup-done", "--quiet"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_TRUE(contains(again.out, "Left alone: " + shop.location())) << again.out;
    EXPECT_EQ(shop.snapshot(), after);
}

// Standard output is a file here: the report on it is, byte for byte, the report the converter
// writes into a file of its own, its lines ending in CR LF once (text-mode output would make
// them CR CR LF).
TEST(ConverterOnWindows, TheReportOnStandardOutputIsTheReportFileByteForByte) {
    MachineRegistry machine;
    const ServerShop shop("report");
    const testsupport::TempDir dir("vellicor-report");
    const fs::path file = dir / "report.txt";
    const auto toFile =
        convert({"--location", shop.location(), "--dry-run", "--quiet", "--report", file.string()});
    ASSERT_EQ(toFile.code, 0) << toFile.err;
    const std::string report = testsupport::readFile(file);
    ASSERT_NE(report.find("COCA COLA 500ML"), std::string::npos) << report;

    const auto onStandardOutput = convert({"--location", shop.location(), "--dry-run", "--quiet"});
    ASSERT_EQ(onStandardOutput.code, 0) << onStandardOutput.err;
    const std::string& out = onStandardOutput.out;
    ASSERT_GE(out.size(), report.size());
    EXPECT_EQ(out.substr(out.size() - report.size()), report);
    EXPECT_EQ(out.find("\r\r"), std::string::npos);
    for (std::size_t lf = out.find('\n'); lf != std::string::npos; lf = out.find('\n', lf + 1))
        ASSERT_TRUE(lf > 0 && out[lf - 1] == '\r') << "a line without its CR at " << lf;
}

// The CSV options reach both files: the byte-order mark, the separator, CR LF line ends (RFC
// 4180), and the change map's header and a preview's marks.
TEST(ConverterOnWindows, CsvReportAndChangeMapTakeTheSeparatorAndTheByteOrderMark) {
    MachineRegistry machine;
    const ServerShop shop("csv");
    const testsupport::TempDir dir("vellicor-csv");
    const fs::path report = dir / "report.csv", changes = dir / "changes.csv";
    const auto run = convert({"--location", shop.location(), "--dry-run", "--quiet", "--report",
                              report.string(), "--report-format", "csv", "--csv-separator", ";",
                              "--csv-bom", "--changes", changes.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string bom = "\xEF\xBB\xBF";
    const std::string reportText = testsupport::readFile(report);
    EXPECT_EQ(reportText.substr(0, reportText.find('\n') + 1),
              bom + "POS Description;Product Name;SKU;Department\r\n");
    const std::string changesText = testsupport::readFile(changes);
    EXPECT_EQ(
        changesText.substr(0, changesText.find('\n') + 1),
        bom + "Database;Run;Change;Old key;New key;Group;Till;Product;Description;SKU;Barcode\r\n");
    EXPECT_TRUE(contains(changesText, "\r\n" + shop.location() + ";preview;product re-keyed;"))
        << changesText;
}

// Every shop of the settings, two at a time: a database that cannot be reached fails alone
// (exit 1), the others are converted.
TEST(ConverterOnWindows, AllWithJobsConvertsEveryShopAndFailsOnlyTheUnreachableOne) {
    MachineRegistry machine;
    const ServerShop first("first"), last("last");
    const testsupport::ServerDatabase missing("missing");
    const long keysBefore = first.convertedKeys();
    const std::wstring list = std::wstring(kSuiteKey) + L"\\Database\\List\\";
    MachineRegistry::write(KEY_WOW64_32KEY, std::wstring(kSuiteKey) + L"\\Database",
                           L"DefaultDatabase", L"FIRST");
    const std::vector<std::pair<std::wstring, std::string>> shops = {
        {L"FIRST", first.location()},
        {L"MISSING", platform::toUtf8(missing.location())},
        {L"LAST", last.location()}};
    for (const auto& [name, location] : shops) {
        const std::u16string text = platform::fromUtf8(location);
        const std::wstring path(text.begin(), text.end());
        MachineRegistry::write(KEY_WOW64_32KEY, list + name, L"ServerPath", path);
        MachineRegistry::write(KEY_WOW64_32KEY, list + name, L"LocalPath", path);
    }
    const auto run = convert({"--all", "--jobs", "2", "--backup-done", "--quiet"});
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_EQ(first.convertedKeys(), keysBefore + ServerShop::kRekeyed);
    EXPECT_EQ(last.convertedKeys(), keysBefore + ServerShop::kRekeyed);
    EXPECT_TRUE(contains(run.err, "MISSING")) << run.err;
}

// Windows has no embedded engine: a file path is refused with what to do instead.
TEST(ConverterOnWindows, AFilePathFailsSayingThatTheClientHasNoEmbeddedEngine) {
    MachineRegistry machine;
    const auto run = convert({"--location", "C:\\Orvo\\shop.fdb", "--dry-run", "--quiet"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "cannot connect to the database at C:\\Orvo\\shop.fdb: "))
        << run.err;
    EXPECT_TRUE(contains(run.err, "this Firebird client library has no embedded engine to open a "
                                  "database file itself; name the database through its Firebird "
                                  "server instead (for example localhost:C:\\Orvo\\shop.fdb)"))
        << run.err;
}

// Ctrl+C, Ctrl+Break and a closed window at the converter's console --------------------------

// The converter started in this test's process group, its outputs in files of a folder of its
// own. Killed when the test ends while it still runs. (Under Wine a process started with
// CREATE_NEW_PROCESS_GROUP takes no console event at all, Ctrl+Break included.)
class ConsoleProgram {
public:
    explicit ConsoleProgram(const std::vector<std::string>& arguments)
        : fDir("vellicor-console-stop") {
        std::wstring commandLine =
            L"\"" + fs::path(VELLICOR_CONVERT).make_preferred().wstring() + L"\"";
        for (const std::string& argument : arguments) {
            // The arguments here hold no quotes or spaces of their own.
            const std::u16string text = platform::fromUtf8(argument);
            commandLine += L" " + std::wstring(text.begin(), text.end());
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const auto open = [&](const char* name) {
            return CreateFileW((fDir / name).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                               &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        HANDLE out = open("out"), err = open("err");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        fStarted = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process);
        fStartError = GetLastError();
        CloseHandle(out);
        CloseHandle(err);
        if (fStarted) {
            CloseHandle(process.hThread);
            fProcess = process.hProcess;
            fPid = process.dwProcessId;
        }
    }
    ~ConsoleProgram() {
        if (fProcess) {
            if (WaitForSingleObject(fProcess, 0) != WAIT_OBJECT_0) {
                TerminateProcess(fProcess, 1);
                WaitForSingleObject(fProcess, 10000);
            }
            CloseHandle(fProcess);
        }
    }
    ConsoleProgram(const ConsoleProgram&) = delete;
    ConsoleProgram& operator=(const ConsoleProgram&) = delete;

    bool started() const { return fStarted; }
    DWORD startError() const { return fStartError; }
    // Delivers the console event as Windows does: a thread of the process that runs the
    // system's CtrlRoutine, which calls the handlers registered there. (Wine 8 refuses
    // GenerateConsoleCtrlEvent here, with or without a console of the test's own: error 6.)
    // The system's libraries lie at the same address in every process. False with the reason
    // when the system has no such routine.
    bool sendConsoleEvent(DWORD event, std::string* why) const {
        FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine");
        if (!routine) {
            *why = "kernelbase.dll has no CtrlRoutine";
            return false;
        }
        HANDLE thread = CreateRemoteThread(
            fProcess, nullptr, 0,
            reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
            reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
        if (!thread) {
            *why = "no thread in the converter: error " + std::to_string(GetLastError());
            return false;
        }
        CloseHandle(thread);
        return true;
    }
    // Its exit code, or nothing when it still runs after the time.
    std::optional<DWORD> waitUntilEnded(DWORD milliseconds) const {
        if (WaitForSingleObject(fProcess, milliseconds) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(fProcess, &code);
        return code;
    }
    // Its error output, line ends made "\n".
    std::string err() const {
        std::string text = testsupport::readFile(fDir / "err");
        std::erase(text, '\r');
        return text;
    }

private:
    testsupport::TempDir fDir;
    bool fStarted = false;
    DWORD fStartError = 0;
    HANDLE fProcess = nullptr;
    DWORD fPid = 0;
};

// Whether another attachment of the database runs a statement now (one waiting for a row lock
// does): a new look for each call, as the monitoring tables are read once per transaction.
bool anotherStatementRuns(data::Connection& monitor) {
    data::Transaction look(monitor);
    data::Query q(look);
    q.setSQL(u"select count(*) from MON$STATEMENTS where MON$STATE = 1 "
             u"and MON$ATTACHMENT_ID <> current_connection");
    q.open();
    const bool running = q.field(0).asInteger() > 0;
    q.close();
    look.rollback();
    return running;
}

// A till holds every glyph row, so the conversion waits for a lock at its first change (a wait
// of two minutes here). A stop at the console must end it at once: the waiting statement is
// cancelled, the run rolls back, the converter says so and ends with the code of the Linux
// signal that means the same; the till's rows stay the till's and the shop is unchanged.
// The closed window is answered within Windows' 5 s as well.
TEST(ConverterOnWindows, AConsoleStopEndsAWaitForARowATillHoldsAndRollsBack) {
    MachineRegistry machine;
    const ServerShop shop("console-stop");
    const testsupport::Rows before = shop.snapshot();
    const testsupport::ScopedEnv longWait("VELLICOR_LOCK_TIMEOUT", "120");
    const struct {
        DWORD event;
        const char* name;
        DWORD exitCode;
    } stops[] = {{CTRL_C_EVENT, "Ctrl+C", 130},
                 {CTRL_BREAK_EVENT, "Ctrl+Break", 130},
                 {CTRL_CLOSE_EVENT, "the console window closed", 129}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        data::Connection till;
        till.setParam(u"Database", platform::fromUtf8(shop.location()));
        data::Transaction held(till);
        data::Query hold(held);
        hold.setSQL(u"update TBL_PRODUCT_GLYPHS set BCOL = BCOL");
        hold.execute();
        data::Connection monitor;
        monitor.setParam(u"Database", platform::fromUtf8(shop.location()));

        const ConsoleProgram run({"--location", shop.location(), "--backup-done", "--quiet"});
        ASSERT_TRUE(run.started()) << "error " << run.startError();
        bool waiting = false;
        for (int i = 0; i < 300 && !waiting && !run.waitUntilEnded(0); ++i) {
            waiting = anotherStatementRuns(monitor);
            if (!waiting)
                Sleep(100);
        }
        ASSERT_TRUE(waiting) << "the conversion never waited for the till: " << run.err();
        std::string why;
        if (!run.sendConsoleEvent(stop.event, &why))
            GTEST_SKIP() << "cannot deliver a console event: " << why;
        const ULONGLONG sent = GetTickCount64();
        const std::optional<DWORD> code = run.waitUntilEnded(30000);
        ASSERT_TRUE(code) << "still running 30 s after the event: " << run.err();
        EXPECT_LT(GetTickCount64() - sent, 5000u);
        EXPECT_EQ(*code, stop.exitCode) << run.err();
        EXPECT_TRUE(contains(run.err(), "Interrupted: the conversion was stopped and rolled back; "
                                        "nothing was changed.\n"))
            << run.err();

        held.rollback();
        till.close();
        monitor.close();
        EXPECT_EQ(shop.snapshot(), before);
    }
}

} // namespace

#endif
