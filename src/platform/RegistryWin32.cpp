#ifdef _WIN32

// The registry backend of Windows: the system registry through the Win32 calls. The suite is a
// 32-bit program: its local-machine keys are opened in the 32-bit view (below Wow6432Node, as seen
// from a 64-bit program), so the 64-bit build reads and writes the settings the suite wrote. The
// flag goes with every call on such a key, sub keys and deletions included, as Windows asks.

#include "platform/RegistryService.h"
#include "platform/TextConv.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::detail {

namespace {

RegStatus toStatus(LONG rc) {
    switch (rc) {
    case ERROR_SUCCESS:
        return RegStatus::Ok;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return RegStatus::NotFound;
    case ERROR_ACCESS_DENIED:
        return RegStatus::AccessDenied;
    case ERROR_KEY_DELETED:
        return RegStatus::KeyDeleted;
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    // Every other argument is ours and valid; what the caller gave is a name (over-long).
    case ERROR_INVALID_PARAMETER:
    case ERROR_FILENAME_EXCED_RANGE:
        return RegStatus::InvalidName;
    default:
        return RegStatus::Failed;
    }
}

REGSAM toSam(KeyAccess access) {
    return access == KeyAccess::Full ? KEY_ALL_ACCESS : KEY_READ;
}

// The view flag for keys below a root. Current-user keys are not redirected: no flag.
REGSAM viewFlag(RootKey root, RegistryView view) {
    if (root != RootKey::LocalMachine)
        return 0;
    return view == RegistryView::Suite ? KEY_WOW64_32KEY : 0;
}

std::unique_ptr<KeyBackend> openUnder(HKEY parent, std::u16string_view path, KeyAccess access,
                                      REGSAM view, OpenMode mode, RegStatus& status, bool& created);

class Win32Key final : public KeyBackend {
public:
    Win32Key(HKEY key, KeyAccess access, REGSAM view) : fKey(key), fAccess(access), fView(view) {}
    ~Win32Key() override { RegCloseKey(fKey); }
    Win32Key(const Win32Key&) = delete;
    Win32Key& operator=(const Win32Key&) = delete;

    std::unique_ptr<KeyBackend> openSubKey(std::u16string_view path, KeyAccess access,
                                           OpenMode mode, RegStatus& status,
                                           bool& created) const override {
        return openUnder(fKey, path, access, fView, mode, status, created);
    }

    RegStatus queryValue(std::u16string_view name, RegValue& out) const override {
        const std::wstring valueName = wide(name);
        DWORD type = 0;
        DWORD size = 0;
        LONG rc = RegQueryValueExW(fKey, valueName.c_str(), nullptr, &type, nullptr, &size);
        // The value can grow between the size query and the read: ask again until it fits.
        while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
            std::vector<std::uint8_t> data(size);
            DWORD got = size;
            rc = RegQueryValueExW(fKey, valueName.c_str(), nullptr, &type,
                                  data.empty() ? nullptr : data.data(), &got);
            if (rc == ERROR_SUCCESS) {
                data.resize(got);
                out.type = type;
                out.data = std::move(data);
                return RegStatus::Ok;
            }
            if (rc == ERROR_MORE_DATA)
                size = got > size ? got : size * 2 + 16;
        }
        return toStatus(rc);
    }

    RegStatus setValue(std::u16string_view name, std::uint32_t type,
                       std::span<const std::uint8_t> data) override {
        const std::wstring valueName = wide(name);
        return toStatus(RegSetValueExW(fKey, valueName.c_str(), 0, type,
                                       data.empty() ? nullptr : data.data(),
                                       static_cast<DWORD>(data.size())));
    }

    RegStatus deleteValue(std::u16string_view name) override {
        const std::wstring valueName = wide(name);
        return toStatus(RegDeleteValueW(fKey, valueName.c_str()));
    }

    RegStatus valueNames(std::vector<std::u16string>& out) const override {
        return enumerate(out, [this](DWORD index, wchar_t* buffer, DWORD* length) {
            return RegEnumValueW(fKey, index, buffer, length, nullptr, nullptr, nullptr, nullptr);
        });
    }

    RegStatus subKeyNames(std::vector<std::u16string>& out) const override {
        return enumerate(out, [this](DWORD index, wchar_t* buffer, DWORD* length) {
            return RegEnumKeyExW(fKey, index, buffer, length, nullptr, nullptr, nullptr, nullptr);
        });
    }

    RegStatus deleteSubKey(std::u16string_view name) override {
        // Windows checks only the sub key's own rights; a key opened for reading refuses
        // every change here, as it does with the hive files.
        if (fAccess != KeyAccess::Full)
            return RegStatus::AccessDenied;
        const std::wstring keyName = wide(name);
        return toStatus(RegDeleteKeyExW(fKey, keyName.c_str(), fView, 0));
    }

private:
    // Names by index until the registry has no more; the buffer grows when a name does not fit.
    template <class Enum>
    static RegStatus enumerate(std::vector<std::u16string>& out, Enum&& next) {
        std::vector<std::u16string> names;
        std::wstring buffer(256, L'\0');
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(buffer.size());
            LONG rc = next(index, buffer.data(), &length);
            while (rc == ERROR_MORE_DATA && buffer.size() < 65536) {
                buffer.resize(buffer.size() * 4);
                length = static_cast<DWORD>(buffer.size());
                rc = next(index, buffer.data(), &length);
            }
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            if (rc != ERROR_SUCCESS)
                return toStatus(rc);
            names.push_back(fromWide(std::wstring_view(buffer.data(), length)));
        }
        out = std::move(names);
        return RegStatus::Ok;
    }

    HKEY fKey;
    KeyAccess fAccess;
    REGSAM fView;
};

std::unique_ptr<KeyBackend> openUnder(HKEY parent, std::u16string_view path, KeyAccess access,
                                      REGSAM view, OpenMode mode, RegStatus& status,
                                      bool& created) {
    created = false;
    // The path rules are ours, not left to the view flag's path walk (Wine's accepts a leading
    // "\" and takes "A\" for a key of its own there): one trailing "\" names the same key, an
    // empty name is refused.
    if (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    if (path.starts_with(u'\\') || path.find(u"\\\\") != std::u16string_view::npos) {
        status = RegStatus::InvalidName;
        return nullptr;
    }
    const std::wstring subKey = wide(path);
    HKEY key = nullptr;
    LONG rc;
    if (mode == OpenMode::Create) {
        DWORD disposition = 0;
        rc = RegCreateKeyExW(parent, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             toSam(access) | view, nullptr, &key, &disposition);
        created = rc == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
    } else {
        rc = RegOpenKeyExW(parent, subKey.c_str(), 0, toSam(access) | view, &key);
    }
    status = toStatus(rc);
    if (rc != ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<Win32Key>(key, access, view);
}

} // namespace

std::unique_ptr<KeyBackend> openRootKey(RootKey root, std::u16string_view path, KeyAccess access,
                                        OpenMode mode, RegistryView view, RegStatus& status,
                                        bool& created) {
    const HKEY rootKey = root == RootKey::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    return openUnder(rootKey, path, access, viewFlag(root, view), mode, status, created);
}

} // namespace platform::detail

namespace platform {

std::string registryRootLocation(RootKey root) {
    // The machine's keys are the suite's 32-bit view: say so, as a technician looking with
    // regedit finds them below Wow6432Node.
    return root == RootKey::LocalMachine ? "HKEY_LOCAL_MACHINE (32-bit view)" : "HKEY_CURRENT_USER";
}

} // namespace platform

#endif
