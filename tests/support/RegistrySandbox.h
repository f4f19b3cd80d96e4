#pragma once

#ifndef _WIN32

#include "platform/RegistryService.h"
#include "support/TempDir.h"

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// Points both registry hives at a fresh, empty folder (VELLICOR_REGISTRY_DIR) for its life and
// restores the variable afterwards, so no test touches the machine's or the user's settings.
// The folder is writable by the test, so a settings store made inside it works under the local
// machine.
class RegistrySandbox {
public:
    RegistrySandbox();
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    const std::filesystem::path& folder() const { return fDir.path(); }
    std::filesystem::path hive(platform::RootKey root) const;

    // Writes a hive file's bytes as they are.
    void writeHive(platform::RootKey root, const std::string& bytes) const;
    // A hive file's bytes; empty when it does not exist.
    std::string readHive(platform::RootKey root) const;

private:
    TempDir fDir;
    std::optional<std::string> fOldValue;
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

#endif
