/*
 * Implements registry keys on top of hive files, where an open key is no more than a root, a path
 * and an access level. Opening splits the path, checks the access, loads the tree and, if the mode
 * allows it, creates what is missing. Later calls on the key go through read or write, which load
 * the file anew, follow the path and hand the key found to a small callback. Writes do this inside
 * HiveFile::update, so the callback sees the state under the lock, and they save only when the
 * callback sets its flag.
 */
#ifndef _WIN32

// The registry backend of systems without a registry: every root is a hive file.

#include "platform/RegHiveFile.h"
#include "platform/RegHiveFormat.h"
#include "platform/RegistryService.h"

#include <system_error>
#include <utility>

namespace platform::detail {

namespace {

using hive::HiveFile;
using hive::HiveKey;

// Declared ahead because openSubKey calls it, while its body needs the complete HiveKeyBackend.
std::unique_ptr<KeyBackend> openAt(RootKey root, std::vector<std::u16string> path, KeyAccess access,
                                   OpenMode mode, RegStatus& status, bool& created);

// An open key is its root and path; every call reads the file again, so a key removed by
// somebody else meanwhile is reported as deleted, as the registry does.
class HiveKeyBackend final : public KeyBackend {
public:
    HiveKeyBackend(RootKey root, std::vector<std::u16string> path, KeyAccess access)
        : fRoot(root), fPath(std::move(path)), fAccess(access) {}

    std::unique_ptr<KeyBackend> openSubKey(std::u16string_view path, KeyAccess access,
                                           OpenMode mode, RegStatus& status,
                                           bool& created) const override {
        std::vector<std::u16string> names;
        if (!hive::splitKeyPath(path, names)) {
            status = RegStatus::InvalidName;
            return nullptr;
        }
        // splitKeyPath limits the relative path alone, so the sum is checked too: 510 levels here
        // plus 3 more make 513, over the limit of 512.
        if (fPath.size() + names.size() > hive::kMaxKeyDepth) {
            status = RegStatus::InvalidName;
            return nullptr;
        }
        std::vector<std::u16string> full = fPath;
        // An empty relative path opens the same key again. The requested access is checked anew in
        // openAt and not taken over from this key.
        full.insert(full.end(), names.begin(), names.end());
        return openAt(fRoot, std::move(full), access, mode, status, created);
    }

    RegStatus queryValue(std::u16string_view name, RegValue& out) const override {
        return read([&](HiveKey& key) {
            const auto* value = key.findValue(name);
            if (!value)
                return RegStatus::NotFound;
            out = value->value;
            return RegStatus::Ok;
        });
    }

    RegStatus setValue(std::u16string_view name, std::uint32_t type,
                       std::span<const std::uint8_t> data) override {
        // Refused before the lock is taken, since such a name could not be written to the file and
        // read back.
        if (!hive::isStorableValueName(name))
            return RegStatus::InvalidName;
        return write([&](HiveKey& key, bool& changed) {
            key.setValue(name, RegValue{type, {data.begin(), data.end()}});
            // Set even when the new data equals the old, so each successful call rewrites the
            // file.
            changed = true;
            return RegStatus::Ok;
        });
    }

    RegStatus deleteValue(std::u16string_view name) override {
        return write([&](HiveKey& key, bool& changed) {
            // When nothing was removed the flag stays false and the file is not written.
            changed = key.removeValue(name);
            return changed ? RegStatus::Ok : RegStatus::NotFound;
        });
    }

    RegStatus valueNames(std::vector<std::u16string>& out) const override {
        return read([&](HiveKey& key) {
            // Cleared inside the callback, so a failed load or a deleted key leaves the caller's
            // list as it was.
            out.clear();
            for (const auto& value : key.values())
                out.push_back(value.name);
            return RegStatus::Ok;
        });
    }

    RegStatus subKeyNames(std::vector<std::u16string>& out) const override {
        return read([&](HiveKey& key) {
            out.clear();
            for (const HiveKey* sub : key.subKeys())
                out.push_back(sub->name());
            return RegStatus::Ok;
        });
    }

    RegStatus deleteSubKey(std::u16string_view name) override {
        std::vector<std::u16string> names;
        // Exactly one name: "A\B" is refused, and so is an empty path, so a key cannot delete
        // itself this way.
        if (!hive::splitKeyPath(name, names) || names.size() != 1)
            return RegStatus::InvalidName;
        // The check for sub keys and the removal share one locked update, so no other writer can
        // add a sub key between them.
        return write([&](HiveKey& key, bool& changed) {
            const HiveKey* sub = key.findSubKey(names.front());
            if (!sub)
                return RegStatus::NotFound;
            // As on Windows: only a key without sub keys goes in one call.
            if (sub->hasSubKeys())
                return RegStatus::AccessDenied;
            changed = key.removeSubKey(names.front());
            return RegStatus::Ok;
        });
    }

private:
    // The tree lives just for this call, so a callback must copy out what it wants to keep. A
    // RegistryFileError from load passes through to the caller.
    template <class F>
    RegStatus read(F&& work) const {
        std::unique_ptr<HiveKey> root;
        const RegStatus status = HiveFile(fRoot).load(root);
        if (status != RegStatus::Ok)
            return status;
        HiveKey* key = root->find(fPath);
        return key ? work(*key) : RegStatus::KeyDeleted;
    }

    template <class F>
    RegStatus write(F&& work) {
        // Tested before the file is touched, so a key opened without full access cannot change the
        // hive.
        if (fAccess != KeyAccess::Full)
            return RegStatus::AccessDenied;
        return HiveFile(fRoot).update([&](HiveKey& root, bool& changed) {
            HiveKey* key = root.find(fPath);
            return key ? work(*key, changed) : RegStatus::KeyDeleted;
        });
    }

    RootKey fRoot;
    // The names from the root down to this key; empty for the root itself.
    std::vector<std::u16string> fPath;
    KeyAccess fAccess;
};

std::unique_ptr<KeyBackend> openAt(RootKey root, std::vector<std::u16string> path, KeyAccess access,
                                   OpenMode mode, RegStatus& status, bool& created) {
    created = false;
    const HiveFile file(root);
    // Full access is granted only where this process may replace the hive file.
    if (access == KeyAccess::Full && !file.mayWrite()) {
        status = RegStatus::AccessDenied;
        return nullptr;
    }
    std::unique_ptr<HiveKey> tree;
    status = file.load(tree);
    if (status != RegStatus::Ok)
        return nullptr;
    if (!tree->find(path)) {
        if (mode == OpenMode::Existing) {
            status = RegStatus::NotFound;
            return nullptr;
        }
        // Creating a key changes the file even if the caller wants to read only. With full access
        // the same test has already passed above.
        if (access != KeyAccess::Full && !file.mayWrite()) {
            status = RegStatus::AccessDenied;
            return nullptr;
        }
        // Works on a newly read tree, because another process may have created the keys since the
        // load above. In that case obtainSubKey leaves the flag alone and created does not become
        // true.
        status = file.update([&](HiveKey& fresh, bool& changed) {
            HiveKey* key = &fresh;
            for (const auto& name : path)
                key = &key->obtainSubKey(name, changed);
            created = changed;
            return RegStatus::Ok;
        });
        if (status != RegStatus::Ok) {
            // The callback may have set created before the update failed to store the file.
            created = false;
            return nullptr;
        }
    }
    status = RegStatus::Ok;
    return std::make_unique<HiveKeyBackend>(root, std::move(path), access);
}

} // namespace

// One hive per root: both views are the same keys.
std::unique_ptr<KeyBackend> openRootKey(RootKey root, std::u16string_view path, KeyAccess access,
                                        OpenMode mode, RegistryView /*view*/, RegStatus& status,
                                        bool& created) {
    std::vector<std::u16string> names;
    if (!hive::splitKeyPath(path, names)) {
        status = RegStatus::InvalidName;
        created = false;
        return nullptr;
    }
    return openAt(root, std::move(names), access, mode, status, created);
}

} // namespace platform::detail

namespace platform {

std::string registryRootLocation(RootKey root) {
    const std::filesystem::path path = hive::hivePath(root);
    // hivePath is empty when there is no home folder, so there is no file to name.
    if (path.empty())
        return "no file (there is no home folder for the user's settings)";
    std::error_code ec;
    // With the error code, exists does not throw; a failed check counts as a missing file.
    return path.string() + (std::filesystem::exists(path, ec) ? "" : " (no such file)");
}

} // namespace platform

#endif
