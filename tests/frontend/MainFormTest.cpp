/*
 * Checks the main window's layout table and the texts shown on it, without creating a window. Text
 * width is passed in as a function, so the expected cuts follow from character counts and not from
 * a font. The status line test records what reaches the callback and compares the whole sequence,
 * so order and repeats count as much as the texts.
 */
#include "frontend/MainForm.h"
#include "frontend/StatusLines.h"
#include "frontend/WindowTexts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using frontend::FormRect;
using frontend::FormSize;
using frontend::kMainForm;
using frontend::MainControl;

// The bounds are inclusive: a control may touch the right or bottom edge of the client area but
// not pass it. A repeated name fails at its second control, where insert returns false.
TEST(MainForm, EveryControlLiesInsideTheClientAreaUnderItsOwnName) {
    std::set<std::u16string_view> names;
    for (const auto& control : kMainForm.controls) {
        SCOPED_TRACE(std::string(control.name.begin(), control.name.end()));
        EXPECT_TRUE(names.insert(control.name).second);
        EXPECT_GE(control.rect.left, 0);
        EXPECT_GE(control.rect.top, 0);
        EXPECT_LE(control.rect.right(), kMainForm.client.width);
        EXPECT_LE(control.rect.bottom(), kMainForm.client.height);
        EXPECT_GT(control.font.pixelHeight, 0);
    }
    // Looked up by MainControl, each is the one of that name.
    EXPECT_EQ(kMainForm[MainControl::lb1].name, u"lb1");
    EXPECT_EQ(kMainForm[MainControl::cbBackup].name, u"cbBackup");
    EXPECT_EQ(kMainForm[MainControl::cmStart].name, u"cmStart");
    EXPECT_EQ(kMainForm[MainControl::lbStatus1].name, u"lbStatus1");
    EXPECT_EQ(kMainForm[MainControl::lbStatus2].name, u"lbStatus2");
    EXPECT_TRUE(kMainForm[MainControl::cmStart].font.bold);
}

// Rectangles are left, top, width, height. In "one line" the box drops (15 - 13) / 2 = 1, the
// caption starts at 13 + 4 = 17 and gets 2 pixels beyond its 150, and the whole is 17 + 152 = 169
// wide. An empty caption still keeps the gap and those 2 pixels: 17 + 2 = 19.
TEST(MainForm, CheckBoxPartsFollowTheCaption) {
    struct Case {
        const char* name;
        int box;
        FormSize caption;
        int line;
        FormRect boxRect, captionRect;
        FormSize whole;
    };
    const Case cases[] = {
        // The caption a line of 15 pixels: the 13-pixel box 1 pixel down, caption 4 to its right.
        {"one line", 13, {150, 15}, 15, {0, 1, 13, 13}, {17, 0, 152, 15}, {169, 15}},
        // A caption lower than the box: the caption is centred on the box.
        {"small caption", 13, {40, 9}, 9, {0, 0, 13, 13}, {17, 2, 42, 9}, {59, 13}},
        // Two lines: the box stays on the first.
        {"two lines", 13, {90, 30}, 15, {0, 1, 13, 13}, {17, 0, 92, 30}, {109, 30}},
        {"no caption", 13, {0, 0}, 0, {0, 0, 13, 13}, {17, 6, 2, 0}, {19, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = frontend::checkBoxParts(c.box, c.caption, c.line);
        EXPECT_EQ(parts.box, c.boxRect);
        EXPECT_EQ(parts.caption, c.captionRect);
        EXPECT_EQ(parts.whole, c.whole);
    }
}

// The width limits the path's line alone, not the heading above it. At 10 pixels a code unit, 200
// pixels hold 20 units: 8 of the start, 3 for the ellipsis and 9 for "/SHOP.FDB". The tool tip is
// filled only when the path was cut.
TEST(MainForm, TheDatabaseCaptionCutsALongPathAndKeepsItWholeInTheToolTip) {
    const auto width = [](std::u16string_view text) { return static_cast<int>(text.size()) * 10; };
    const std::u16string path = u"srv/3050:/var/lib/orvo/stations/0042/SHOP.FDB";
    struct Case {
        const char* name;
        int width;
        std::u16string text, toolTip;
    };
    const Case cases[] = {
        {"fits", 1000, u"Database :\r\n" + path, u""},
        {"cut", 200, u"Database :\r\nsrv/3050.../SHOP.FDB", path},
        {"empty", 200, u"Database :\r\n", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty path is chosen by the case's name, so renaming that case would hand it the
        // long path.
        const auto caption =
            frontend::databaseCaption(std::string(c.name) == "empty" ? u"" : path, c.width, width);
        EXPECT_EQ(caption.text, c.text);
        EXPECT_EQ(caption.toolTip, c.toolTip);
    }
}

// What the two status lines show through a run's steps, waits and end.
TEST(StatusLines, StepsWaitsAndTheEnd) {
    struct Shown {
        frontend::StatusLine line;
        std::u16string text;
        bool now;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown;
    frontend::StatusLines lines(
        [&](frontend::StatusLine line, const std::u16string& text, bool now) {
            shown.push_back({line, text, now});
        });
    using L = frontend::StatusLine;
    lines.group(u"G1");
    lines.product(u"P1");
    lines.quiet(1);
    lines.quiet(1); // the same count is not shown again
    lines.quiet(2);
    // Zero ends the wait and puts back the caption that the count had covered, here P1.
    lines.quiet(0);
    lines.step(u"Saving...");
    lines.quiet(3);
    // The step has blanked the product line since, so this wait ends in kNoStatus and not in P1.
    lines.quiet(0);
    // A step covers the group and product captions without forgetting them, so both can be shown
    // again here.
    lines.restore();
    EXPECT_EQ(shown, (std::vector<Shown>{{L::Group, u"G1", false},
                                         {L::Product, u"P1", false},
                                         {L::Product, frontend::waitCaption(1), false},
                                         {L::Product, frontend::waitCaption(2), false},
                                         {L::Product, u"P1", false},
                                         {L::Group, u"Saving...", false},
                                         {L::Product, frontend::kNoStatus, true},
                                         {L::Product, frontend::waitCaption(3), false},
                                         {L::Product, frontend::kNoStatus, false},
                                         {L::Group, u"G1", false},
                                         {L::Product, u"P1", false}}));
    EXPECT_EQ(lines.text(L::Group), u"G1");
}

} // namespace
