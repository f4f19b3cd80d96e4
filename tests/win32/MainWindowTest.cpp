// The Win32 main window made in the test program itself: built from the shared form, a long
// path cut with the whole of it in a tool tip, the keyboard back on the backup box after every
// dialog, Enter never ticking it, the box drawn in the style, and a run that leaves the window's
// thread free while the driver counts the wait.
#include "Win32TestSupport.h"

#include "app/win32/fm_main.h"
#include "data/dm_main.h"
#include "dialogs/win32/AdvDialogs.h"
#include "dialogs/win32/ModalLoop.h"
#include "dialogs/win32/Win32Look.h"
#include "frontend/MainForm.h"
#include "frontend/WindowTexts.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <chrono>
#include <string>
#include <thread>

using namespace win32test;
using frontend::kMainForm;
using frontend::MainControl;

namespace {

frontend::FormRect designed(MainControl c) {
    return kMainForm[c].rect;
}

frontend::FormRect placed(HWND control) {
    const RECT r = rectInParent(control);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::wstring wideView(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

// Lets the window's messages run for a while, as the program's loop would.
void runMessagesFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        dialogs::win32::processPendingMessages();
        Sleep(10);
    }
}

bool ticked(HWND box) {
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

LONG fontWeight(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    return font.lfWeight;
}

COLORREF pixelAt(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

struct Shown {
    dm_main::Tdm dm;
    TfmMain window{dm};
    explicit Shown(const std::u16string& path = u"") {
        dm._remDataFile = path;
        window.show();
        SetForegroundWindow(window.handle);
        runMessagesFor(std::chrono::milliseconds(50));
    }
};

TEST(MainWindowWin32, BuiltFromTheSharedForm) {
    Shown shown;
    TfmMain& w = shown.window;
    EXPECT_EQ(textOf(w.handle), wideView(kMainForm.caption));
    const SIZE client = clientSize(w.handle);
    EXPECT_EQ(client.cx, kMainForm.client.width);
    EXPECT_EQ(client.cy, kMainForm.client.height);
    EXPECT_EQ(placed(w.lb1), designed(MainControl::lb1));
    EXPECT_EQ(placed(w.cmStart), designed(MainControl::cmStart));
    EXPECT_EQ(textOf(w.cbBackup), wideView(kMainForm[MainControl::cbBackup].caption));
    EXPECT_EQ(textOf(w.cmStart), L"Start");
    const RECT box = rectInParent(w.cbBackup);
    EXPECT_EQ(box.left, 96);
    EXPECT_EQ(box.top, 96);
    EXPECT_EQ(rectInParent(w.lbStatus1).left, 56);
    EXPECT_EQ(rectInParent(w.lbStatus2).top, 295);
    EXPECT_GE(fontWeight(w.cmStart), FW_BOLD);
    EXPECT_FALSE(ticked(w.cbBackup));
    EXPECT_EQ(GetFocus(), w.cbBackup);
}

TEST(MainWindowWin32, ALongDatabasePathIsCutOnOneLineWithTheWholeOfItInTheToolTip) {
    const std::u16string path =
        u"localhost/3050:C:\\Orvo\\stations\\station-0042\\back-office\\archive\\"
        u"SHOP-0042-MAIN.FDB";
    Shown shown(path);
    const std::wstring text = textOf(shown.window.lb1);
    const std::wstring start = L"Database :\r\n";
    ASSERT_EQ(text.substr(0, start.size()), start);
    const std::wstring line = text.substr(start.size());
    EXPECT_EQ(line.find(L"\r\n"), std::wstring::npos);
    EXPECT_EQ(line.substr(0, 20), L"localhost/3050:C:\\Or");
    const std::wstring end = L"...\\SHOP-0042-MAIN.FDB";
    ASSERT_GE(line.size(), end.size());
    EXPECT_EQ(line.substr(line.size() - end.size()), end);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(shown.window.lb1, WM_GETFONT, 0, 0));
    EXPECT_LE(dialogs::win32::measureText(font, line, 0).cx,
              kMainForm[MainControl::lb1].rect.width);

    // The tool tip of the label says the whole path.
    ASSERT_NE(shown.window.lb1Tip, nullptr);
    EXPECT_EQ(SendMessageW(shown.window.lb1Tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t tip[1024] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = shown.window.handle;
    tool.uId = reinterpret_cast<UINT_PTR>(shown.window.lb1);
    tool.lpszText = tip;
    SendMessageW(shown.window.lb1Tip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(tip), std::wstring(path.begin(), path.end()));

    // A path that fits needs no tool tip.
    Shown fits(u"localhost:/srv/shop.fdb");
    EXPECT_EQ(textOf(fits.window.lb1), L"Database :\r\nlocalhost:/srv/shop.fdb");
    EXPECT_EQ(SendMessageW(fits.window.lb1Tip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

// Enter is no confirmation; Space and a click tick the box, as the keyboard reaches it.
TEST(MainWindowWin32, EnterNeverTicksTheBackupBox) {
    Shown shown;
    HWND box = shown.window.cbBackup;
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "ticked" : "not ticked");
        SendMessageW(box, BM_SETCHECK, before ? BST_CHECKED : BST_UNCHECKED, 0);
        postKey(box, VK_RETURN);
        PostMessageW(box, WM_CHAR, VK_RETURN, 1);
        postKey(shown.window.handle, VK_RETURN);
        runMessagesFor(std::chrono::milliseconds(50));
        EXPECT_EQ(ticked(box), before);
    }
    SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
    postKey(box, VK_SPACE);
    PostMessageW(box, WM_KEYUP, VK_SPACE, LPARAM(0xC0000001));
    runMessagesFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(ticked(box));
    PostMessageW(box, BM_CLICK, 0, 0);
    runMessagesFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(ticked(box));
}

// After a dialog (the refusal of a Start without the tick) the keyboard is on the backup box
// again, so Space ticks it at once.
TEST(MainWindowWin32, TheKeyboardIsBackOnTheBackupBoxAfterADialog) {
    Shown shown;
    bool refused = false;
    AdvDialogs::SetBeforeShowHook([&](AdvDialogs::TMessageForm& f) {
        refused = textOf(f.MsgLabel) == L"Please do a backup before continuing";
        PostMessageW(f.buttons.at(0), BM_CLICK, 0, 0);
    });
    shown.window.cmStartClick();
    AdvDialogs::SetBeforeShowHook({});
    EXPECT_TRUE(refused);
    runMessagesFor(std::chrono::milliseconds(100));
    EXPECT_EQ(GetFocus(), shown.window.cbBackup);
    postKey(GetFocus(), VK_SPACE);
    PostMessageW(GetFocus(), WM_KEYUP, VK_SPACE, LPARAM(0xC0000001));
    runMessagesFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(ticked(shown.window.cbBackup));
}

// The box as the Linux style draws it: a gold edge around a dark inside, gold when ticked.
TEST(MainWindowWin32, TheBackupBoxIsDrawnInTheStyle) {
    Shown shown;
    HWND box = shown.window.cbBackup;
    RECT r;
    GetClientRect(box, &r);
    const int middle = (r.bottom - 13) / 2 + 6; // the box's centre line, wherever its top is
    const auto inside = [&] { return pixelAt(box, 6, middle); };
    const auto edge = [&] { return pixelAt(box, 0, middle); };
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(inside(), RGB(0x1b, 0x1c, 0x1f));
    // With the keyboard focus the edge is white; without it gold.
    EXPECT_EQ(edge(), RGB(0xff, 0xff, 0xff));
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(pixelAt(box, 2, middle - 4), RGB(0xd4, 0xaf, 0x37));
}

// A run through the window: the work on its own thread, the window's thread free to answer
// (its texts are read from the work's thread, which needs the window's thread), the wait
// counted after a second of silence, and the captions once it has ended.
TEST(MainWindowWin32, ARunLeavesTheWindowsThreadFreeAndCountsTheWait) {
    Shown shown;
    TfmMain& w = shown.window;
    std::wstring seenDuringWait;
    DWORD workThread = 0;
    w.setRunning(true);
    w.runConversion([&](engine::ConversionObserver& observer) {
        workThread = GetCurrentThreadId();
        observer.groupProgress(1, 1, u"Drinks");
        observer.productProgress(2, 7, u"Cola");
        // Silence, as while a till holds a row: the window counts, and answers meanwhile.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const std::wstring wait = wideView(frontend::waitCaption(1));
        while (std::chrono::steady_clock::now() < end && seenDuringWait != wait) {
            DWORD_PTR answer = 0;
            wchar_t text[128] = {};
            if (SendMessageTimeoutW(w.lbStatus2, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(text),
                                    SMTO_ABORTIFHUNG, 500, &answer))
                seenDuringWait = text;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        observer.productProgress(3, 7, u"Lemonade");
    });
    w.setRunning(false);
    EXPECT_NE(workThread, GetCurrentThreadId());
    EXPECT_EQ(seenDuringWait, wideView(frontend::waitCaption(1)));
    EXPECT_EQ(textOf(w.lbStatus1), L"Converting Group 1/1 (Drinks)");
    EXPECT_EQ(textOf(w.lbStatus2), L"Converting Product 3/7 (Lemonade)");
    EXPECT_TRUE(IsWindowEnabled(w.cmStart));
}

// A close request during a run is refused; the window closes once the run is over.
TEST(MainWindowWin32, ACloseDuringARunIsRefused) {
    Shown shown;
    TfmMain& w = shown.window;
    bool openAfterClose = false;
    w.setRunning(true);
    EXPECT_FALSE(IsWindowEnabled(w.cmStart));
    w.runConversion([&](engine::ConversionObserver&) {
        SendMessageW(w.handle, WM_CLOSE, 0, 0);
        openAfterClose = IsWindow(w.handle) && IsWindowVisible(w.handle);
    });
    w.setRunning(false);
    EXPECT_TRUE(openAfterClose);
    SendMessageW(w.handle, WM_CLOSE, 0, 0);
    EXPECT_EQ(w.handle, nullptr);
    // The close ended the thread's loop as the program's end: not for the next test.
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

} // namespace
