#include "suite/OrvoRegStore.h"

#include "platform/AsciiText.h"
#include "platform/TextConv.h"
#include "platform/UniversalPath.h"
#include "suite/uUtilsBasic.h"

#include <bit>
#include <cstring>
#include <optional>

namespace suite {

namespace {

using platform::KeyAccess;
using platform::OpenMode;
using platform::RegistryKey;
using platform::RegStatus;
using platform::RegValue;
namespace regtype = platform::regtype;

const std::u16string kDatabaseList = std::u16string(kOrvoBaseKey) + u"\\Database\\List";

[[noreturn]] void raise(const char* what, const std::u16string& name) {
    throw ERegistryException(std::string(what) + " '" + platform::toUtf8(name) + "'");
}

[[noreturn]] void invalidType(const std::u16string& name) {
    raise("Invalid data type for", name);
}

// The value's data, or nothing when the key holds no such value.
std::optional<RegValue> query(const RegistryKey& key, const std::u16string& name) {
    RegValue value;
    if (key.queryValue(name, value) != RegStatus::Ok)
        return std::nullopt;
    return value;
}

// A text value: REG_SZ or REG_EXPAND_SZ (returned unexpanded), up to its first zero character.
std::optional<std::u16string> queryText(const RegistryKey& key, const std::u16string& name) {
    const auto value = query(key, name);
    if (!value)
        return std::nullopt;
    if (value->type != regtype::Sz && value->type != regtype::ExpandSz)
        invalidType(name);
    return platform::regDataToText(value->data);
}

void setOrRaise(RegistryKey& key, const std::u16string& name, std::uint32_t type,
                const std::vector<std::uint8_t>& data) {
    if (key.setValue(name, type, data) != RegStatus::Ok)
        raise("Failed to set data for", name);
}

std::vector<std::uint8_t> littleEndian(std::uint64_t bits, std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return data;
}

std::uint64_t fromLittleEndian(const std::vector<std::uint8_t>& data) {
    std::uint64_t bits = 0;
    for (std::size_t i = data.size(); i-- > 0;)
        bits = (bits << 8) | data[i];
    return bits;
}

// The file-name part of a module path: after the last "\" or ":" (and "/", the delimiter of
// paths on this kind of system).
std::u16string moduleFileName(const std::u16string& path) {
#ifdef _WIN32
    const std::size_t pos = path.find_last_of(u"\\:");
#else
    const std::size_t pos = path.find_last_of(u"\\:/");
#endif
    return pos == std::u16string::npos ? path : path.substr(pos + 1);
}

// Removes `name` below `parent` with everything under it, deepest keys first. Failures are left
// unreported: what can be removed is removed.
void deleteTree(RegistryKey& parent, const std::u16string& name) {
    {
        RegistryKey child = parent.openSubKey(name, KeyAccess::Full, OpenMode::Existing);
        std::vector<std::u16string> names;
        if (child && child.subKeyNames(names) == RegStatus::Ok) {
            for (const auto& sub : names)
                deleteTree(child, sub);
        }
    }
    parent.deleteSubKey(name);
}

// Replaces list with the names one read of a key gives (its values' or its subkeys'); empty when
// they cannot be read.
using NamesRead = RegStatus (RegistryKey::*)(std::vector<std::u16string>&) const;

void readNames(const RegistryKey& rk, NamesRead read, std::vector<std::u16string>& list) {
    std::vector<std::u16string> names;
    const RegStatus status = (rk.*read)(names);
    list.clear();
    if (status == RegStatus::Ok)
        list.insert(list.end(), names.begin(), names.end());
}

} // namespace

OrvoRegStore::OrvoRegStore(OrvoRegTraits traits)
    : fRKEY(platform::RootKey::CurrentUser), fTraits(traits) {
    try {
        const RegistryKey probe = RegistryKey::open(platform::RootKey::LocalMachine, kOrvoBaseKey,
                                                    KeyAccess::Full, OpenMode::Create);
        if (probe)
            fRKEY = platform::RootKey::LocalMachine;
    } catch (const platform::RegistryFileError&) {
        // A hive file that does not parse is reported, not hidden behind the other root: the
        // operator must learn which file and line to repair.
        throw;
    } catch (...) {
        // Any other trouble on the local machine leaves the store with the current user.
    }
}

OrvoRegStore::~OrvoRegStore() = default;

RegistryKey OrvoRegStore::GetRegistryAtSection(const std::u16string& section, bool readOnly) const {
    std::u16string path(kOrvoBaseKey);
    if (!section.empty())
        path += u"\\" + section;
    if (readOnly && fTraits.readOnlySections)
        return RegistryKey::open(fRKEY, path, KeyAccess::Read, OpenMode::Existing);
    return RegistryKey::open(fRKEY, path, KeyAccess::Full, OpenMode::Create);
}

std::u16string OrvoRegStore::readString(const std::u16string& section, const std::u16string& key,
                                        const std::u16string& def) {
    const RegistryKey rk = GetRegistryAtSection(section, true);
    if (!rk)
        return def;
    return queryText(rk, key).value_or(def);
}

void OrvoRegStore::writeString(const std::u16string& section, const std::u16string& key,
                               const std::u16string& value) {
    RegistryKey rk = GetRegistryAtSection(section, false);
    if (rk)
        setOrRaise(rk, key, regtype::Sz, platform::textToRegData(value));
}

int32_t OrvoRegStore::readInteger(const std::u16string& section, const std::u16string& key,
                                  int32_t def) {
    const RegistryKey rk = GetRegistryAtSection(section, true);
    if (!rk)
        return def;
    const auto value = query(rk, key);
    if (!value)
        return def;
    // The data is read into a 4-byte integer first: longer data fails before its type is looked
    // at, so a long text reports "Failed to get data" and a short one "Invalid data type".
    if (value->data.size() > sizeof(int32_t))
        raise("Failed to get data for", key);
    if (value->type != regtype::Dword)
        invalidType(key);
    return static_cast<int32_t>(static_cast<std::uint32_t>(fromLittleEndian(value->data)));
}

void OrvoRegStore::writeInteger(const std::u16string& section, const std::u16string& key,
                                int32_t value) {
    RegistryKey rk = GetRegistryAtSection(section, false);
    if (rk)
        setOrRaise(rk, key, regtype::Dword, littleEndian(static_cast<std::uint32_t>(value), 4));
}

double OrvoRegStore::readFloat(const std::u16string& section, const std::u16string& key) {
    const RegistryKey rk = GetRegistryAtSection(section, true);
    if (!rk)
        return 0;
    const auto value = query(rk, key);
    if (!value)
        return 0;
    if (value->data.size() > sizeof(double))
        raise("Failed to get data for", key);
    if (value->type != regtype::Binary || value->data.size() != sizeof(double))
        invalidType(key);
    return std::bit_cast<double>(fromLittleEndian(value->data));
}

void OrvoRegStore::writeFloat(const std::u16string& section, const std::u16string& key,
                              double value) {
    RegistryKey rk = GetRegistryAtSection(section, false);
    if (rk)
        setOrRaise(rk, key, regtype::Binary,
                   littleEndian(std::bit_cast<std::uint64_t>(value), sizeof(double)));
}

std::u16string OrvoRegStore::lastUsedDB() {
    std::u16string name = readString(u"Database", u"DefaultDatabase", u"");
    return platform::upperAscii(std::move(name));
}

void OrvoRegStore::setLastUsedDB(const std::u16string& value) {
    writeString(u"Database", u"DefaultDatabase", value);
}

std::u16string OrvoRegStore::getLastUsedDBPath(bool server) {
    const std::u16string name = lastUsedDB();
    return readString(u"Database\\List\\" + name, server ? u"ServerPath" : u"LocalPath", u"");
}

std::u16string OrvoRegStore::lastUser() {
    return readString(u"", u"LastUser", u"");
}

void OrvoRegStore::setLastUser(const std::u16string& value) {
    writeString(u"", u"LastUser", value);
}

void OrvoRegStore::deleteKey(const std::u16string& section, const std::u16string& key) {
    RegistryKey rk = GetRegistryAtSection(section, false);
    if (rk)
        rk.deleteValue(key);
}

void OrvoRegStore::deleteSection(const std::u16string& section) {
    const std::size_t pos = section.find_last_of(u"\\:");
    const std::u16string parent =
        pos == std::u16string::npos ? std::u16string() : section.substr(0, pos + 1);
    const std::u16string last = pos == std::u16string::npos ? section : section.substr(pos + 1);
    // An empty last part names no key below the parent: nothing is deleted, and nothing opened,
    // so neither the parent nor anything outside the section can be touched.
    if (last.empty())
        return;
    RegistryKey parentKey = GetRegistryAtSection(parent, false);
    if (parentKey)
        deleteTree(parentKey, last);
}

int32_t OrvoRegStore::getDBDetails(std::vector<std::u16string>& pathList,
                                   const std::u16string& separator,
                                   const std::u16string& defaultDB) {
    int32_t result = defaultDB.empty() ? 0 : -1;
    pathList.clear();
    const std::u16string defaultName = lastUsedDB();

    // Read access is all a list needs: settings this process may read but not write (a read-only
    // hive, a shop's copy) are listed like any other.
    const RegistryKey list =
        RegistryKey::open(fRKEY, kDatabaseList, KeyAccess::Read, OpenMode::Existing);
    if (!list)
        return result;
    std::vector<std::u16string> names;
    if (list.subKeyNames(names) != RegStatus::Ok || names.empty())
        return result;

    for (const auto& name : names) {
        const RegistryKey entry = RegistryKey::open(fRKEY, kDatabaseList + u"\\" + name,
                                                    KeyAccess::Read, OpenMode::Existing);
        if (!entry)
            continue;
        const std::u16string localPath = queryText(entry, u"LocalPath").value_or(u"");
        const std::u16string serverPath = queryText(entry, u"ServerPath").value_or(u"");
        pathList.push_back(name + separator + localPath + separator + serverPath);
        const auto index = static_cast<int32_t>(pathList.size()) - 1;
        if (!defaultDB.empty()) {
            if (platform::sameTextAscii(platform::universalFileName(localPath), defaultDB) ||
                platform::sameTextAscii(serverPath, defaultDB))
                result = index;
        } else if (platform::sameTextAscii(name, defaultName)) {
            result = index;
        }
    }
    return result;
}

void OrvoRegStore::SetCommandSequence(const std::u16string& target, const std::u16string& command) {
    writeString(u"IDEx\\" + target, u"COMMAND", command);
}

std::u16string OrvoRegStore::GetCommandSequence(const std::u16string& moduleName) {
    const std::u16string own = moduleFileName(uUtilsBasic::uu_getModuleName());
    const std::u16string result =
        readString(u"IDEx\\" + (moduleName.empty() ? own : moduleName), u"COMMAND", u"");
    // The running module's own slot is emptied whichever slot was read.
    SetCommandSequence(own, u"");
    return result;
}

void OrvoRegStore::GetValueNames(const std::u16string& section, std::vector<std::u16string>& list) {
    if (const RegistryKey rk = GetRegistryAtSection(section, true))
        readNames(rk, &RegistryKey::valueNames, list);
}

void OrvoRegStore::getKeyNames(const std::u16string& section, std::vector<std::u16string>& list) {
    if (const RegistryKey rk = GetRegistryAtSection(section, true))
        readNames(rk, &RegistryKey::subKeyNames, list);
}

} // namespace suite
