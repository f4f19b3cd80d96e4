/*
 * Reads real windows, feeds them keys and prepares the machine's settings for the Win32 tests.
 * Some helpers work on windows of the test's own thread, where a posted key waits for the message
 * loop and HeldKeys changes the keyboard state that loop sees. Others deal with a separately
 * started program, whose windows are found by polling. The database settings live in the registry
 * and are written to both its 64-bit and 32-bit views, so they must be set before the program
 * starts.
 */
#include "Win32TestSupport.h"

#include <chrono>
#include <thread>

namespace win32test {

RECT rectInParent(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    // A RECT is laid out as two points, so both corners are converted in one call.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

SIZE clientSize(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

std::wstring textOf(HWND window) {
    // The reported length leaves out the terminating null, hence the 1 more; the resize then cuts
    // to what was really copied.
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

void postKey(HWND target, WPARAM key, bool alt) {
    // Bit 29 says that Alt is down while the key is pressed.
    if (alt)
        PostMessageW(target, WM_SYSKEYDOWN, key, LPARAM(1 | (1 << 29)));
    else
        PostMessageW(target, WM_KEYDOWN, key, 1);
}

HeldKeys::HeldKeys(std::vector<int> keys) {
    GetKeyboardState(fOld);
    BYTE state[256];
    GetKeyboardState(state);
    // The high bit of an entry marks the key as down. The other bits and keys keep their state.
    for (int k : keys)
        state[k] |= 0x80;
    SetKeyboardState(state);
}

HeldKeys::~HeldKeys() {
    SetKeyboardState(fOld);
}

std::wstring programPath() {
    // The build names it by its host path; Wine shows the host's root as drive Z.
    std::wstring path = L"Z:";
    for (const char* c = VELLICOR_PROGRAM; *c; ++c)
        path += *c == '/' ? L'\\' : wchar_t(*c);
    return path;
}

namespace {

struct Search {
    DWORD process;
    std::wstring windowClass;
    HWND found = nullptr;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && IsWindowVisible(window) &&
        classOf(window) == search->windowClass) {
        // Returning FALSE stops the enumeration at the first match.
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Looks every 50 milliseconds for up to a minute. Gives null when the time runs out or the program
// has ended, so callers must check before using the handle.
HWND waitForWindow(testsupport::Program& program, const std::wstring& windowClass) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        Search search{program.pid(), windowClass};
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        if (program.ended())
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

namespace {

const wchar_t* const kSuiteKey = L"SOFTWARE\\Korvane\\Orvo";

void forEachView(const std::function<void(REGSAM)>& action) {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
        action(view);
}

void setValue(REGSAM view, const std::wstring& path, const wchar_t* name,
              const std::wstring& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    // The size is in bytes and includes the terminating null: SHOP takes (4 + 1) * 2 = 10.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

} // namespace

void removeDatabaseSettings() {
    forEachView([](REGSAM view) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSuiteKey, 0, KEY_ALL_ACCESS | view, &key) ==
            ERROR_SUCCESS) {
            // Removes only the Database branch with all below it; the suite's other settings stay.
            RegDeleteTreeW(key, L"Database");
            RegCloseKey(key);
        }
    });
}

void setCurrentDatabase(const std::wstring& serverPath) {
    // Clears the old branch first, so no earlier database remains listed.
    removeDatabaseSettings();
    const std::wstring database = std::wstring(kSuiteKey) + L"\\Database";
    forEachView([&](REGSAM view) {
        setValue(view, database, L"DefaultDatabase", L"SHOP");
        setValue(view, database + L"\\List\\SHOP", L"ServerPath", serverPath);
        setValue(view, database + L"\\List\\SHOP", L"LocalPath", serverPath);
    });
}

} // namespace win32test
