// The warnings window as a real Win32 window, with a report far longer and wider than its text
// area.
#include "Win32TestSupport.h"

#include "dialogs/win32/fm_warnings.h"

#include <gtest/gtest.h>

using namespace win32test;

namespace {

struct SeenWarnings {
    SIZE client{};
    RECT memo{}, button{}, heading{};
    std::wstring title, headingText, memoText;
    DWORD memoStyle = 0, style = 0, exStyle = 0;
    bool memoFocused = false;
    int memoLines = 0;
};

// A report of the given rows, each wider than the text area, lines ending CR LF.
std::u16string longReport(int rows) {
    std::u16string text =
        u"POS Description               Product Name                         SKU  "
        u"Department\r\n\r\n";
    for (int i = 0; i < rows; ++i) {
        const std::u16string n(std::u16string::size_type(1), char16_t(u'A' + i % 26));
        text += u"COLA " + n + u"                        " + u"Cola zero sugar can 330 ml, tray";
        text += u"       1234567  Drinks and a long department name to run past the edge\r\n";
    }
    return text;
}

fm_warnings::TfmWarnings* gWindow = nullptr;
bool gOpenAfterEscape = false;

void CALLBACK afterEscape(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    gOpenAfterEscape = gWindow && gWindow->modal.running();
    if (gWindow)
        PostMessageW(gWindow->LMDButton1, BM_CLICK, 0, 0);
}

void showWith(const std::u16string& heading, const std::u16string& text, SeenWarnings& seen,
              const std::function<void(fm_warnings::TfmWarnings&)>& input) {
    fm_warnings::SetBeforeShowHook([&](fm_warnings::TfmWarnings& f) {
        seen.client = clientSize(f.handle);
        seen.memo = rectInParent(f.Memo1);
        seen.button = rectInParent(f.LMDButton1);
        seen.heading = rectInParent(f.lb1);
        seen.title = textOf(f.handle);
        seen.headingText = textOf(f.lb1);
        seen.memoText = textOf(f.Memo1);
        seen.memoStyle = DWORD(GetWindowLongW(f.Memo1, GWL_STYLE));
        seen.style = DWORD(GetWindowLongW(f.handle, GWL_STYLE));
        seen.exStyle = DWORD(GetWindowLongW(f.handle, GWL_EXSTYLE));
        seen.memoFocused = GetFocus() == f.Memo1;
        seen.memoLines = int(SendMessageW(f.Memo1, EM_GETLINECOUNT, 0, 0));
        input(f);
    });
    fm_warnings::ShowWarnings(heading, text);
    fm_warnings::SetBeforeShowHook({});
}

TEST(WarningsWin32, LongReportInTheDesignedWindow) {
    const std::u16string heading =
        u"The following products have duplicates\r\nand might not be appear on the Quillet item "
        u"screen";
    const std::u16string text = longReport(5000);
    SeenWarnings s;
    showWith(heading, text, s, [](fm_warnings::TfmWarnings& f) {
        // Escape leaves it open; "Close" ends it. The thread timer's turn comes once the queued
        // Escape has been handled.
        postKey(f.Memo1, VK_ESCAPE);
        gOpenAfterEscape = false;
        gWindow = &f;
        SetTimer(nullptr, 0, 0, afterEscape);
    });
    EXPECT_TRUE(gOpenAfterEscape);
    EXPECT_EQ(s.client.cx, 713);
    EXPECT_EQ(s.client.cy, 384);
    EXPECT_EQ(s.title, L"Warnings");
    EXPECT_EQ(s.memo.left, 80);
    EXPECT_EQ(s.memo.top, 64);
    EXPECT_EQ(s.memo.right - s.memo.left, 605);
    EXPECT_EQ(s.memo.bottom - s.memo.top, 247);
    EXPECT_EQ(s.button.left, 580);
    EXPECT_EQ(s.button.top, 326);
    EXPECT_EQ(s.button.right - s.button.left, 105);
    EXPECT_EQ(s.button.bottom - s.button.top, 41);
    EXPECT_EQ(s.heading.left, 80);
    EXPECT_EQ(s.heading.right - s.heading.left, 505);
    EXPECT_EQ(s.heading.bottom - s.heading.top, 42);

    // The whole report, row for row: no wrapping, no scroll bars, editable, focused.
    EXPECT_EQ(s.memoText, std::wstring(text.begin(), text.end()));
    EXPECT_EQ(s.memoLines, 5000 + 3); // header, empty line, rows, the empty last line
    EXPECT_TRUE(s.memoStyle & ES_AUTOHSCROLL);
    EXPECT_FALSE(s.memoStyle & (WS_HSCROLL | WS_VSCROLL));
    EXPECT_FALSE(s.memoStyle & ES_READONLY);
    EXPECT_TRUE(s.memoFocused);
    EXPECT_EQ(s.headingText, std::wstring(heading.begin(), heading.end()));

    // The dialog frame with the system menu (close box) and the help button.
    EXPECT_TRUE(s.style & WS_SYSMENU);
    EXPECT_FALSE(s.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(s.exStyle & WS_EX_CONTEXTHELP);
}

TEST(WarningsWin32, LineFeedsAloneBecomeLineBreaksAndTheCloseBoxEndsIt) {
    SeenWarnings s;
    showWith(u"Heading", u"one\ntwo\rthree", s, [](fm_warnings::TfmWarnings& f) {
        PostMessageW(f.handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(s.memoText, L"one\r\ntwo\r\nthree");
}

TEST(WarningsWin32, EmptyText) {
    SeenWarnings s;
    showWith(u"Heading", u"", s,
             [](fm_warnings::TfmWarnings& f) { PostMessageW(f.LMDButton1, BM_CLICK, 0, 0); });
    EXPECT_EQ(s.memoText, L"");
    EXPECT_EQ(s.memoLines, 1);
}

} // namespace
