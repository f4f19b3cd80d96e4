#pragma once

#ifndef _WIN32

#include "platform/RegHiveFormat.h"
#include "platform/RegistryService.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

// Where the hive files live and how they are read and replaced.
//
// - VELLICOR_REGISTRY_DIR, when set and not empty, holds both files: HKEY_LOCAL_MACHINE.reg and
//   HKEY_CURRENT_USER.reg.
// - Otherwise the local-machine hive is /etc/vellicor/registry/HKEY_LOCAL_MACHINE.reg (writable
//   by administrators only, so ordinary users fall back to their own hive), and the current-user
//   hive is HKEY_CURRENT_USER.reg in $XDG_CONFIG_HOME/vellicor/ (an absolute XDG_CONFIG_HOME
//   only), else in ~/.config/vellicor/.
//
// Readers take no lock: a file is only ever replaced whole by a rename, so a reader sees either
// the old or the new text. Writers hold an exclusive flock on "<hive>.lock" from reading the file
// to renaming the new one over it, so no writer loses another's change.
namespace platform::hive {

inline constexpr const char* kRegistryDirVariable = "VELLICOR_REGISTRY_DIR";
// The largest hive file read: settings are a few kilobytes; anything near this is no settings.
inline constexpr std::uint64_t kMaxHiveBytes = 16u << 20;

// The folder of a root's hive (empty when there is no home folder to put a user's hive in).
std::filesystem::path hiveFolder(RootKey root);
// The hive file of a root.
std::filesystem::path hivePath(RootKey root);

class HiveFile {
public:
    explicit HiveFile(RootKey root);

    const std::filesystem::path& path() const { return fPath; }

    // The root as stored now: a missing file is an empty root. Throws RegistryFileError, naming
    // the file, when it exists but cannot be read (its mode, its folder's) or does not parse.
    RegStatus load(std::unique_ptr<HiveKey>& out) const;

    // Whether this process may replace the file: the folder (created here when missing and
    // allowed) and an existing file must be writable for it, by the access check of the system.
    bool mayWrite() const;

    // Read-modify-write under the lock: reads the file again, lets `change` work on it and
    // writes it back when `change` set its flag. Returns `change`'s status, or the failure.
    using Change = std::function<RegStatus(HiveKey& root, bool& changed)>;
    RegStatus update(const Change& change) const;

private:
    bool save(const HiveKey& root) const;
    [[noreturn]] void unreadable(int error) const;
    [[noreturn]] void tooLarge() const;

    RootKey fRoot;
    std::filesystem::path fFolder;
    std::filesystem::path fPath;
};

} // namespace platform::hive

#endif
