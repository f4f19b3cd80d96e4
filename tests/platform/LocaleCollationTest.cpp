#include "platform/LocaleCollation.h"
#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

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
    {u"Apple Pie", u"apple pie", true},   //
    {u"Apple Pie", u"ApplePie", false},   // a blank counts
    {u"", u"", true},                     //
    {u"", u"a", false},                   //
    {u"\U00010400", u"\U00010428", true}, // case beyond the basic plane (Deseret)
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

#ifndef _WIN32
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
