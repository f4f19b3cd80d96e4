// Vellicor.exe started as the operator starts it, on a machine where it cannot connect: the error
// box of the start-up, then the main window, which can still be used and closed.
#include "Win32TestSupport.h"

#include "data/dm_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace win32test;

namespace {

const std::wstring kMessageBoxClass = L"#32770";
const std::wstring kMainClass = L"VellicorMain";
const std::wstring kMessageFormClass = L"VellicorMessageForm";

// What the data module's start-up fails with on this machine's settings, told by the data
// module itself in this process.
std::wstring startUpFailure() {
    std::unique_ptr<dm_main::Tdm> module;
    try {
        dm_main::createDataModule(module);
    } catch (const std::exception& e) {
        dm_main::destroyDataModule(module);
        const std::string text = e.what();
        return {text.begin(), text.end()}; // the texts here are ASCII
    }
    dm_main::destroyDataModule(module);
    return {};
}

struct ChildTexts {
    std::vector<std::wstring> statics;
};

BOOL CALLBACK collectStatic(HWND child, LPARAM data) {
    if (classOf(child) == L"Static" || classOf(child) == L"STATIC") {
        const std::wstring t = textOf(child);
        if (!t.empty())
            reinterpret_cast<ChildTexts*>(data)->statics.push_back(t);
    }
    return TRUE;
}

std::vector<std::wstring> staticTexts(HWND window) {
    ChildTexts texts;
    EnumChildWindows(window, collectStatic, reinterpret_cast<LPARAM>(&texts));
    return texts.statics;
}

HWND childWithText(HWND window, const std::wstring& text) {
    struct Find {
        std::wstring text;
        HWND found = nullptr;
    } find{text};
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

// The start-up error box: the failure's text, the title, one OK; pressing OK lets start-up go on
// to the main window, which shows the database path.
void expectErrorBoxThenMainWindow(testsupport::Program& program, const std::wstring& failure,
                                  const std::wstring& databaseLine,
                                  const std::vector<std::wstring>& advice = {}) {
    ASSERT_FALSE(failure.empty());
    HWND box = waitForWindow(program, kMessageBoxClass);
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(textOf(box), L"Vellicor");
    const auto texts = staticTexts(box);
    // The failure's text is the box's first paragraph; advice may follow it.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [&](const std::wstring& t) { return t.find(failure) == 0; }))
        << "the box does not show: " << std::string(failure.begin(), failure.end());
    for (const std::wstring& line : advice)
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                [&](const std::wstring& t) { return t.find(line) != t.npos; }))
            << "the box does not advise: " << std::string(line.begin(), line.end());
    PostMessageW(box, WM_COMMAND, IDOK, 0);

    HWND main = waitForWindow(program, kMainClass);
    ASSERT_NE(main, nullptr) << "no main window";
    EXPECT_EQ(textOf(main), L"Vellicor");
    const SIZE client = clientSize(main);
    EXPECT_EQ(client.cx, 526);
    EXPECT_EQ(client.cy, 330);
    EXPECT_NE(childWithText(main, L"Database :\r\n" + databaseLine), nullptr);

    // Start without the tick: the refusal, in the program's own message dialog.
    HWND start = childWithText(main, L"Start");
    ASSERT_NE(start, nullptr);
    PostMessageW(start, BM_CLICK, 0, 0);
    HWND refusal = waitForWindow(program, kMessageFormClass);
    ASSERT_NE(refusal, nullptr) << "no refusal";
    EXPECT_EQ(textOf(refusal), L"Vellicor");
    EXPECT_NE(childWithText(refusal, L"Please do a backup before continuing"), nullptr);
    HWND ok = childWithText(refusal, L"&Ok");
    ASSERT_NE(ok, nullptr);
    PostMessageW(ok, BM_CLICK, 0, 0);

    // Closing the main window ends the program.
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitUntilEnded(std::chrono::minutes(1)).value_or(-1), 0);
}

TEST(StartUpWin32, NoDatabaseConfigured) {
    removeDatabaseSettings();
    const std::wstring failure = startUpFailure();
    testsupport::Program program(programPath(), {});
    // A first start names where the settings are to be written.
    expectErrorBoxThenMainWindow(program, failure, L"", {L"SOFTWARE\\Korvane\\Orvo\\Database"});
}

TEST(StartUpWin32, ClientLibraryMissing) {
    const std::wstring database = L"C:\\shop\\shop.fdb";
    setCurrentDatabase(database);
    // The override names a library that is not there (the other places have none either here).
    const std::wstring missing = L"Z:\\nonexistent\\fbclient.dll";
    _wputenv_s(L"VELLICOR_FBCLIENT", missing.c_str());
    const std::wstring failure = startUpFailure();
    _wputenv_s(L"VELLICOR_FBCLIENT", L"");
    EXPECT_NE(failure.find(L"fbclient"), std::wstring::npos);

    testsupport::Program program(
        programPath(), {},
        {.environment = {"VELLICOR_FBCLIENT=" + std::string(missing.begin(), missing.end())}});
    expectErrorBoxThenMainWindow(program, failure, database);
    removeDatabaseSettings();
}

} // namespace
