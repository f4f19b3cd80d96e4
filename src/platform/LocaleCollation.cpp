/*
 * Turns text into byte strings that can be compared directly in place of a case-blind,
 * locale-aware comparison. The constructors fix the locale in Impl, and sortKey then applies its
 * rules, through LCMapStringEx on Windows and an ICU collator elsewhere. Keys from different
 * locales or from the two systems must not be mixed, since each has its own byte layout.
 * ignoreCaseSortKey goes through the same path with one collator per thread.
 */
#include "platform/LocaleCollation.h"

#include "platform/Failure.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unicode/coll.h>
#include <unicode/locid.h>
#endif

namespace platform {

#ifdef _WIN32

struct IgnoreCaseCollator::Impl {
    std::wstring locale; // empty: the user's default
};

IgnoreCaseCollator::IgnoreCaseCollator() : fImpl(std::make_unique<Impl>()) {}

IgnoreCaseCollator::IgnoreCaseCollator(const std::string& localeName)
    : fImpl(std::make_unique<Impl>()) {
    // Widens byte by byte, which suits plain ASCII names such as "de-DE".
    fImpl->locale.assign(localeName.begin(), localeName.end());
}

std::string IgnoreCaseCollator::sortKey(std::u16string_view text) const {
    const wchar_t* locale =
        fImpl->locale.empty() ? LOCALE_NAME_USER_DEFAULT : fImpl->locale.c_str();
    const auto* source = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    // LCMapStringEx rejects a zero length, so empty text gets the empty key here instead of ending
    // in a Failure.
    if (length == 0)
        return {};
    // With no destination the call only returns the size needed, in bytes for a sort key, and the
    // second call fills exactly that much.
    const int need = LCMapStringEx(locale, flags, source, length, nullptr, 0, nullptr, nullptr, 0);
    if (need <= 0)
        throw Failure("Cannot build a sort key");
    std::string key(static_cast<std::size_t>(need), '\0');
    LCMapStringEx(locale, flags, source, length, reinterpret_cast<LPWSTR>(key.data()), need,
                  nullptr, nullptr, 0);
    while (!key.empty() && key.back() == '\0')
        key.pop_back();
    return key;
}

std::string IgnoreCaseCollator::localeName() const {
    if (!fImpl->locale.empty())
        return std::string(fImpl->locale.begin(), fImpl->locale.end());
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
    GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH);
    std::wstring name(buffer);
    return std::string(name.begin(), name.end());
}

#else

struct IgnoreCaseCollator::Impl {
    std::unique_ptr<icu::Collator> collator;
    std::string locale;
    // Scratch space that the const sortKey writes to, which is why two threads must not share one
    // object.
    mutable std::vector<uint8_t> buffer = std::vector<uint8_t>(256);

    explicit Impl(const icu::Locale& requested) {
        // ICU reads a C or POSIX locale as en_US_POSIX, whose rules keep letter case apart even
        // at secondary strength.
        const std::string name = requested.getName();
        const std::string language = requested.getLanguage();
        const std::string variant = requested.getVariant();
        // An empty language also counts, so a request for the root locale takes this branch too.
        const bool posix =
            language.empty() || language == "c" || language == "posix" || variant == "POSIX";
        const icu::Locale& effective = posix ? icu::Locale::getRoot() : requested;
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(effective, status));
        if (U_FAILURE(status) || !collator)
            throw Failure("Cannot open the collation of locale '" + name + "'");
        // Secondary strength: base letters and accents count, case (tertiary) does not.
        collator->setStrength(icu::Collator::SECONDARY);
        const char* effectiveName = effective.getName();
        // The root locale's own name is the empty string.
        locale = *effectiveName ? effectiveName : "root";
    }
};

IgnoreCaseCollator::IgnoreCaseCollator()
    : fImpl(std::make_unique<Impl>(icu::Locale::getDefault())) {}

IgnoreCaseCollator::IgnoreCaseCollator(const std::string& localeName)
    : fImpl(std::make_unique<Impl>(icu::Locale(localeName.c_str()))) {}

std::string IgnoreCaseCollator::sortKey(std::u16string_view text) const {
    auto& buffer = fImpl->buffer;
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t need = fImpl->collator->getSortKey(source, length, buffer.data(),
                                               static_cast<int32_t>(buffer.size()));
    // ICU returns the full size even when the key did not fit. A key of 300 bytes in the first 256
    // grows the buffer to 300 and is built again, giving a 299-byte result. The buffer stays grown
    // for later calls.
    if (need > static_cast<int32_t>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(need));
        need = fImpl->collator->getSortKey(source, length, buffer.data(),
                                           static_cast<int32_t>(buffer.size()));
    }
    if (need <= 0)
        throw Failure("Cannot build a sort key");
    // The key ends in a zero byte, which is the only zero in it.
    return std::string(reinterpret_cast<const char*>(buffer.data()),
                       static_cast<std::size_t>(need - 1));
}

std::string IgnoreCaseCollator::localeName() const {
    return fImpl->locale;
}

#endif

// Defaulted here, where Impl is complete, because unique_ptr needs that to delete it. A moved-from
// object holds no Impl and may only be destroyed or assigned to.
IgnoreCaseCollator::~IgnoreCaseCollator() = default;
IgnoreCaseCollator::IgnoreCaseCollator(IgnoreCaseCollator&&) noexcept = default;
IgnoreCaseCollator& IgnoreCaseCollator::operator=(IgnoreCaseCollator&&) noexcept = default;

std::string ignoreCaseSortKey(std::u16string_view text) {
    // Built on a thread's first call, so a later change of the default locale does not reach that
    // thread's keys.
    thread_local const IgnoreCaseCollator collator;
    return collator.sortKey(text);
}

} // namespace platform
