/*
 * Runs a nested message loop that keeps one window modal on its thread, and drains the queue for
 * code that is busy. run() disables the thread's other usable windows, shows its own and pumps
 * messages until a handler it dispatches to calls end(). Both pumps put WM_QUIT back for the loop
 * outside them.
 */
#include "dialogs/win32/ModalLoop.h"

#include <vector>

namespace dialogs::win32 {

namespace {

BOOL CALLBACK collectEnabled(HWND window, LPARAM list) {
    // Windows that are already disabled stay off the list, so a nested run() does not enable what
    // an outer one has switched off.
    if (IsWindowVisible(window) && IsWindowEnabled(window))
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

bool isKeyMessage(UINT message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

} // namespace

int ModalLoop::run(HWND window, const KeyPreview& preview, int cancelResult) {
    std::vector<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), collectEnabled, reinterpret_cast<LPARAM>(&disabled));
    for (HWND other : disabled)
        if (other != window)
            EnableWindow(other, FALSE);

    fRunning = true;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    UpdateWindow(window);

    MSG msg;
    while (!fEnded) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(int(msg.wParam)); // the outer loop ends too
            fResult = cancelResult;
            break;
        }
        if (got < 0)
            break;
        const bool ours = msg.hwnd == window || IsChild(window, msg.hwnd);
        // The preview comes first because IsDialogMessageW consumes Tab, Enter and Esc itself.
        if (ours && isKeyMessage(msg.message) && preview && preview(msg))
            continue;
        if (ours && IsDialogMessageW(window, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    fRunning = false;

    // Back on before the window goes, so that activation returns to the window below.
    for (HWND other : disabled)
        if (other != window && IsWindow(other))
            EnableWindow(other, TRUE);
    ShowWindow(window, SW_HIDE);
    return fResult;
}

void ModalLoop::end(int result) {
    // Only sets the flag; run() tests it once the current message has been handled, so call this
    // from a handler on the same thread.
    fResult = result;
    fEnded = true;
}

void processPendingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            return;
        }
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (root && IsDialogMessageW(root, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace dialogs::win32
