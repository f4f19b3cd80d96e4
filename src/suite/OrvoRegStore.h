#pragma once

#include "platform/RegistryService.h"
#include "suite/Exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace suite {

// A registry value that cannot be read or written as the store's caller asked (wrong type, data
// too long, refused write). The message names the value.
class ERegistryException : public Error {
public:
    using Error::Error;
};

// The suite's base key below the chosen root.
inline constexpr std::u16string_view kOrvoBaseKey = u"SOFTWARE\\Korvane\\Orvo";

// What tells the two settings stores apart.
struct OrvoRegTraits {
    // The main store opens sections read-only for reads; the twin opens every section with full
    // access, creating it (so a read can leave an empty section behind).
    bool readOnlySections;
};

// The settings store shared by both twins: sections are key paths below the base key, keys are
// value names. Every operation opens the registry key it needs and closes it before returning;
// only the root chosen at construction is kept.
class OrvoRegStore {
public:
    virtual ~OrvoRegStore();

    std::u16string readString(const std::u16string& section, const std::u16string& key,
                              const std::u16string& def);
    void writeString(const std::u16string& section, const std::u16string& key,
                     const std::u16string& value);
    int32_t readInteger(const std::u16string& section, const std::u16string& key, int32_t def);
    void writeInteger(const std::u16string& section, const std::u16string& key, int32_t value);
    double readFloat(const std::u16string& section, const std::u16string& key);
    void writeFloat(const std::u16string& section, const std::u16string& key, double value);

    std::u16string getLastUsedDBPath(bool server);
    std::u16string lastUsedDB();
    void setLastUsedDB(const std::u16string& value);
    std::u16string lastUser();
    void setLastUser(const std::u16string& value);

    void deleteKey(const std::u16string& section, const std::u16string& key);
    void deleteSection(const std::u16string& section);
    int32_t getDBDetails(std::vector<std::u16string>& pathList, const std::u16string& separator,
                         const std::u16string& defaultDB);
    void SetCommandSequence(const std::u16string& target, const std::u16string& command);
    std::u16string GetCommandSequence(const std::u16string& moduleName);
    void GetValueNames(const std::u16string& section, std::vector<std::u16string>& list);

    // Which root this store chose.
    platform::RootKey root() const { return fRKEY; }

protected:
    // Chooses the root: the local machine when this process may open (or create) the base key
    // there with full access, else the current user.
    explicit OrvoRegStore(OrvoRegTraits traits);

    // Only the main store offers it.
    void getKeyNames(const std::u16string& section, std::vector<std::u16string>& list);

private:
    platform::RegistryKey GetRegistryAtSection(const std::u16string& section, bool readOnly) const;

    platform::RootKey fRKEY;
    OrvoRegTraits fTraits;
};

} // namespace suite
