/*
 * Puts one movable key object in front of whichever KeyBackend the platform supplies. Opening goes
 * through detail::openRootKey or an open key's own backend, and the private constructor turns the
 * result into a key that either holds a backend or remembers why it has none. Value and sub key
 * calls then go to the backend, or return the remembered status. Two free functions convert
 * between UTF-16 text and the bytes a text value carries.
 */
#include "platform/RegistryService.h"

#include <utility>

namespace platform {

RegistryKey::RegistryKey() noexcept = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&& other) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept = default;

// The initialisers read the member fBackend, not the emptied parameter, so it must stay declared
// before fStatus and fCreated. A backend overrules the passed status; without one, created is
// dropped.
RegistryKey::RegistryKey(std::unique_ptr<detail::KeyBackend> backend, RegStatus status,
                         bool created)
    : fBackend(std::move(backend)), fStatus(fBackend ? RegStatus::Ok : status),
      fCreated(fBackend && created) {
    // A backend that reports success without a key would leave the caller with nothing usable.
    if (!fBackend && fStatus == RegStatus::Ok)
        fStatus = RegStatus::Failed;
}

RegistryKey RegistryKey::open(RootKey root, std::u16string_view path, KeyAccess access,
                              OpenMode mode, RegistryView view) {
    // Starts as Failed so that a null backend with an untouched status still counts as a failure.
    RegStatus status = RegStatus::Failed;
    bool created = false;
    auto backend = detail::openRootKey(root, path, access, mode, view, status, created);
    return RegistryKey(std::move(backend), status, created);
}

RegistryKey RegistryKey::openSubKey(std::u16string_view path, KeyAccess access,
                                    OpenMode mode) const {
    if (!fBackend)
        return RegistryKey(nullptr, fStatus, false);
    RegStatus status = RegStatus::Failed;
    bool created = false;
    auto backend = fBackend->openSubKey(path, access, mode, status, created);
    return RegistryKey(std::move(backend), status, created);
}

RegStatus RegistryKey::queryValue(std::u16string_view name, RegValue& out) const {
    return fBackend ? fBackend->queryValue(name, out) : fStatus;
}

RegStatus RegistryKey::setValue(std::u16string_view name, std::uint32_t type,
                                std::span<const std::uint8_t> data) {
    return fBackend ? fBackend->setValue(name, type, data) : fStatus;
}

RegStatus RegistryKey::deleteValue(std::u16string_view name) {
    return fBackend ? fBackend->deleteValue(name) : fStatus;
}

RegStatus RegistryKey::valueNames(std::vector<std::u16string>& out) const {
    return fBackend ? fBackend->valueNames(out) : fStatus;
}

RegStatus RegistryKey::subKeyNames(std::vector<std::u16string>& out) const {
    return fBackend ? fBackend->subKeyNames(out) : fStatus;
}

RegStatus RegistryKey::deleteSubKey(std::u16string_view name) {
    return fBackend ? fBackend->deleteSubKey(name) : fStatus;
}

// Leaves the state of a default-constructed key: later calls return NotFound, and closing again
// changes nothing.
void RegistryKey::close() noexcept {
    fBackend.reset();
    fStatus = RegStatus::NotFound;
    fCreated = false;
}

std::vector<std::uint8_t> textToRegData(std::u16string_view text) {
    std::vector<std::uint8_t> data;
    data.reserve(text.size() * 2 + 2);
    for (const char16_t c : text) {
        // Low byte first whatever the host's byte order: "A" becomes 41 00, then the terminator 00
        // 00.
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

std::u16string regDataToText(std::span<const std::uint8_t> data) {
    std::u16string text;
    text.reserve(data.size() / 2);
    // Comparing i + 1 avoids size() - 1, which would wrap around for empty data.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

} // namespace platform
