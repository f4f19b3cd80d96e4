#include "dialogs/layout/FontCandidates.h"

#include "platform/AsciiText.h"

namespace dialogs::geometry {

namespace {

std::u16string_view trimmed(std::u16string_view s) {
    while (!s.empty() && s.front() == u' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == u' ')
        s.remove_suffix(1);
    return s;
}

} // namespace

FontCandidates fontCandidates(std::u16string_view family) {
    using Kind = FontCandidates::Kind;
    // Keeps the caller's spelling, without the outer spaces, as the first entry: " Tahoma " gives
    // "Tahoma", then "Verdana".
    const std::u16string f(trimmed(family));
    const auto is = [&f](std::u16string_view name) { return platform::sameTextAscii(f, name); };
    if (is(u"Consolas"))
        return {{f, u"Liberation Mono", u"DejaVu Sans Mono", u"Noto Mono", u"Nimbus Mono PS",
                 u"Courier New"},
                Kind::Monospace,
                true,
                false};
    if (is(u"Tahoma"))
        // Tahoma is a wide humanist face; DejaVu Sans shares its open shapes.
        return {{f, u"Verdana", u"DejaVu Sans", u"Liberation Sans", u"Nimbus Sans"},
                Kind::SansSerif,
                false,
                false};
    if (is(u"MS Sans Serif"))
        return {{f, u"Microsoft Sans Serif", u"Arial", u"Liberation Sans", u"Nimbus Sans",
                 u"DejaVu Sans"},
                Kind::SansSerif,
                false,
                false};
    if (is(u"Arial Rounded MT Bold"))
        return {{f, u"Arial", u"Liberation Sans", u"Nimbus Sans", u"DejaVu Sans"},
                Kind::SansSerif,
                false,
                true};
    // An unlisted name comes back alone and without hints, so families has at least one entry for
    // every input.
    return {{f}, Kind::Any, false, false};
}

} // namespace dialogs::geometry
