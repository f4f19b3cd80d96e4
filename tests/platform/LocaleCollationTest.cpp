#include "platform/LocaleCollation.h"
#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using platform::IgnoreCaseCollator;

struct KeyCase {
    std::u16string a, b;
    bool equal;
};

void expectKeys(const IgnoreCaseCollator& collator, const KeyCase& c) {
    EXPECT_EQ(collator.sortKey(c.a) == collator.sortKey(c.b), c.equal)
        << "locale " << collator.localeName() << ": \"" << platform::toUtf8(c.a) << "\" vs \""
        << platform::toUtf8(c.b) << "\"";
}

const KeyCase kCommonCases[] = {
    {u"Cr\u00e8me", u"CR\u00c8ME", true}, // case only
    {u"Creme", u"Cr\u00e8me", false},     // accents count
    {u"abc", u"ABC", true},               //
    {u"abc", u"abd", false},              //
    {u"ab\u00adc", u"abc", true},         // a soft hyphen is ignored
#ifndef _WIN32
    {u"Stra\u00dfe", u"STRASSE", false}, // ICU keeps "ß" and "ss" apart; Windows does not
#endif
    {u"Apple Pie", u"apple pie", true}, //
    {u"Apple Pie", u"ApplePie", false}, // a blank counts
    {u"", u"", true},                   //
    {u"", u"a", false},                 //
#ifndef _WIN32
    // Windows' comparison tables (as Wine has them) keep Deseret case apart; ICU folds it.
    {u"\U00010400", u"\U00010428", true}, // case beyond the basic plane (Deseret)
#endif
    {u"\U00010400", u"\U00010401", false},
};

TEST(IgnoreCaseCollation, UsersLocale) {
    const IgnoreCaseCollator collator;
    for (const auto& c : kCommonCases)
        expectKeys(collator, c);
    // The free function gives the same keys.
    for (const auto& c : kCommonCases)
        EXPECT_EQ(platform::ignoreCaseSortKey(c.a), collator.sortKey(c.a));
}

#ifdef _WIN32
// Equal keys exactly where the system's own comparison, ignoring case, calls the texts equal.
TEST(IgnoreCaseCollation, KeysAgreeWithTheSystemComparison) {
    const IgnoreCaseCollator collator;
    const std::u16string extra[][2] = {
        {u"Stra\u00dfe", u"STRASSE"},
        {u"\U00010400", u"\U00010428"},
        {u"\u00c5ngstr\u00f6m", u"\u00e5NGSTR\u00d6M"},
    };
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    for (const auto& c : kCommonCases)
        pairs.emplace_back(c.a, c.b);
    for (const auto& e : extra)
        pairs.emplace_back(e[0], e[1]);
    for (const auto& [a, b] : pairs) {
        const std::wstring wa(a.begin(), a.end()), wb(b.begin(), b.end());
        const int compared = CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, wa.c_str(),
                                             static_cast<int>(wa.size()), wb.c_str(),
                                             static_cast<int>(wb.size()), nullptr, nullptr, 0);
        ASSERT_NE(compared, 0);
        EXPECT_EQ(collator.sortKey(a) == collator.sortKey(b), compared == CSTR_EQUAL)
            << "\"" << platform::toUtf8(a) << "\" vs \"" << platform::toUtf8(b) << "\"";
    }
}
#else
TEST(IgnoreCaseCollation, PosixLocalesFallBackToTheRoot) {
    for (const char* name : {"C", "POSIX", "en_US_POSIX", "C.UTF-8", ""}) {
        const IgnoreCaseCollator collator(name);
        EXPECT_EQ(collator.localeName(), "root") << name;
        for (const auto& c : kCommonCases)
            expectKeys(collator, c);
    }
}

TEST(IgnoreCaseCollation, NamedLocaleRulesApply) {
    const IgnoreCaseCollator root("");
    const IgnoreCaseCollator turkish("tr_TR");
    EXPECT_EQ(turkish.localeName(), "tr_TR");
    for (const auto& c : kCommonCases)
        expectKeys(turkish, c);
    // Turkish pairs dotless ı with I and dotted i with İ; elsewhere i and I are one letter.
    EXPECT_EQ(root.sortKey(u"i"), root.sortKey(u"I"));
    EXPECT_NE(turkish.sortKey(u"i"), turkish.sortKey(u"I"));
    EXPECT_EQ(turkish.sortKey(u"\u0131"), turkish.sortKey(u"I"));
    EXPECT_EQ(turkish.sortKey(u"i"), turkish.sortKey(u"\u0130"));
}

#endif

TEST(IgnoreCaseCollation, KeysOrderAndHash) {
    const IgnoreCaseCollator collator;
    EXPECT_LT(collator.sortKey(u"apple"), collator.sortKey(u"Banana"));
    EXPECT_LT(collator.sortKey(u"Banana"), collator.sortKey(u"cherry"));
    // A long text goes beyond the first key buffer.
    const std::u16string longText(5000, u'x');
    EXPECT_EQ(collator.sortKey(longText), collator.sortKey(std::u16string(5000, u'X')));
    EXPECT_NE(collator.sortKey(longText), collator.sortKey(longText + u"y"));

    std::unordered_set<std::string> seen;
    for (const char16_t* text : {u"Milk", u"MILK", u"milk", u"Mil\u00ADk", u"Milch"})
        seen.insert(collator.sortKey(text));
    EXPECT_EQ(seen.size(), 2u);
}

TEST(IgnoreCaseCollation, MovedCollatorKeepsWorking) {
    IgnoreCaseCollator first;
    const std::string key = first.sortKey(u"Abc");
    IgnoreCaseCollator second(std::move(first));
    EXPECT_EQ(second.sortKey(u"aBC"), key);
}

} // namespace
