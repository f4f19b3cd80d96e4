#pragma once

#include "testsupport/ProgramRun.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace win32test {

// A child's rectangle in its parent's client coordinates.
RECT rectInParent(HWND child);
SIZE clientSize(HWND window);
std::wstring textOf(HWND window);
std::wstring classOf(HWND window);

// Queues a key press for a window: the key message as the system posts it (Alt held: the
// system key message with the Alt flag).
void postKey(HWND target, WPARAM key, bool alt = false);

// Holds modifier keys down in this thread's keyboard state for its life.
class HeldKeys {
public:
    explicit HeldKeys(std::vector<int> keys);
    ~HeldKeys();
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    BYTE fOld[256];
};

// Waits (up to a minute) for a visible top-level window of the program of this class; null when
// none came or the program ended first.
HWND waitForWindow(testsupport::Program& program, const std::wstring& windowClass);

// Where the program is, in the form Windows names it.
std::wstring programPath();

// The suite's settings in the local machine's registry, in both views (the program reads the one
// its build uses): the current database named, or none.
void setCurrentDatabase(const std::wstring& serverPath);
void removeDatabaseSettings();

} // namespace win32test
