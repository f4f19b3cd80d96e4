// Vellicor.exe converting a shop as an operator would, through the Firebird server the test run
// names: tick, Start, the Warnings window, "Finished", the window closes; a store that fails
// (the error, the window stays, nothing changed); and a row a till holds (the wait counted while
// the window answers and can be moved, then the error).
#include "Win32TestSupport.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "frontend/WindowTexts.h"
#include "platform/TextConv.h"
#include "testsupport/ShopDb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

using namespace win32test;
using testsupport::ProductRow;
using testsupport::Rows;
using testsupport::ShopDb;

namespace {

const std::wstring kMainClass = L"VellicorMain";
const std::wstring kMessageFormClass = L"VellicorMessageForm";
const std::wstring kWarningsClass = L"VellicorWarnings";

HWND findChild(HWND window, const std::wstring& text) {
    struct Find {
        std::wstring text;
        HWND found = nullptr;
    } find{text, nullptr};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            auto* f = reinterpret_cast<Find*>(data);
            if (textOf(child) == f->text) {
                f->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// Every text of a window's children, joined.
std::wstring allTexts(HWND window) {
    std::wstring all;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            *reinterpret_cast<std::wstring*>(data) += textOf(child) + L"|";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

std::string narrow(const std::wstring& text) {
    return platform::toUtf8(std::u16string(text.begin(), text.end()));
}

// The window's thread answers within half a second.
bool answers(HWND window) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &result) != 0;
}

void smallShop(ShopDb& db) {
    db.department(1, "Grocery");
    db.group(1, "Drinks");
    db.group(2, "Snacks");
    db.product(ProductRow(1, 11, "Cola").named("Cola 330ml"));
    db.product(ProductRow(2, 12, "COLA").named("Cola 500ml"));
    db.product(ProductRow(3, 13, "Crisps").named("Crisps salted"));
    db.glyph("100", 3, 1, 1);
    db.glyph("100", 1, 1, 1);
    db.glyph("200", 1, 1, 2);
    db.glyph("300", 2, 2, 3);
}

// The shop named as the suite's current database while it lives.
struct CurrentDatabase {
    explicit CurrentDatabase(ShopDb& db) {
        setCurrentDatabase(platform::wide(db.dm().conx.param(u"Database")));
    }
    ~CurrentDatabase() { removeDatabaseSettings(); }
};

// The program on the shop's database, its main window up and the backup box ticked.
struct Operator {
    CurrentDatabase settings;
    testsupport::Program program;
    HWND main = nullptr;
    HWND start = nullptr;

    explicit Operator(ShopDb& db, std::vector<std::string> environment = {})
        : settings(db), program(programPath(), {}, {.environment = std::move(environment)}) {
        main = waitForWindow(program, kMainClass);
        if (!main)
            return;
        HWND box = findChild(main, L"Yes, I've done a backup");
        start = findChild(main, L"Start");
        PostMessageW(box, BM_CLICK, 0, 0);
        for (int i = 0; i < 100 && SendMessageW(box, BM_GETCHECK, 0, 0) != BST_CHECKED; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void pressStart() { PostMessageW(start, BM_CLICK, 0, 0); }
    // The second status line: the last control the window made.
    std::wstring statusLine2() {
        HWND last = nullptr;
        for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (classOf(c) == L"Static" || classOf(c) == L"STATIC")
                last = c;
        return last ? textOf(last) : std::wstring();
    }
    // Presses the message dialog's "&Ok" and says what it told.
    std::wstring answerMessage() {
        HWND box = waitForWindow(program, kMessageFormClass);
        if (!box)
            return L"(no message)";
        const std::wstring told = allTexts(box);
        PostMessageW(findChild(box, L"&Ok"), BM_CLICK, 0, 0);
        return told;
    }
};

TEST(WindowRunWin32, ConvertsAShopAsAnOperatorWould) {
    ShopDb db;
    smallShop(db);
    db.product(ProductRow(4, 14, "Cola").named("Cola zero")); // collides with product 1
    Operator op(db);
    ASSERT_NE(op.main, nullptr) << "no main window";
    op.pressStart();

    HWND warnings = waitForWindow(op.program, kWarningsClass);
    ASSERT_NE(warnings, nullptr) << "no Warnings window";
    EXPECT_EQ(textOf(warnings), L"Warnings");
    // The report itself is drawn by its view; its heading is a label.
    EXPECT_NE(allTexts(warnings).find(L"The following products have duplicates"),
              std::wstring::npos)
        << narrow(allTexts(warnings));
    // The run is still going: the main window refuses to close.
    PostMessageW(op.main, WM_CLOSE, 0, 0);
    PostMessageW(findChild(warnings, L"Close"), BM_CLICK, 0, 0);

    const std::wstring finished = op.answerMessage();
    EXPECT_NE(finished.find(L"Finished"), std::wstring::npos) << narrow(finished);
    EXPECT_EQ(op.program.waitUntilEnded(std::chrono::minutes(1)).value_or(-1), 0);

    // What the Linux window leaves on the same shop.
    EXPECT_EQ(
        db.rows("select BUTTON, TILL_ID, SID, BCOL, FCOL from TBL_PRODUCT_GLYPHS order by SID"),
        (Rows{{"P01101101", "0", "1", "16777215", "8388608"},
              {"200", "1", "2", "<null>", "<null>"},
              {"P01102101", "0", "3", "16777215", "8388608"}}));
    EXPECT_EQ(db.rows("select PRODUCT_GROUP, PRODUCT_GROUP_NO from TBL_PRODUCT_GROUPS order by 1"),
              (Rows{{"1", "101"}, {"2", "102"}}));
}

TEST(WindowRunWin32, AFailingStoreIsToldAndLeftAsItWas) {
    ShopDb db;
    smallShop(db);
    db.product(ProductRow(5, 15, "Chips").named("Chips"));
    db.glyph("X9", 1, 2, 5); // not a whole number
    const Rows before = db.snapshot();
    Operator op(db);
    ASSERT_NE(op.main, nullptr) << "no main window";
    op.pressStart();

    const std::wstring told = op.answerMessage();
    EXPECT_NE(told.find(L"Error during processing"), std::wstring::npos) << narrow(told);
    EXPECT_NE(told.find(L"X9"), std::wstring::npos) << narrow(told);
    // The window stays open, Start can be pressed again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(op.program.ended());
    EXPECT_TRUE(IsWindowVisible(op.main));
    EXPECT_TRUE(IsWindowEnabled(op.start));
    EXPECT_EQ(db.snapshot(), before);
    PostMessageW(op.main, WM_CLOSE, 0, 0);
    EXPECT_EQ(op.program.waitUntilEnded(std::chrono::minutes(1)).value_or(-1), 0);
}

// A till holds a row pass 1 must delete, and never lets go: the window counts the wait, answers
// and can be moved meanwhile, and tells the failure once the lock wait runs out.
TEST(WindowRunWin32, ARowATillHoldsIsWaitedForWithTheWindowAlive) {
    ShopDb db;
    smallShop(db);
    const Rows before = db.snapshot();
    data::Connection till;
    till.setParam(u"Database", db.dm().conx.param(u"Database"));
    data::Transaction held(till);
    data::Query hold(held);
    hold.setSQL(u"update TBL_PRODUCT_GLYPHS set TILL_ID = 9 where BUTTON = '100' and TILL_ID = 3");
    hold.execute();
    ASSERT_EQ(hold.rowsAffected(), 1);

    Operator op(db, {"VELLICOR_LOCK_TIMEOUT=6"});
    ASSERT_NE(op.main, nullptr) << "no main window";
    op.pressStart();

    // The seconds are counted; all the while the window answers at once and follows a move.
    std::vector<std::wstring> waits;
    bool alwaysAnswered = true, moved = false;
    RECT was{};
    GetWindowRect(op.main, &was);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && waits.size() < 3) {
        const std::wstring line = op.statusLine2();
        if (line.rfind(L"Waiting for the database...", 0) == 0 &&
            (waits.empty() || waits.back() != line)) {
            waits.push_back(line);
            alwaysAnswered &= answers(op.main);
            if (waits.size() == 2) {
                SetWindowPos(op.main, nullptr, was.left + 40, was.top + 30, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
                for (int i = 0; i < 50 && !moved; ++i) {
                    RECT now{};
                    GetWindowRect(op.main, &now);
                    moved = now.left == was.left + 40 && now.top == was.top + 30;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(waits.size(), 2u) << "the wait was not shown";
    EXPECT_EQ(waits[0], platform::wide(frontend::waitCaption(1)));
    EXPECT_EQ(waits[1], platform::wide(frontend::waitCaption(2)));
    EXPECT_TRUE(alwaysAnswered);
    EXPECT_TRUE(moved);

    const std::wstring told = op.answerMessage();
    EXPECT_NE(told.find(L"Error during processing"), std::wstring::npos) << narrow(told);
    held.rollback();
    EXPECT_EQ(db.snapshot(), before);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(op.program.ended());
    PostMessageW(op.main, WM_CLOSE, 0, 0);
    EXPECT_EQ(op.program.waitUntilEnded(std::chrono::minutes(1)).value_or(-1), 0);
}

} // namespace

namespace {

// The session ends (shut-down, log-off) while the run waits for a till: as a signal on Linux, the
// run stops at once and rolls back, the window closes without a dialog and the program ends; the
// session's end is refused until then.
TEST(WindowRunWin32, TheSessionEndingDuringARunStopsItAndClosesTheWindow) {
    ShopDb db;
    smallShop(db);
    const Rows before = db.snapshot();
    data::Connection till;
    till.setParam(u"Database", db.dm().conx.param(u"Database"));
    data::Transaction held(till);
    data::Query hold(held);
    hold.setSQL(u"update TBL_PRODUCT_GLYPHS set TILL_ID = 9 where BUTTON = '100' and TILL_ID = 3");
    hold.execute();

    Operator op(db, {"VELLICOR_LOCK_TIMEOUT=60"});
    ASSERT_NE(op.main, nullptr) << "no main window";
    op.pressStart();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline &&
           op.statusLine2() != platform::wide(frontend::waitCaption(1)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(op.statusLine2(), platform::wide(frontend::waitCaption(1)));

    DWORD_PTR mayEnd = TRUE;
    ASSERT_TRUE(SendMessageTimeoutW(op.main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                    SMTO_ABORTIFHUNG, 5000, &mayEnd));
    EXPECT_EQ(mayEnd, FALSE);
    // Long before the lock wait would run out, and without waiting for anybody: no dialog.
    EXPECT_EQ(op.program.waitUntilEnded(std::chrono::seconds(20)).value_or(-1), 0);
    held.rollback();
    EXPECT_EQ(db.snapshot(), before);
}

} // namespace
