#include "dialogs/LineBreaks.h"

#include <gtest/gtest.h>

namespace {

struct BreakCase {
    const char* text;
    const char* shown;
};

TEST(LineBreaks, CrLfCrAndLfEachEndOneLine) {
    const BreakCase cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"a\r\nb", "a\nb"},
        {"a\rb", "a\nb"},
        {"a\nb", "a\nb"},
        // LF CR is two breaks, CR CR LF too: only the pair CR LF is one.
        {"a\n\rb", "a\n\nb"},
        {"a\r\r\nb", "a\n\nb"},
        {"a\r\n\r\nb\r", "a\n\nb\n"},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.text);
        dialogs::toLineFeeds(text);
        EXPECT_EQ(text, QString::fromLatin1(c.shown)) << c.text;
        EXPECT_EQ(dialogs::withLineFeeds(QString::fromLatin1(c.text)),
                  QString::fromLatin1(c.shown));
    }
}

TEST(LineBreaks, ATextWithoutCarriageReturnsKeepsItsBuffer) {
    // A report of many megabytes is not copied when there is nothing to change.
    QString text = QString::fromLatin1("a\nb");
    const QString shared = text;
    dialogs::toLineFeeds(text);
    EXPECT_EQ(text.constData(), shared.constData());
}

} // namespace
