#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Sort keys of the user's locale that ignore letter case only: two texts compare equal, ignoring
// case, exactly when their keys are equal, so keys can go into hash sets. Accents, "ß" against
// "ss" and the like still count; characters the locale ignores (a soft hyphen) do not.
//
// The object keeps its collator open for repeated use; one object serves one thread at a time.
class IgnoreCaseCollator {
public:
    // The user's locale. Under a C or POSIX locale, whose collation tells case apart, the
    // locale-independent root collation is used instead.
    IgnoreCaseCollator();
    // A named locale ("de_DE", "sv"; on Windows "de-DE"), with the same fallback for "C"/"POSIX".
    explicit IgnoreCaseCollator(const std::string& localeName);
    ~IgnoreCaseCollator();
    IgnoreCaseCollator(IgnoreCaseCollator&&) noexcept;
    IgnoreCaseCollator& operator=(IgnoreCaseCollator&&) noexcept;
    IgnoreCaseCollator(const IgnoreCaseCollator&) = delete;
    IgnoreCaseCollator& operator=(const IgnoreCaseCollator&) = delete;

    std::string sortKey(std::u16string_view text) const;

    // The locale whose rules are in use ("root" for the fallback).
    std::string localeName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

// One-off form of IgnoreCaseCollator::sortKey for the user's locale (a collator per thread is
// kept between calls).
std::string ignoreCaseSortKey(std::u16string_view text);

} // namespace platform
