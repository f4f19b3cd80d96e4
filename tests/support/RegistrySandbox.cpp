/*
 * Diverts the process's registry access for the life of an object: on Windows by overriding two
 * predefined roots with scratch keys, elsewhere by pointing an environment variable at a temporary
 * folder of hive files. The hive helpers build on each other: makeCurrentDatabase calls
 * writeDatabaseList, which composes the export text and passes it to writeHive. The environment is
 * shared by the whole process, so ScopedEnv objects for the same variable must end in the reverse
 * order of their creation.
 */
#include "testsupport/RegistrySandbox.h"

#include "support/FileText.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/RegHiveFile.h"
#endif

namespace testsupport {

namespace {
// Copies the text, because a later change to the environment may invalidate the pointer from
// getenv. Nullopt means the variable was not set.
std::optional<std::string> currentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void assign(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable there.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}

#ifdef _WIN32
int gSandboxes = 0; // a fresh scratch key for each sandbox of the process

HKEY createScratchKey(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the registry sandbox's key");
    return key;
}

// Points the predefined root at the key for this process (nullptr: back to the real root).
void redirect(HKEY root, HKEY to) {
    if (RegOverridePredefKey(root, to) != ERROR_SUCCESS)
        throw std::runtime_error("cannot redirect a registry root into the sandbox");
}
#endif
} // namespace

#ifdef _WIN32

// The process id and the counter keep the scratch path apart from those of other running test
// programs and of earlier sandboxes here: the second sandbox of process 4120 ends in "4120-2".
RegistrySandbox::RegistrySandbox()
    : fDir("vellicor-registry"),
      fScratch(L"Software\\VellicorTestSandbox\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++gSandboxes)) {
    RegCloseKey(createScratchKey(L"Software\\VellicorTestSandbox"));
    // Both keys are opened before either root is redirected, since their paths lie below the real
    // HKEY_CURRENT_USER.
    HKEY machine = createScratchKey(fScratch + L"\\Machine");
    HKEY user = createScratchKey(fScratch + L"\\User");
    redirect(HKEY_LOCAL_MACHINE, machine);
    redirect(HKEY_CURRENT_USER, user);
    // The system holds its own reference to an overriding key, so these handles are no longer
    // needed.
    RegCloseKey(machine);
    RegCloseKey(user);
}

RegistrySandbox::~RegistrySandbox() {
    // The user root must be restored before the delete, because fScratch is a path below the real
    // one. The calls bypass redirect(), which throws and so has no place in a destructor.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, fScratch.c_str());
}

#else

RegistrySandbox::RegistrySandbox()
    : fDir("vellicor-registry"), fOldValue(currentValue(platform::hive::kRegistryDirVariable)) {
    assign(platform::hive::kRegistryDirVariable, fDir.path().string());
}

RegistrySandbox::~RegistrySandbox() {
    assign(platform::hive::kRegistryDirVariable, fOldValue);
}

std::filesystem::path RegistrySandbox::hive(platform::RootKey root) const {
    return fDir.path() / (root == platform::RootKey::LocalMachine ? "HKEY_LOCAL_MACHINE.reg"
                                                                  : "HKEY_CURRENT_USER.reg");
}

void RegistrySandbox::writeHive(platform::RootKey root, const std::string& bytes) const {
    // Binary mode keeps the line ends exactly as the caller gave them.
    std::ofstream out(hive(root), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + hive(root).string());
}

std::string RegistrySandbox::readHive(platform::RootKey root) const {
    return readFile(hive(root));
}

namespace {

// A text as a value of a registry export file.
std::string exportText(const std::string& text) {
    // Puts a backslash before each backslash and quote: C:\shop.fdb becomes C:\\shop.fdb.
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

void RegistrySandbox::makeCurrentDatabase(const std::string& file) const {
    writeDatabaseList("SHOP", {{"SHOP", file, file}});
}

void RegistrySandbox::writeDatabaseList(const std::string& current,
                                        const std::vector<DatabaseEntry>& entries) const {
    std::string hive = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string base = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvane\\Orvo";
    hive += base + "\\Database]\r\n\"DefaultDatabase\"=\"" + exportText(current) + "\"\r\n\r\n";
    // The name becomes part of the key path as it stands, so a backslash in it would add a key
    // level; the two locations are values and are escaped.
    for (const auto& e : entries)
        hive += base + "\\Database\\List\\" + e.name + "]\r\n\"ServerPath\"=\"" +
                exportText(e.server) + "\"\r\n\"LocalPath\"=\"" + exportText(e.local) +
                "\"\r\n\r\n";
    // This replaces the whole local-machine hive, including whatever a test wrote there before.
    writeHive(platform::RootKey::LocalMachine, hive);
}

#endif

// fOld is read through fName because the parameter has been moved from by then; this relies on
// fName being declared before fOld.
ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : fName(std::move(name)), fOld(currentValue(fName)) {
    assign(fName, value);
}

ScopedEnv::~ScopedEnv() {
    assign(fName, fOld);
}

} // namespace testsupport
