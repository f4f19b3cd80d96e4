#include "dialogs/MessageLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using dialogs::layoutMessage;
using dialogs::MessageLayout;
using dialogs::MessageLayoutInput;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}
QT_END_NAMESPACE

namespace {

constexpr int kLine = 16; // one line of the message font in these cases

// A message of `width` pixels on `lines` lines that, wrapped, fills each line to the width.
MessageLayoutInput message(int width, int lines = 1) {
    MessageLayoutInput in;
    in.text = QSize(width, lines * kLine);
    in.wrappedHeight = [width, lines](int wrapAt) {
        return lines * ((width + wrapAt - 1) / wrapAt) * kLine;
    };
    in.lineHeight = kLine;
    in.iconShown = true;
    in.icon = QSize(32, 32);
    in.captionWidths = {20};
    in.buttonHeight = 25;
    in.screenWidth = 1024; // wraps above 612, at 592
    return in;
}

struct Case {
    const char* name;
    MessageLayoutInput in;
    QSize client;
    QRect label;
    QRect image; // checked only with an icon kind
    std::vector<QRect> buttons;
    QRect checkBox;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    // One word, one narrow caption: the minimum size; text and icon centred on y = 32.
    c.push_back({"one word",
                 message(30),
                 {220, 120},
                 {57, 24, 30, 16},
                 {10, 16, 32, 32},
                 {{133, 10, 75, 25}},
                 {}});
    // Two lines: text and icon start at 18; height = text + buttons + 67.
    c.push_back({"two lines",
                 message(100, 2),
                 {220, 124},
                 {57, 18, 100, 32},
                 {10, 18, 32, 32},
                 {{133, 10, 75, 25}},
                 {}});
    {
        // Two lines of a small font, still under 28 high: the icon follows the text's top.
        Case k{"two short lines", message(100, 2),     {220, 120}, {57, 19, 100, 26},
               {10, 19, 32, 32},  {{133, 10, 75, 25}}, {}};
        k.in.text.setHeight(26);
        k.in.lineHeight = 13;
        c.push_back(k);
    }
    // Exactly at the wrap limit: not wrapped.
    c.push_back({"at the limit",
                 message(612),
                 {57 + 612 + 10, 120},
                 {57, 24, 612, 16},
                 {10, 16, 32, 32},
                 {{679 - 2 - 10 - 75, 10, 75, 25}},
                 {}});
    // One pixel over: wrapped at half the screen + 80, measured again.
    c.push_back({"over the limit",
                 message(613),
                 {57 + 592 + 10, 124},
                 {57, 18, 592, 32},
                 {10, 18, 32, 32},
                 {{659 - 2 - 10 - 75, 10, 75, 25}},
                 {}});
    {
        // No icon kind: text at 10; the unused image stays where it was designed.
        Case k{"no icon",
               message(250),
               {270, 120},
               {10, 24, 250, 16},
               {12, 12, 32, 32},
               {{270 - 2 - 10 - 75, 10, 75, 25}},
               {}};
        k.in.iconShown = false;
        c.push_back(k);
    }
    {
        // An icon kind that loads nothing: an empty image still moves the text to 25.
        Case k{"unknown icon kind", message(30),         {220, 120}, {25, 24, 30, 16},
               {10, 32, 0, 0},      {{133, 10, 75, 25}}, {}};
        k.in.icon = QSize(0, 0);
        c.push_back(k);
    }
    {
        // A caption 90 wide makes every button 98; three of them set the width (3 x 105 + 13).
        Case k{"wide caption",
               message(30),
               {328, 120},
               {57, 24, 30, 16},
               {10, 16, 32, 32},
               {{326 - 10 - 98 - 2 * 105, 10, 98, 25},
                {326 - 10 - 98 - 105, 10, 98, 25},
                {326 - 10 - 98, 10, 98, 25}},
               {}};
        k.in.captionWidths = {20, 90, 40};
        c.push_back(k);
    }
    {
        // Three narrow captions, 30 high: the last rightmost, 10 from the edge, 7 apart.
        Case k{"three captions",
               message(30),
               {259, 120},
               {57, 24, 30, 16},
               {10, 16, 32, 32},
               {{257 - 10 - 75 - 2 * 82, 10, 75, 30},
                {257 - 10 - 75 - 82, 10, 75, 30},
                {257 - 10 - 75, 10, 75, 30}},
               {}};
        k.in.captionWidths = {10, 10, 10};
        k.in.buttonHeight = 30;
        c.push_back(k);
    }
    {
        // A check box adds 32 and sits 8 above the bottom of the message area, to the right edge.
        Case k{"check box",
               message(30),
               {220, 152},
               {57, 24, 30, 16},
               {10, 16, 32, 32},
               {{133, 10, 75, 25}},
               {57, 152 - 2 - 45 - 17 - 8, 220 - 57, 17}};
        k.in.checkBoxHeight = 17;
        c.push_back(k);
    }
    {
        // At 150 % density the icon and the strip are larger; the layout lengths are not, but
        // the height makes room for them: the icon's bottom (56) + 20 + 2 + the strip (68).
        Case k{"dense screen",
               message(45, 1),
               {220, 146 + 32},
               {73, 24, 45, 16},
               {10, 8, 48, 48},
               {{133, 10, 75, 25}},
               {73, 178 - 2 - 68 - 20 - 8, 220 - 73, 20}};
        k.in.icon = QSize(48, 48);
        k.in.stripHeight = 68;
        k.in.checkBoxHeight = 20;
        c.push_back(k);
    }
    {
        // A narrow screen wraps early: half of 640 + 100.
        Case k{"narrow screen",
               message(421),
               {57 + 400 + 10, 124},
               {57, 18, 400, 32},
               {10, 18, 32, 32},
               {{467 - 2 - 10 - 75, 10, 75, 25}},
               {}};
        k.in.screenWidth = 640;
        c.push_back(k);
    }
    return c;
}

TEST(MessageLayout, EdgeCases) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const MessageLayout l = layoutMessage(c.in);
        EXPECT_EQ(l.client, c.client);
        EXPECT_EQ(l.label, c.label);
        EXPECT_EQ(l.image, c.image);
        EXPECT_EQ(l.buttons, c.buttons);
        EXPECT_EQ(l.checkBox, c.checkBox);
        EXPECT_EQ(l.wrapped, c.label.width() != c.in.text.width());

        // The panels always split the client area inside the one-pixel bevel.
        EXPECT_EQ(l.strip, QRect(1, c.client.height() - 1 - c.in.stripHeight, c.client.width() - 2,
                                 c.in.stripHeight));
        EXPECT_EQ(l.main.bottom() + 1, l.strip.top());
        EXPECT_EQ(l.main.topLeft(), QPoint(1, 1));
    }
}

// The same messages at the common densities: the fonts, the icon, the strip and the check box
// grow with the density, the layout's own lengths do not. Whatever the density, every part stays
// inside its panel and clear of the others. (The 96 dpi figures themselves are the table above.)
TEST(MessageLayout, NothingOverlapsAtAnyDensity) {
    struct Message {
        const char* name;
        int width, lines;
        bool icon;
        bool checkBox;
        std::vector<int> captions;
    };
    const Message messages[] = {
        {"one word", 30, 1, true, false, {20}},
        {"two lines", 100, 2, true, false, {20}},
        {"five lines", 200, 5, true, false, {20}},
        {"wrapped", 900, 1, true, false, {20}},
        {"check box", 150, 1, true, true, {20, 40}},
        {"check box, three lines", 150, 3, true, true, {20}},
        {"no icon", 30, 1, false, false, {20}},
        {"no icon, check box", 30, 1, false, true, {20, 20, 20}},
    };
    for (int dpi : {96, 120, 144, 192}) {
        const double scale = dpi / 96.0;
        auto scaled = [scale](int designed) { return int(std::lround(designed * scale)); };
        for (const Message& m : messages) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, " + m.name);
            const int line = scaled(kLine);
            MessageLayoutInput in;
            in.text = QSize(scaled(m.width), m.lines * line);
            in.wrappedHeight = [&](int wrapAt) {
                return m.lines * ((scaled(m.width) + wrapAt - 1) / wrapAt) * line;
            };
            in.lineHeight = line;
            in.iconShown = m.icon;
            in.icon = m.icon ? QSize(scaled(32), scaled(32)) : QSize();
            for (int c : m.captions)
                in.captionWidths.push_back(scaled(c));
            in.buttonHeight = 25;
            in.screenWidth = 1024;
            in.checkBoxHeight = m.checkBox ? scaled(17) : 0;
            in.stripHeight = scaled(45);
            const MessageLayout l = layoutMessage(in);

            EXPECT_GE(l.client.width(), 220);
            EXPECT_GE(l.client.height(), 120);
            EXPECT_EQ(l.strip.height(), in.stripHeight);
            EXPECT_EQ(l.main.bottom() + 1, l.strip.top());
            // The message area's parts, in its own coordinates.
            const QRect area(QPoint(0, 0), l.main.size());
            EXPECT_TRUE(area.contains(l.label)) << l.label.bottom() << " " << area.bottom();
            if (m.icon) {
                EXPECT_TRUE(area.contains(l.image)) << l.image.bottom() << " " << area.bottom();
                EXPECT_FALSE(l.image.intersects(l.label));
            }
            if (m.checkBox) {
                // It reaches the client area's right edge by design; vertically it stays inside.
                EXPECT_GE(l.checkBox.top(), 0);
                EXPECT_LE(l.checkBox.bottom(), area.bottom());
                EXPECT_FALSE(l.checkBox.intersects(l.label));
                if (m.icon) {
                    EXPECT_FALSE(l.checkBox.intersects(l.image));
                }
            }
            // The buttons, in the strip's coordinates, inside it and apart.
            const QRect strip(QPoint(0, 0), l.strip.size());
            for (std::size_t i = 0; i < l.buttons.size(); ++i) {
                EXPECT_TRUE(strip.contains(l.buttons[i]));
                if (i > 0) {
                    EXPECT_FALSE(l.buttons[i].intersects(l.buttons[i - 1]));
                }
            }
        }
    }
}

} // namespace
