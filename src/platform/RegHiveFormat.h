#pragma once

#ifndef _WIN32

#include "platform/RegistryService.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The in-memory form of one registry root and its .reg text syntax:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Korvane\Orvo]
//   "ProgramFolder"="C:\\Orvo\\"
//   @="default value"
//   "Count"=dword:0000002a
//   "Blob"=hex:01,02,03
//   "Path"=hex(2):25,00,00,00
//
// Files are read as UTF-8 (with or without a byte-order mark) or as UTF-16LE with its mark, and
// written as UTF-8 without a mark. A byte list may go on over several lines, each but the last
// ending in "\" (the Windows export wraps long lists so). Deletion entries ("[-key]", "name"=-)
// describe changes, not a state, and are refused.
namespace platform::hive {

// Names compare by their upper-case form, one UTF-16 unit at a time, as the registry compares them.
std::u16string foldName(std::u16string_view name);

// Limits the registry puts on names (in UTF-16 units).
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;
// Levels of keys below a root. Deeper trees would also be freed and written out by recursion.
inline constexpr std::size_t kMaxKeyDepth = 512;

struct HiveValue {
    std::u16string name;
    std::u16string folded;
    RegValue value;
};

class HiveKey {
public:
    explicit HiveKey(std::u16string name = {}) : fName(std::move(name)) {}

    const std::u16string& name() const { return fName; }

    HiveKey* findSubKey(std::u16string_view name) const;
    // Returns the sub key of that name, creating it (with the name's case as given) when missing.
    HiveKey& obtainSubKey(std::u16string_view name, bool& created);
    // False when there is no such sub key.
    bool removeSubKey(std::u16string_view name);
    // Sub keys in the registry's enumeration order.
    std::vector<const HiveKey*> subKeys() const;
    bool hasSubKeys() const { return !fSubKeys.empty(); }

    const HiveValue* findValue(std::u16string_view name) const;
    // Sets a value; an existing value keeps its place and the case of its name.
    void setValue(std::u16string_view name, RegValue value);
    bool removeValue(std::u16string_view name);
    const std::vector<HiveValue>& values() const { return fValues; }

    // Follows a list of names; null when a key on the way is missing.
    HiveKey* find(const std::vector<std::u16string>& path);

private:
    std::u16string fName;
    std::vector<HiveValue> fValues;
    std::map<std::u16string, std::unique_ptr<HiveKey>> fSubKeys; // by folded name
};

// The root's name as the files spell it: "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER".
std::u16string rootName(RootKey root);

// Splits a key path into its names. One trailing "\" is ignored; a leading "\", an empty name in
// the middle, an over-long name or one with a line break or zero character, and a path of more
// than kMaxKeyDepth names are refused.
bool splitKeyPath(std::u16string_view path, std::vector<std::u16string>& names);
// Whether a value name can be kept in the file (no line break or zero character, not over-long).
bool isStorableValueName(std::u16string_view name);

// Parses a hive file's bytes. `fileName` is only for the message of the RegistryFileError thrown
// when the text does not parse. Blank input is an empty root.
std::unique_ptr<HiveKey> parseHive(std::string_view bytes, RootKey root,
                                   const std::string& fileName);

// The file text of a root: UTF-8, "\n" line ends.
std::string formatHive(const HiveKey& rootKey, RootKey root);

} // namespace platform::hive

#endif
