#ifdef _WIN32

// The Windows converter as a shop's PC runs it: started as its own process on the machine's real
// registry (the Wine prefix of the test run), reading the suite's settings from the 32-bit view
// and looking for the Firebird client library where a Windows installation of Firebird puts it.

#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

} // namespace

#endif
