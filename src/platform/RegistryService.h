#pragma once

#include "platform/Failure.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The registry as the suite sees it: keys opened by root + path + access, values with their type
// and raw data. On Windows this is the system registry; elsewhere every root is a hive file in the
// .reg text syntax (see RegHiveFile.h for where those files live).
namespace platform {

// The two roots the suite uses, numbered as Windows numbers their predefined handles.
enum class RootKey : std::uint32_t {
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
};

// Access asked for when a key is opened (the Windows access masks).
enum class KeyAccess : std::uint32_t {
    Read = 0x20019u, // KEY_READ
    Full = 0xF003Fu, // KEY_ALL_ACCESS
};

// Which of the two local-machine registries of 64-bit Windows a key is opened in. The suite is a
// 32-bit program, so its settings live in the 32-bit view whatever this build's bitness; other
// software's keys (the database client's installation) are read in this build's own view, where
// the libraries it can load are registered. Current-user keys are the same in both; the hive
// files elsewhere have one view only.
enum class RegistryView {
    Suite,  // the 32-bit view
    Native, // the view of this build's bitness
};

enum class OpenMode {
    Existing, // a missing key is not created
    Create,   // the key and any missing keys above it are created
};

// Value types as Windows numbers them. Any other number is kept as it is.
namespace regtype {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Sz = 1;
inline constexpr std::uint32_t ExpandSz = 2;
inline constexpr std::uint32_t Binary = 3;
inline constexpr std::uint32_t Dword = 4;
inline constexpr std::uint32_t DwordBigEndian = 5;
inline constexpr std::uint32_t Link = 6;
inline constexpr std::uint32_t MultiSz = 7;
inline constexpr std::uint32_t ResourceList = 8;
inline constexpr std::uint32_t FullResourceDescriptor = 9;
inline constexpr std::uint32_t ResourceRequirementsList = 10;
inline constexpr std::uint32_t Qword = 11;
} // namespace regtype

// A value's type and its data as raw bytes (text types: UTF-16LE with the terminating zero).
struct RegValue {
    std::uint32_t type = regtype::None;
    std::vector<std::uint8_t> data;

    friend bool operator==(const RegValue&, const RegValue&) = default;
};

// Outcome of a registry call. Missing things and refused access are ordinary outcomes, not
// exceptions: the suite turns them into defaults.
enum class RegStatus {
    Ok,
    NotFound,     // no such key or value
    AccessDenied, // the key is open read-only, or the process may not write where it asked to
    KeyDeleted,   // the open key has been removed meanwhile
    InvalidName,  // a name the registry cannot hold (empty path part, over-long, line breaks)
    Failed,       // any other failure (I/O, the operating system refused)
};

// A registry store that cannot be read at all: a hive file that exists but may not be read, or
// does not parse. The message names the file (and the line). Such a file is never written over.
class RegistryFileError : public Failure {
public:
    using Failure::Failure;
};

namespace detail {
class KeyBackend;
}

// An open registry key, closed when destroyed. Move-only. A default-constructed or failed key is
// "not open": every call on it returns the status of the failed open.
class RegistryKey {
public:
    RegistryKey() noexcept;
    ~RegistryKey();
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens root\path ("A\B\C"; "" is the root itself; one trailing "\" names the same key).
    // Names match without regard to case. Throws RegistryFileError for a hive that cannot be read.
    static RegistryKey open(RootKey root, std::u16string_view path, KeyAccess access, OpenMode mode,
                            RegistryView view = RegistryView::Suite);
    // Opens a key below this one, with the same rules, in the view this key was opened in.
    RegistryKey openSubKey(std::u16string_view path, KeyAccess access, OpenMode mode) const;

    bool isOpen() const noexcept { return fBackend != nullptr; }
    explicit operator bool() const noexcept { return isOpen(); }
    // Why the open failed (Ok for an open key).
    RegStatus status() const noexcept { return fStatus; }
    // Whether the open created the key.
    bool created() const noexcept { return fCreated; }

    // "" names the key's default value.
    RegStatus queryValue(std::u16string_view name, RegValue& out) const;
    RegStatus setValue(std::u16string_view name, std::uint32_t type,
                       std::span<const std::uint8_t> data);
    RegStatus deleteValue(std::u16string_view name);
    // Value names in the order the registry keeps them; sub key names sorted as the registry
    // enumerates them (by their upper-case form).
    RegStatus valueNames(std::vector<std::u16string>& out) const;
    RegStatus subKeyNames(std::vector<std::u16string>& out) const;
    // Removes a direct sub key that has no sub keys of its own (as the Windows call does).
    RegStatus deleteSubKey(std::u16string_view name);

    void close() noexcept;

private:
    RegistryKey(std::unique_ptr<detail::KeyBackend> backend, RegStatus status, bool created);

    std::unique_ptr<detail::KeyBackend> fBackend;
    RegStatus fStatus = RegStatus::NotFound;
    bool fCreated = false;
};

// Where a root's settings are kept, for people to read: the hive file on systems without a
// registry (with " (no such file)" when it is missing), the root's name on Windows.
std::string registryRootLocation(RootKey root);

// Text data as the registry stores it: UTF-16LE with the terminating zero.
std::vector<std::uint8_t> textToRegData(std::u16string_view text);
// The text of REG_SZ/REG_EXPAND_SZ data up to its first zero character (an odd last byte is
// ignored).
std::u16string regDataToText(std::span<const std::uint8_t> data);

namespace detail {

// What a backend provides for one open key. Implemented by the hive files (non-Windows) and by
// the Win32 registry calls.
class KeyBackend {
public:
    virtual ~KeyBackend() = default;
    virtual std::unique_ptr<KeyBackend> openSubKey(std::u16string_view path, KeyAccess access,
                                                   OpenMode mode, RegStatus& status,
                                                   bool& created) const = 0;
    virtual RegStatus queryValue(std::u16string_view name, RegValue& out) const = 0;
    virtual RegStatus setValue(std::u16string_view name, std::uint32_t type,
                               std::span<const std::uint8_t> data) = 0;
    virtual RegStatus deleteValue(std::u16string_view name) = 0;
    virtual RegStatus valueNames(std::vector<std::u16string>& out) const = 0;
    virtual RegStatus subKeyNames(std::vector<std::u16string>& out) const = 0;
    virtual RegStatus deleteSubKey(std::u16string_view name) = 0;
};

// Opens a key under a root; defined by the platform's backend.
std::unique_ptr<KeyBackend> openRootKey(RootKey root, std::u16string_view path, KeyAccess access,
                                        OpenMode mode, RegistryView view, RegStatus& status,
                                        bool& created);

} // namespace detail

} // namespace platform
