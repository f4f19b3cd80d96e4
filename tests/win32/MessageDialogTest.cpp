// The message dialogs as real Win32 windows: where their controls are, and what closes them.
#include "Win32TestSupport.h"

#include "dialogs/win32/AdvDialogs.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace geometry = dialogs::geometry;
using namespace win32test;

namespace dialogs::geometry {
// googletest finds PrintTo by argument-dependent lookup, so these overloads must sit in the
// namespace of the type they print. With them a failed comparison reads (10,16 32x32) instead of a
// dump of bytes.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << " " << r.width << "x" << r.height << ")";
}
inline void PrintTo(const Size& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}
} // namespace dialogs::geometry

namespace {

// A RECT holds right and bottom edges, a Rect holds width and height: left 133, top 10, right 208,
// bottom 35 becomes 133,10 75x25.
geometry::Rect plain(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// What the test read off the real window before it ran.
struct Seen {
    // Everything here is copied out while the dialog exists, because its window handles can no
    // longer be read once show returns.
    geometry::Message layout; // what the shared layout said
    geometry::MessageInput in;
    geometry::Size client;
    // Each rectangle is in the coordinates of that control's own parent, so two of them compare
    // directly only where the parents share an origin on the axis in question.
    geometry::Rect label, image, main, strip, checkBox;
    std::vector<geometry::Rect> buttons;
    std::vector<int> tabOrder; // control ids (buttons) in the order Tab visits them
    std::wstring title, message;
    DWORD style = 0, exStyle = 0;
    RECT window{};
    bool imageVisible = false;
};

// The defaults are the plainest dialog, one word, one button and an icon; a test changes only what
// it is about. An empty checkBox text also tells the layout test to skip the check box comparison.
struct Dialog {
    std::u16string msg = u"Done";
    std::vector<std::u16string> buttons{u"&Ok"};
    std::uint32_t type = AdvDialogs::IconInformation;
    int buttonHeight = 25;
    bool sysMenu = false, escCancels = false, altF4 = false;
    std::u16string checkBox;
};

// Shows the dialog; the input is queued for it before its modal loop starts.
int show(const Dialog& d, Seen& seen, const std::function<void(AdvDialogs::TMessageForm&)>& input) {
    // The hook runs inside CreateAdvMsgDialog, when the controls exist but the modal loop has not
    // started. It captures the arguments of show by reference, so it must not stay installed after
    // show returns.
    AdvDialogs::SetBeforeShowHook([&](AdvDialogs::TMessageForm& f) {
        seen.layout = f.layout;
        seen.in = f.measured;
        const SIZE c = clientSize(f.handle);
        seen.client = {c.cx, c.cy};
        seen.label = plain(rectInParent(f.MsgLabel));
        seen.image = plain(rectInParent(f.image));
        // The style bit belongs to the image alone. IsWindowVisible would also demand that its
        // parents are visible, which says nothing about whether the icon was hidden.
        seen.imageVisible = GetWindowLongW(f.image, GWL_STYLE) & WS_VISIBLE;
        seen.main = plain(rectInParent(f.pnMain));
        seen.strip = plain(rectInParent(f.pnButtons));
        if (f.checkBox)
            seen.checkBox = plain(rectInParent(f.checkBox));
        for (HWND b : f.buttons)
            seen.buttons.push_back(plain(rectInParent(b)));
        // The walk starts from the focused control, not from the first button, so the list also
        // proves where the focus begins.
        HWND first = GetFocus();
        // The walk ends when it comes back to its start. The limit of one more than the buttons
        // keeps it finite if it never does, and leaves room for a surplus tab stop to show: three
        // buttons may give up to four entries, and the fourth would fail the comparison.
        for (HWND h = first; h && seen.tabOrder.size() < f.buttons.size() + 1;) {
            seen.tabOrder.push_back(GetDlgCtrlID(h));
            h = GetNextDlgTabItem(f.handle, h, FALSE);
            if (h == first)
                break;
        }
        seen.title = textOf(f.handle);
        seen.message = textOf(f.MsgLabel);
        seen.style = DWORD(GetWindowLongW(f.handle, GWL_STYLE));
        seen.exStyle = DWORD(GetWindowLongW(f.handle, GWL_EXSTYLE));
        GetWindowRect(f.handle, &seen.window);
        // Last, so that all measurements are taken before the input can change anything. What it
        // posts waits in the queue until the modal loop runs.
        input(f);
    });
    // Blocks until the dialog is closed, so the queued input must end it or the test hangs here.
    const int result =
        AdvDialogs::CreateAdvMsgDialog(d.msg, d.buttons, d.type, u"Test", d.buttonHeight, d.sysMenu,
                                       d.escCancels, d.altF4, d.checkBox, u"Section", u"Key", 1);
    AdvDialogs::SetBeforeShowHook({});
    return result;
}

void pressEnter(AdvDialogs::TMessageForm&) {
    postKey(GetFocus(), VK_RETURN);
}

// Posted, not sent: a sent click would be handled inside the hook, before there is a modal loop to
// end.
void clickFirstButton(AdvDialogs::TMessageForm& f) {
    PostMessageW(f.buttons.at(0), BM_CLICK, 0, 0);
}

// Layout cases with the figures that do not depend on the fonts: the same lengths as the Linux
// build's table (minimum size, icon at 10 centred on y = 32, buttons 10 from the right and 7
// apart, the check box's 32 pixels).
struct LayoutCase {
    const char* name;
    Dialog dialog;
    std::function<void(const Seen&)> check;
};

// The checks outlive this function, so the one that needs the screen width captures it by value.
std::vector<LayoutCase> layoutCases() {
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    std::vector<LayoutCase> c;
    c.push_back({"one word, one button, an icon", Dialog{}, [](const Seen& s) {
                     EXPECT_EQ(s.client, (geometry::Size{220, 120}));
                     EXPECT_EQ(s.image, (geometry::Rect{10, 16, 32, 32}));
                     // The button's right edge is 133 + 75 = 208, which leaves its margin of 10
                     // inside 218, 2 less than the client width. The three-button case has the
                     // same difference, 257 against 259.
                     EXPECT_EQ(s.buttons.at(0), (geometry::Rect{133, 10, 75, 25}));
                     // 57 is the icon's left 10, its width 32 and a gap of 15.
                     EXPECT_EQ(s.label.left, 57);
                     // Centres a single line on y = 32 like the icon: a label 16 high starts at 14
                     // - 8 + 18 = 24 and ends at 40. The halving is an integer division, so an odd
                     // height of 15 starts at 25.
                     EXPECT_EQ(s.label.top, 14 - s.label.height / 2 + 18);
                 }});
    {
        Dialog d;
        d.msg = u"First line\r\nSecond line\r\n";
        c.push_back({"two lines, the trailing break dropped", d, [](const Seen& s) {
                         EXPECT_EQ(s.message, L"First line\r\nSecond line");
                         // With more than one line the centring gives way to a fixed top of 18,
                         // and the icon moves to the same top.
                         EXPECT_EQ(s.label.top, 18);
                         EXPECT_EQ(s.image.top, 18);
                         // The height grows only once the text needs it: a label of 28 gives 28 +
                         // 25 + 67 = 120, still the minimum, and one of 29 gives 121.
                         EXPECT_EQ(s.client.height, std::max(120, s.label.height + 25 + 67));
                     }});
    }
    {
        Dialog d;
        d.type = AdvDialogs::IconNone;
        c.push_back({"no icon", d, [](const Seen& s) {
                         EXPECT_EQ(s.label.left, 10);
                         EXPECT_FALSE(s.imageVisible);
                     }});
    }
    {
        Dialog d;
        d.type = AdvDialogs::IconNone;
        d.buttons = {u"A", u"B", u"C"};
        d.buttonHeight = 30;
        c.push_back(
            {"three captions", d, [](const Seen& s) {
                 EXPECT_EQ(s.client.width, 259); // 3 x (75 + 7) + 13
                 ASSERT_EQ(s.buttons.size(), 3u);
                 // The row is built from the right: the last button starts at 257 - 10 - 75 = 172,
                 // the ones before it at 90 and 8. The order of the captions is kept from left to
                 // right.
                 EXPECT_EQ(s.buttons[0], (geometry::Rect{257 - 10 - 75 - 2 * 82, 10, 75, 30}));
                 EXPECT_EQ(s.buttons[1], (geometry::Rect{257 - 10 - 75 - 82, 10, 75, 30}));
                 EXPECT_EQ(s.buttons[2], (geometry::Rect{257 - 10 - 75, 10, 75, 30}));
                 // The ids count up from 100 in caption order. They are also what the dialog
                 // returns for a pressed button.
                 EXPECT_EQ(s.tabOrder, (std::vector<int>{100, 101, 102}));
             }});
    }
    {
        Dialog d;
        std::u16string words;
        // Adds 15 characters at a time until there is at least one for every 4 pixels of screen
        // width. On a screen 1024 wide it stops at 270 characters, which pass the limit of 612
        // pixels at any average width above about 2.3.
        while (int(words.size()) * 4 < screen)
            words += u"word word word ";
        d.msg = words;
        c.push_back({"wider than half the screen + 100", d, [screen](const Seen& s) {
                         // Checks the premise first: if the font were so narrow that the text
                         // stayed under the limit, the figures below would not apply.
                         EXPECT_GT(s.in.text.width, screen / 2 + 100);
                         // The wrapped label is 20 narrower than the limit that triggers wrapping.
                         // For a width of 1024 that is 592, and the client width becomes 32 + 10 +
                         // 15 + 592 + 10 = 659.
                         EXPECT_EQ(s.label.width, screen / 2 + 80);
                         EXPECT_EQ(s.label.top, 18);
                         EXPECT_EQ(s.client.width, 32 + 10 + 15 + screen / 2 + 80 + 10);
                     }});
    }
    {
        Dialog d;
        d.checkBox = u"Do not show this again";
        c.push_back({"check box", d, [](const Seen& s) {
                         // The minimum height of 120 plus the 32 pixels of the check box.
                         EXPECT_EQ(s.client.height, 152);
                         EXPECT_EQ(s.checkBox.left, s.label.left);
                         EXPECT_EQ(s.checkBox.right(), s.client.width);
                         EXPECT_EQ(s.checkBox.bottom(), s.main.height - 8);
                     }});
    }
    return c;
}

// Each case is checked twice, the windows against the computed layout and then against fixed
// figures. The first catches a control that was not put where the layout said, the second a layout
// that itself changed.
TEST(MessageDialogWin32, ControlsAreWhereTheSharedLayoutPutsThem) {
    for (const LayoutCase& k : layoutCases()) {
        SCOPED_TRACE(k.name);
        Seen s;
        EXPECT_EQ(show(k.dialog, s, clickFirstButton), AdvDialogs::mrFirstButton);

        // Measured on the real windows: exactly what the layout computed from the measurements.
        EXPECT_EQ(s.client, s.layout.client);
        EXPECT_EQ(s.label, s.layout.label);
        // Without an icon the image is hidden, so its rectangle is not compared.
        if (k.dialog.type != AdvDialogs::IconNone) {
            EXPECT_EQ(s.image, s.layout.image);
        }
        EXPECT_EQ(s.buttons, s.layout.buttons);
        EXPECT_EQ(s.main, s.layout.main);
        EXPECT_EQ(s.strip, s.layout.strip);
        if (!k.dialog.checkBox.empty()) {
            EXPECT_EQ(s.checkBox, s.layout.checkBox);
        }
        k.check(s);

        // Centred on the primary screen, on top, titled as asked, no border icons.
        EXPECT_EQ(s.window.left,
                  (GetSystemMetrics(SM_CXSCREEN) - (s.window.right - s.window.left)) / 2);
        EXPECT_EQ(s.window.top,
                  (GetSystemMetrics(SM_CYSCREEN) - (s.window.bottom - s.window.top)) / 2);
        EXPECT_TRUE(s.exStyle & WS_EX_TOPMOST);
        EXPECT_FALSE(s.style & WS_SYSMENU);
        EXPECT_EQ(s.title, L"Test");
    }
}

// Keys and close requests, each queued for the open dialog; what it returns tells what closed it.
struct KeyCase {
    const char* name;
    bool sysMenu, escCancels, altF4;
    std::vector<int> held; // modifier keys down meanwhile
    std::function<void(AdvDialogs::TMessageForm&)> input;
    // 100 is the first button's id, 2 the cancel result.
    int expected;
};

TEST(MessageDialogWin32, KeysAndCloseRequests) {
    // Wraps an input that should be ignored. Posted messages are handled in order, so Enter comes
    // second: a dialog that ignored the input ends with 100, one that obeyed it has already ended
    // with 2. Without the Enter, a correctly ignored input would leave the dialog open for good.
    const auto then = [](std::function<void(HWND)> first) {
        return [first](AdvDialogs::TMessageForm& f) {
            first(f.handle);
            postKey(GetFocus(), VK_RETURN); // ends the dialog with the button if still open
        };
    };
    // The cases tell apart three ways to close: the Alt+F4 key, the system's close command
    // SC_CLOSE and a plain WM_CLOSE. The flags decide about the first two, while WM_CLOSE cancels
    // even with all of them off. With Shift held, F4 gets past the discarding and cancels although
    // altF4 is false.
    const std::vector<KeyCase> cases{
        {"Enter presses the focused button", false, false, false, {}, pressEnter, 100},
        {"Escape does nothing without EscCancels",
         false,
         false,
         false,
         {},
         then([](HWND) { postKey(GetFocus(), VK_ESCAPE); }),
         100},
        {"Escape cancels with EscCancels",
         false,
         true,
         false,
         {},
         [](AdvDialogs::TMessageForm&) { postKey(GetFocus(), VK_ESCAPE); },
         2},
        {"Alt+F4 is discarded",
         false,
         false,
         false,
         {},
         then([](HWND) { postKey(GetFocus(), VK_F4, true); }),
         100},
        {"Alt+F4 closes when allowed",
         false,
         false,
         true,
         {},
         [](AdvDialogs::TMessageForm&) { postKey(GetFocus(), VK_F4, true); },
         2},
        {"Alt+Shift+F4 is not the handler's",
         false,
         false,
         false,
         {VK_SHIFT},
         [](AdvDialogs::TMessageForm&) { postKey(GetFocus(), VK_F4, true); },
         2},
        {"the close box cancels",
         true,
         false,
         false,
         {},
         [](AdvDialogs::TMessageForm& f) { PostMessageW(f.handle, WM_SYSCOMMAND, SC_CLOSE, 0); },
         2},
        // What Wine makes of a window manager's Alt+F4 (or its menu): the close command. Without
        // a close box it is discarded as the key is, unless Alt+F4 is allowed.
        {"the window system's close command is discarded without a close box",
         false,
         false,
         false,
         {},
         then([](HWND w) { PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0); }),
         100},
        {"the window system's close command cancels where Alt+F4 is allowed",
         false,
         false,
         true,
         {},
         [](AdvDialogs::TMessageForm& f) { PostMessageW(f.handle, WM_SYSCOMMAND, SC_CLOSE, 0); },
         2},
        {"a close request of the program cancels without a close box",
         false,
         false,
         false,
         {},
         [](AdvDialogs::TMessageForm& f) { PostMessageW(f.handle, WM_CLOSE, 0, 0); },
         2},
    };
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(k.name);
        Dialog d;
        d.sysMenu = k.sysMenu;
        d.escCancels = k.escCancels;
        d.altF4 = k.altF4;
        // Lives for one pass of the loop, so its destructor releases the modifiers before the next
        // case. It must exist before show, as the key is handled during the modal loop.
        std::optional<HeldKeys> held;
        if (!k.held.empty())
            held.emplace(k.held);
        Seen s;
        EXPECT_EQ(show(d, s, k.input), k.expected);
        EXPECT_EQ(bool(s.style & WS_SYSMENU), k.sysMenu);
    }
}

TEST(MessageDialogWin32, TabMovesToTheNextButton) {
    Dialog d;
    d.buttons = {u"&Yes", u"&No"};
    Seen s;
    const int result = show(d, s, [](AdvDialogs::TMessageForm&) {
        postKey(GetFocus(), VK_TAB);
        // Both keys are addressed to the first button, since the focus has not moved yet when they
        // are posted. The result 101 shows that Enter, handled after Tab, presses the button that
        // has the focus by then.
        postKey(GetFocus(), VK_RETURN);
    });
    EXPECT_EQ(result, 101);
}

TEST(MessageDialogWin32, DlgInfoAndDlgErrorResults) {
    // The button gives 1 from both; a dialog closed another way gives 1 from DlgInfo and the
    // cancel from DlgError.
    AdvDialogs::SetBeforeShowHook(pressEnter);
    // The hook stays installed from one dialog to the next, so setting it once serves both calls.
    EXPECT_EQ(AdvDialogs::DlgInfo(u"Finished"), 1);
    EXPECT_EQ(AdvDialogs::DlgError(u"Failed"), 1);
    AdvDialogs::SetBeforeShowHook(
        [](AdvDialogs::TMessageForm& f) { PostMessageW(f.handle, WM_CLOSE, 0, 0); });
    EXPECT_EQ(AdvDialogs::DlgInfo(u"Finished"), 1);
    EXPECT_EQ(AdvDialogs::DlgError(u"Failed"), 2);
    // The window system's close command (a window manager's Alt+F4) leaves both open: their
    // button ends them.
    AdvDialogs::SetBeforeShowHook([](AdvDialogs::TMessageForm& f) {
        PostMessageW(f.handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        postKey(GetFocus(), VK_RETURN);
    });
    EXPECT_EQ(AdvDialogs::DlgInfo(u"Finished"), 1);
    // This is the telling call: had the close command cancelled, DlgError would give 2. DlgInfo
    // gives 1 either way.
    EXPECT_EQ(AdvDialogs::DlgError(u"Failed"), 1);
    AdvDialogs::SetBeforeShowHook({});
}

} // namespace
