#pragma once

#include "platform/RegistryService.h"
#include "support/TempDir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Keeps a test away from the machine's and the user's settings for its life. Here both registry
// hives are files in a fresh, empty folder (VELLICOR_REGISTRY_DIR, restored afterwards); on
// Windows both predefined roots of this process are redirected to fresh, empty scratch keys
// (deleted afterwards). Either way the test may write the local machine, so a settings store made
// inside it works there.
class RegistrySandbox {
public:
    RegistrySandbox();
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    // A fresh folder of the sandbox's own (where the hive files are, on systems that have them).
    const std::filesystem::path& folder() const { return fDir.path(); }

#ifndef _WIN32
    std::filesystem::path hive(platform::RootKey root) const;

    // Writes a hive file's bytes as they are.
    void writeHive(platform::RootKey root, const std::string& bytes) const;
    // A hive file's bytes; empty when it does not exist.
    std::string readHive(platform::RootKey root) const;
    // The local-machine settings naming one database file (as its server and its local path)
    // the suite's current database, entry "SHOP".
    void makeCurrentDatabase(const std::string& file) const;

    // An entry of the settings' database list.
    struct DatabaseEntry {
        std::string name, server, local;
    };
    // The local-machine settings with the database list and the current database's name.
    void writeDatabaseList(const std::string& current,
                           const std::vector<DatabaseEntry>& entries) const;
#endif

private:
    TempDir fDir;
#ifdef _WIN32
    std::wstring fScratch; // below HKEY_CURRENT_USER, as the process saw it before the redirection
#else
    std::optional<std::string> fOldValue;
#endif
};

// Sets (or with nullopt removes) an environment variable for its life, then restores it.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string fName;
    std::optional<std::string> fOld;
};

} // namespace testsupport
