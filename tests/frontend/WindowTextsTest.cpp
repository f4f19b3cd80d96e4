/*
 * Checks how a path is shortened to a pixel width and how wide a status text may grow. The cuts
 * are measured with the simple width function below, so each expected text can be counted by hand.
 */
#include "frontend/WindowTexts.h"

#include "platform/TextConv.h"

#include <gtest/gtest.h>

namespace {

// Every code unit 10 pixels wide, "W" 20: enough to see where the cut falls.
int width(std::u16string_view text) {
    int w = 0;
    for (const char16_t c : text)
        w += c == u'W' ? 20 : 10;
    return w;
}

// The last delimiter and the file name are kept, and the start fills what is left: 150 pixels less
// 90 for "\SHOP.FDB" and 30 for the ellipsis leave 60 - 30 = 30, hence "C:\". In the surrogate
// case three units would fit, but the third is half a pair, so only "ab" stays.
TEST(PathElision, KeepsTheStartAndTheFileName) {
    struct Case {
        const char* name;
        std::u16string path;
        int width;
        std::u16string shown;
    };
    const Case cases[] = {
        {"fits exactly", u"C:\\Orvo\\SHOP.FDB", 160, u"C:\\Orvo\\SHOP.FDB"},
        {"empty", u"", 0, u""},
        {"one unit too long", u"C:\\Orvo\\SHOP.FDB", 150, u"C:\\...\\SHOP.FDB"},
        {"server form, forward delimiters", u"localhost/3050:/srv/orvo/shop.fdb", 200,
         u"localhos.../shop.fdb"},
        {"mixed delimiters: the last one counts", u"srv:C:/Data\\Shops\\x.fdb", 150,
         u"srv:C:...\\x.fdb"},
        {"a wide letter costs two narrow ones", u"WWWWW\\SHOP.FDB", 140, u"W...\\SHOP.FDB"},
        {"only the ellipsis and the name fit", u"C:\\Data\\SHOP.FDB", 120, u"...\\SHOP.FDB"},
        {"the name itself too long", u"C:\\Data\\AVERYLONGNAME.FDB", 120, u"...\\AVERY..."},
        {"no delimiter", u"SHOPDATABASE.FDB", 100, u"SHOPDAT..."},
        {"not even the ellipsis fits", u"C:\\Data\\SHOP.FDB", 20, u"..."},
        {"a surrogate pair is not split", u"ab\U0001F600cdef\\x.fdb", 120, u"ab...\\x.fdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string shown = frontend::elidePath(c.path, c.width, width);
        EXPECT_EQ(platform::toUtf8(shown), platform::toUtf8(c.shown));
        // The ellipsis is returned even where it does not fit, 30 pixels into 20, so the limit is
        // checked only from its own width up.
        if (shown != c.path && c.width >= width(frontend::kEllipsis)) {
            EXPECT_LE(width(shown), c.width);
        }
    }
}

// The room is client less left, 526 - 56 = 470, and caps the 900. A start beyond the edge gives 0,
// not -74.
TEST(StatusWidth, StaysInsideTheClientArea) {
    struct Case {
        int text, left, client, width;
    };
    for (const Case& c : {Case{300, 56, 526, 300}, Case{470, 56, 526, 470}, Case{900, 56, 526, 470},
                          Case{50, 600, 526, 0}}) {
        SCOPED_TRACE(std::to_string(c.text) + " from " + std::to_string(c.left));
        EXPECT_EQ(frontend::statusWidth(c.text, c.left, c.client), c.width);
    }
}

} // namespace
