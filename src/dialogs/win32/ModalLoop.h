#pragma once

#include <windows.h>

#include <functional>

namespace dialogs::win32 {

// A window shown modally: while it runs, the thread's other windows are disabled but keep being
// painted, since the loop dispatches their messages too.
class ModalLoop {
public:
    // Looks at a key message meant for the modal window or one of its controls before anybody
    // else; true swallows it.
    using KeyPreview = std::function<bool(const MSG&)>;

    // Shows the window and runs until end() is called or the thread is asked to quit (which
    // ends the loop with cancelResult and passes the request on). Returns end()'s result.
    int run(HWND window, const KeyPreview& preview, int cancelResult);
    void end(int result);
    bool running() const { return fRunning; }

private:
    bool fRunning = false;
    bool fEnded = false;
    int fResult = 0;
};

// Lets the pending messages of the thread run (the window stays painted and takes input).
void processPendingMessages();

} // namespace dialogs::win32
