// The warnings window as a real Win32 window, with a report far longer and wider than its text
// area: what it shows, how the caret, the selection and the view move, and how the keyboard
// leaves the text for "Close".
#include "Win32TestSupport.h"

#include "dialogs/win32/fm_warnings.h"
#include "platform/TextConv.h"

#include <gtest/gtest.h>

using dialogs::TextPos;
using dialogs::win32::ReportView;
using platform::wide;
using namespace win32test;

namespace {

struct SeenWarnings {
    SIZE client{};
    // In the parent's coordinates, with right and bottom edges, so the tests subtract to get
    // sizes.
    RECT memo{}, button{}, heading{};
    std::wstring title, headingText, memoClass;
    // Taken from the view's own text, not from the window text, so line splitting is tested too.
    // It stays empty if Memo1 has no ReportView.
    std::vector<std::u16string> lines;
    DWORD memoStyle = 0, style = 0, exStyle = 0;
    bool memoFocused = false;
};

// A report of the given rows, each wider than the text area, lines ending CR LF.
std::u16string longReport(int rows) {
    std::u16string text =
        u"POS Description               Product Name                         SKU  "
        u"Department\r\n\r\n";
    for (int i = 0; i < rows; ++i) {
        // The parentheses pick the constructor taking a count and a character, giving a string of
        // one letter.
        const std::u16string n(std::u16string::size_type(1), char16_t(u'A' + i % 26));
        text += u"COLA " + n + u"                        " + u"Cola zero sugar can 330 ml, tray";
        text += u"       1234567  Drinks and a long department name to run past the edge\r\n";
    }
    return text;
}

void showWith(const std::u16string& heading, const std::u16string& text, SeenWarnings& seen,
              const std::function<void(fm_warnings::TfmWarnings&)>& input) {
    // The hook refers to the arguments of this call, so it is replaced by an empty one as soon as
    // ShowWarnings returns.
    fm_warnings::SetBeforeShowHook([&](fm_warnings::TfmWarnings& f) {
        seen.client = clientSize(f.handle);
        seen.memo = rectInParent(f.Memo1);
        seen.button = rectInParent(f.LMDButton1);
        seen.heading = rectInParent(f.lb1);
        seen.title = textOf(f.handle);
        seen.headingText = textOf(f.lb1);
        seen.memoClass = classOf(f.Memo1);
        if (const ReportView* v = ReportView::of(f.Memo1))
            for (dialogs::TextIndex i = 0; i < v->text().lineCount(); ++i)
                seen.lines.push_back(v->text().lines().line(std::size_t(i)));
        seen.memoStyle = DWORD(GetWindowLongW(f.Memo1, GWL_STYLE));
        seen.style = DWORD(GetWindowLongW(f.handle, GWL_STYLE));
        seen.exStyle = DWORD(GetWindowLongW(f.handle, GWL_EXSTYLE));
        seen.memoFocused = GetFocus() == f.Memo1;
        // After the readings, so they describe the window as it opens. The input must arrange for
        // the window to be closed, or ShowWarnings does not return.
        input(f);
    });
    fm_warnings::ShowWarnings(heading, text);
    fm_warnings::SetBeforeShowHook({});
}

// Sent rather than posted, so the view has handled the key when this returns and the caller can
// read the new state at once. The modifiers stay down for both messages and are restored on
// return.
void sendKey(HWND view, WPARAM key, std::vector<int> held = {}) {
    HeldKeys keys(std::move(held));
    SendMessageW(view, WM_KEYDOWN, key, 1);
    // A repeat count of 1 with bits 30 and 31 set, as for a real release: the key was down before
    // and is now going up.
    SendMessageW(view, WM_KEYUP, key, LPARAM(1 | (3u << 30)));
}

// Mouse messages carry the client position in one value, x in the low word and y in the high word.
LPARAM at(POINT p) {
    return MAKELPARAM(p.x, p.y);
}

std::wstring clipboardText() {
    std::wstring text;
    // A clipboard that cannot be opened gives a text of its own, so a failed comparison does not
    // look like an empty copy.
    if (!OpenClipboard(nullptr))
        return L"(no clipboard)";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Copied before the unlock, because the pointer is good only while the memory is
            // locked.
            text = chars;
            GlobalUnlock(data);
        }
    }
    // The clipboard must be closed again before the view can open it for the next copy.
    CloseClipboard();
    return text;
}

TEST(WarningsWin32, LongReportInTheDesignedWindow) {
    const std::u16string heading =
        u"The following products have duplicates\r\nand might not be appear on the Quillet item "
        u"screen";
    const std::u16string text = longReport(5000);
    SeenWarnings s;
    showWith(heading, text, s,
             [](fm_warnings::TfmWarnings& f) { PostMessageW(f.LMDButton1, BM_CLICK, 0, 0); });
    EXPECT_EQ(s.client.cx, 713);
    EXPECT_EQ(s.client.cy, 384);
    EXPECT_EQ(s.title, L"Warnings");
    EXPECT_EQ(s.memo.left, 80);
    EXPECT_EQ(s.memo.top, 64);
    EXPECT_EQ(s.memo.right - s.memo.left, 605);
    EXPECT_EQ(s.memo.bottom - s.memo.top, 247);
    EXPECT_EQ(s.button.left, 580);
    EXPECT_EQ(s.button.top, 326);
    // 580 + 105 = 685, the right edge of the text area at 80 + 605, so the two line up.
    EXPECT_EQ(s.button.right - s.button.left, 105);
    EXPECT_EQ(s.button.bottom - s.button.top, 41);
    EXPECT_EQ(s.heading.left, 80);
    EXPECT_EQ(s.heading.right - s.heading.left, 505);
    EXPECT_EQ(s.heading.bottom - s.heading.top, 42);

    // The whole report, row for row: header, empty line, rows, the empty last line; no wrapping,
    // no scroll bars, focused.
    EXPECT_EQ(s.memoClass, L"VellicorReportView");
    // Fatal on a mismatch, because the lines below are read by index. The final CR LF of the
    // report opens one more, empty line, hence 3 and not 2 beyond the rows.
    ASSERT_EQ(s.lines.size(), 5000u + 3);
    EXPECT_EQ(s.lines[0], text.substr(0, text.find(u'\r')));
    EXPECT_EQ(s.lines[1], u"");
    EXPECT_EQ(s.lines[4],
              u"COLA C                        Cola zero sugar can 330 ml, tray       1234567  "
              u"Drinks and a long department name to run past the edge");
    EXPECT_EQ(s.lines.back(), u"");
    EXPECT_FALSE(s.memoStyle & (WS_HSCROLL | WS_VSCROLL));
    EXPECT_TRUE(s.memoStyle & WS_TABSTOP);
    EXPECT_TRUE(s.memoFocused);
    // Widening character by character is enough here, since the heading is ASCII. Its CR LF must
    // survive.
    EXPECT_EQ(s.headingText, std::wstring(heading.begin(), heading.end()));

    // The dialog frame with the system menu (close box) and the help button.
    EXPECT_TRUE(s.style & WS_SYSMENU);
    EXPECT_FALSE(s.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(s.exStyle & WS_EX_CONTEXTHELP);
}

TEST(WarningsWin32, CaretSelectionScrollingAndCopy) {
    const std::u16string text = longReport(5000);
    const dialogs::TextIndex lines = 5003;
    // Results are collected while the window is open and compared after it has closed. A fatal
    // assertion inside the hook would return before the click on Close is posted, and the window
    // would stay open.
    struct {
        dialogs::TextIndex page = 0, firstAtEnd = -1, firstAfterHome = -1, firstAfterPageDown = -1;
        dialogs::TextIndex firstAfterWheel = -1;
        TextPos caretAtEnd, caretAfterPageDown, caretAfterClick, caretAfterDrag;
        std::wstring typedLine, copied, allCopiedStart, word, rightOfEnd;
        bool scrolledRight = false, offsetBackAtHome = false;
    } r;
    SeenWarnings s;
    showWith(u"h", text, s, [&](fm_warnings::TfmWarnings& f) {
        ReportView& v = *ReportView::of(f.Memo1);
        HWND w = f.Memo1;
        // The number of lines that fit depends on the font, so the expected positions are all
        // given in terms of it.
        r.page = v.linesPerPage();
        // Typed text never goes in.
        SendMessageW(w, WM_CHAR, L'x', 1);
        r.typedLine = wide(v.text().lines().line(0));

        // Goes to the empty last line, 5002, which is also where the selection made next is
        // anchored.
        sendKey(w, VK_END, {VK_CONTROL});
        r.caretAtEnd = v.caret();
        r.firstAtEnd = v.firstVisibleLine();
        // Up a line with Shift: the last row's line break and the empty last line, selected.
        sendKey(w, VK_UP, {VK_SHIFT});
        // Extends to the end of the last row, so only the line break lies between the caret and
        // the anchor. Stopping after Shift+Up would have left more than that selected.
        sendKey(w, VK_END, {VK_SHIFT});
        sendKey(w, 'C', {VK_CONTROL});
        r.copied = clipboardText();

        sendKey(w, VK_HOME, {VK_CONTROL});
        r.firstAfterHome = v.firstVisibleLine();
        r.offsetBackAtHome = v.horizontalOffset() == 0;
        // From the top, Page Down moves caret and view by the same number of lines, so the caret
        // is again on the first visible line.
        sendKey(w, VK_NEXT);
        r.caretAfterPageDown = v.caret();
        r.firstAfterPageDown = v.firstVisibleLine();
        sendKey(w, VK_END);
        r.scrolledRight = v.horizontalOffset() > 0;
        sendKey(w, VK_HOME);

        // A click puts the caret on the cell under the pointer; a drag selects.
        const TextPos target{r.caretAfterPageDown.line + 2, 5};
        // The target is two lines below the first visible one, well inside a page of more than 5
        // lines. pointAt turns the text position into pixels, which keeps the test free of font
        // sizes.
        SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at(v.pointAt(target)));
        SendMessageW(w, WM_LBUTTONUP, 0, at(v.pointAt(target)));
        r.caretAfterClick = v.caret();
        // Drags from the start of the target line to column 4 of the next, which covers the whole
        // line, its break and the four letters COLA.
        SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at(v.pointAt({target.line, 0})));
        SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, at(v.pointAt({target.line + 1, 4})));
        SendMessageW(w, WM_LBUTTONUP, 0, at(v.pointAt({target.line + 1, 4})));
        r.caretAfterDrag = v.caret();
        // Ctrl+Insert copies just as Ctrl+C does; both are used in this test.
        sendKey(w, VK_INSERT, {VK_CONTROL});
        r.rightOfEnd = clipboardText();
        // A double click selects the word under the pointer.
        SendMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, at(v.pointAt({target.line, 36})));
        // Column 36 is inside the word: Cola starts at column 30 and zero takes columns 35 to 38.
        SendMessageW(w, WM_LBUTTONUP, 0, at(v.pointAt({target.line, 36})));
        sendKey(w, 'C', {VK_CONTROL});
        r.word = clipboardText();

        // The wheel scrolls the view, not the caret.
        const dialogs::TextIndex before = v.firstVisibleLine();
        // A negative delta turns the wheel down. The cast keeps its 16 bits in the high word,
        // where the handler reads them back as a signed number.
        SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
        r.firstAfterWheel = v.firstVisibleLine() - before;

        sendKey(w, 'A', {VK_CONTROL});
        sendKey(w, 'C', {VK_CONTROL});
        r.allCopiedStart = clipboardText().substr(0, 20);
        // Posted last, so the window closes only after every reading has been taken.
        PostMessageW(f.LMDButton1, BM_CLICK, 0, 0);
    });
    ASSERT_EQ(s.lines.size(), std::size_t(lines));
    EXPECT_EQ(r.typedLine, wide(s.lines[0]));
    EXPECT_GT(r.page, 5);
    EXPECT_EQ(r.caretAtEnd, (TextPos{lines - 1, 0}));
    // At the end of the text the last page is full: with 15 lines to a page the first visible line
    // is 5003 - 15 = 4988.
    EXPECT_EQ(r.firstAtEnd, lines - r.page);
    EXPECT_EQ(r.copied, L"\r\n"); // from the end of the last row to the end
    EXPECT_EQ(r.firstAfterHome, 0);
    EXPECT_TRUE(r.offsetBackAtHome);
    EXPECT_EQ(r.caretAfterPageDown, (TextPos{r.page, 0}));
    EXPECT_EQ(r.firstAfterPageDown, r.page);
    EXPECT_TRUE(r.scrolledRight);
    EXPECT_EQ(r.caretAfterClick, (TextPos{r.page + 2, 5}));
    EXPECT_EQ(r.caretAfterDrag, (TextPos{r.page + 3, 4}));
    EXPECT_EQ(r.rightOfEnd, wide(s.lines[std::size_t(r.page + 2)]) + L"\r\nCOLA");
    EXPECT_EQ(r.word, L"zero");
    EXPECT_EQ(r.firstAfterWheel, 3);
    EXPECT_EQ(r.allCopiedStart, wide(s.lines[0]).substr(0, 20));
}

// The keyboard's way out: Tab leaves the text for "Close", where Enter and Space press it;
// Escape, Enter and typing in the text do nothing.
fm_warnings::TfmWarnings* gWindow = nullptr;
// A timer callback is a plain function without captures, so the steps and what they find are kept
// in globals.
std::vector<std::function<void()>> gSteps;
// One entry for each turn, taken before that turn's step runs, so entry 1 shows the effect of step
// 0. gFocus runs parallel to it.
std::vector<bool> gOpen;
std::vector<HWND> gFocus;

void CALLBACK nextStep(HWND, UINT, UINT_PTR timer, DWORD) {
    // Windows timers repeat, so this one is ended at once; otherwise it would fire again alongside
    // the one set below.
    KillTimer(nullptr, timer);
    gOpen.push_back(gWindow && gWindow->modal.running());
    gFocus.push_back(GetFocus());
    // The state has been recorded by now, so a turn that finds the window closed or no steps left
    // still leaves its entry.
    if (gSteps.empty() || !gWindow || !gWindow->modal.running())
        return;
    // Moved out first, because the erase destroys the element it came from.
    auto step = std::move(gSteps.front());
    gSteps.erase(gSteps.begin());
    step();
    // Windows hands out timer messages only when no posted ones are waiting, so the next turn sees
    // the finished result. With no window and id 0 each call makes a new timer.
    SetTimer(nullptr, 0, 0, nextStep); // after what the step queued has been handled
}

TEST(WarningsWin32, TabLeavesTheTextSoEnterAndSpaceReachClose) {
    for (const WPARAM press : {WPARAM(VK_RETURN), WPARAM(VK_SPACE)}) {
        SCOPED_TRACE(press == VK_RETURN ? "Enter" : "Space");
        gOpen.clear();
        gFocus.clear();
        HWND memo = nullptr, button = nullptr;
        SeenWarnings s;
        bool shownTheSame = false;
        showWith(u"h", u"one\r\ntwo", s, [&](fm_warnings::TfmWarnings& f) {
            gWindow = &f;
            memo = f.Memo1;
            button = f.LMDButton1;
            // The steps run after the hook has returned, so they refer to variables of the test
            // body, which last until the window is closed.
            gSteps = {
                [&] {
                    postKey(memo, VK_ESCAPE);
                    postKey(memo, VK_RETURN);
                    PostMessageW(memo, WM_CHAR, L'x', 1);
                },
                [&] {
                    shownTheSame = ReportView::of(memo)->text().lines().line(0) == u"one";
                    postKey(memo, VK_TAB);
                },
                [&, press] {
                    // The focus is looked up when the step runs, so the key goes to wherever Tab
                    // led. If Tab had failed it would go to the text and close nothing.
                    postKey(GetFocus(), press);
                    // A button is pressed by Space when the key comes up, so the release has to
                    // follow; Enter acts when it goes down.
                    if (press == VK_SPACE)
                        PostMessageW(GetFocus(), WM_KEYUP, VK_SPACE, LPARAM(1 | (3u << 30)));
                },
                [&] {
                    // A safety exit: if the key did not close the window, this turn does, and the
                    // counts of turns and steps below then fail instead of the test hanging.
                    if (gWindow->modal.running()) // not closed: end the test's window
                        PostMessageW(button, BM_CLICK, 0, 0);
                },
            };
            SetTimer(nullptr, 0, 0, nextStep);
        });
        gWindow = nullptr;
        // A step's turn comes once what the step before queued has been handled; once the
        // window is closed no turn comes.
        ASSERT_GE(gOpen.size(), 3u);
        EXPECT_TRUE(gOpen[1]) << "Escape, Enter or typing in the text closed it";
        EXPECT_TRUE(shownTheSame);
        EXPECT_EQ(gFocus[1], memo);
        EXPECT_EQ(gFocus[2], button) << "Tab did not leave the text";
        // Three turns: before any input, after the ignored keys, and after Tab. A fourth would
        // mean that the window outlived the key press.
        EXPECT_EQ(gOpen.size(), 3u) << "the key on Close did not close it";
        // The safety exit is the one step that must be left unused.
        EXPECT_EQ(gSteps.size(), 1u);
    }
}

TEST(WarningsWin32, LineFeedsAloneBecomeLineBreaksAndTheCloseBoxEndsIt) {
    SeenWarnings s;
    // A lone LF and a lone CR each end a line, giving three lines. The return of showWith is
    // itself the proof that the close command ended the window.
    showWith(u"Heading", u"one\ntwo\rthree", s, [](fm_warnings::TfmWarnings& f) {
        PostMessageW(f.handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(s.lines, (std::vector<std::u16string>{u"one", u"two", u"three"}));
}

TEST(WarningsWin32, EmptyText) {
    SeenWarnings s;
    showWith(u"Heading", u"", s,
             [](fm_warnings::TfmWarnings& f) { PostMessageW(f.LMDButton1, BM_CLICK, 0, 0); });
    // An empty text is one empty line, not none.
    EXPECT_EQ(s.lines, std::vector<std::u16string>{u""});
}

TEST(WarningsWin32, HandedOverLinesAreShownAsTheyAre) {
    platform::TextLines lines;
    // Runs of spaces and letters beyond ASCII must come through as they are; the next line adds a
    // character stored as a surrogate pair and a tab.
    lines.append(u"Stra\u00dfe   caf\u00e9");
    lines.append(u"\u6f22\u5b57 \U0001F600\ttab");
    std::vector<std::u16string> shown;
    // showWith takes a single string, so this test sets its own hook to hand over ready-made
    // lines.
    fm_warnings::SetBeforeShowHook([&](fm_warnings::TfmWarnings& f) {
        const ReportView& v = *ReportView::of(f.Memo1);
        for (dialogs::TextIndex i = 0; i < v.text().lineCount(); ++i)
            shown.push_back(v.text().lines().line(std::size_t(i)));
        PostMessageW(f.LMDButton1, BM_CLICK, 0, 0);
    });
    fm_warnings::ShowWarnings(u"h", std::move(lines));
    fm_warnings::SetBeforeShowHook({});
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Stra\u00dfe   caf\u00e9",
                                                  u"\u6f22\u5b57 \U0001F600\ttab"}));
}

} // namespace
