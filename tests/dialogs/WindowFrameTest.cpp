/*
 * Checks the two steps that lay out a title bar: window flags decide which boxes it has, then the
 * bar's size and those boxes decide where caption and boxes go. Both work on plain values, so no
 * window is opened.
 */
#include "dialogs/WindowFrame.h"

#include <gtest/gtest.h>

using dialogs::TitleBoxes;

namespace {

TEST(WindowFrame, BoxesFollowTheFlags) {
    struct Case {
        Qt::WindowFlags flags;
        bool close;
        bool help;
    };
    // CustomizeWindowHint switches off Qt's default hints, so just the boxes named in a row can
    // count.
    const Qt::WindowFlags base = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    const Case cases[] = {
        {base, false, false},
        {base | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint, true, false},
        {base | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
             Qt::WindowContextHelpButtonHint,
         true, true},
        {base | Qt::WindowCloseButtonHint, false, false}, // no system menu, no boxes
        {Qt::Dialog, true, false}, // the platform's usual frame: system menu and close box
        {base | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
             Qt::WindowMaximizeButtonHint,
         false, false}, // a dialog frame shows no minimise or maximise box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        const TitleBoxes b = dialogs::titleBoxesFor(c.flags);
        EXPECT_EQ(b.close, c.close);
        EXPECT_EQ(b.help, c.help);
    }
}

TEST(WindowFrame, TitleBarLayout) {
    struct Case {
        QSize bar;
        TitleBoxes boxes;
        QRect caption, help, close; // the caption ends 4 pixels short of the first box
    };
    // Boxes are squares 6 pixels lower than the bar. At 300 x 22 they measure 16: close starts at
    // 300 - 3 - 16 = 281, help at 281 - 2 - 16 = 263. The caption runs from 8 to 263 - 4 = 259, a
    // width of 251. Without boxes it stops 3 pixels before the bar's end. An absent box has an
    // empty rectangle.
    const Case cases[] = {
        {{300, 22}, {false, false}, {8, 0, 289, 22}, {}, {}},
        {{300, 22}, {true, false}, {8, 0, 269, 22}, {}, {281, 3, 16, 16}},
        {{300, 22}, {true, true}, {8, 0, 251, 22}, {263, 3, 16, 16}, {281, 3, 16, 16}},
        {{528, 33}, {true, true}, {8, 0, 457, 33}, {469, 3, 27, 27}, {498, 3, 27, 27}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar.width());
        const dialogs::TitleBarLayout l = dialogs::titleBarLayout(c.bar, c.boxes);
        EXPECT_EQ(l.caption, c.caption);
        EXPECT_EQ(l.help, c.help);
        EXPECT_EQ(l.close, c.close);
    }
}

} // namespace
