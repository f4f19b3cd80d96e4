/*
 * Holds the one application object of the process and gives the windows their title, icons and
 * message loop. Construction publishes the object both through gApplication and as the platform's
 * app host, and destruction withdraws both. Failure reports read the title through the same
 * pointer, so a box shown while no object lives gets an empty caption.
 */
#include "app/win32/Application.h"

#include "dialogs/win32/ModalLoop.h"
#include "dialogs/win32/Win32Look.h"
#include "frontend/ProgramLife.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"

#include <optional>
#include <string>

namespace app {

namespace {

TApplication* gApplication = nullptr;

void showErrorBox(const char* text) {
    const std::wstring message = dialogs::win32::wide(platform::fromUtf8(text));
    const std::wstring title =
        dialogs::win32::wide(gApplication ? gApplication->title() : std::u16string());
    // Null when this thread has no active window; MB_TASKMODAL then blocks the thread's top-level
    // windows in place of an owner.
    HWND owner = GetActiveWindow();
    MessageBoxW(owner, message.c_str(), title.c_str(),
                MB_OK | MB_ICONERROR | (owner ? 0 : MB_TASKMODAL));
}

} // namespace

TApplication::TApplication() {
    gApplication = this;
    platform::installAppHost(this);
}

TApplication::~TApplication() {
    platform::installAppHost(nullptr);
    gApplication = nullptr;
    for (HICON icon : {fBigIcon, fSmallIcon})
        if (icon)
            DestroyIcon(icon);
}

TApplication* application() {
    return gApplication;
}

std::u16string TApplication::title() const {
    return fTitle;
}

void TApplication::setIcon(const std::u16string& path) {
    // An icon file that cannot be read as an icon is a start-up failure, not a silent default.
    const std::wstring file = dialogs::win32::wide(path);
    const auto load = [&file](int metricX, int metricY) {
        return static_cast<HICON>(LoadImageW(nullptr, file.c_str(), IMAGE_ICON,
                                             GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                             LR_LOADFROMFILE));
    };
    // Loaded before the fields change, so a failure here throws with the previous icons still in
    // place.
    HICON big = load(SM_CXICON, SM_CYICON);
    if (!big)
        throw suite::Error("Cannot load the icon " + platform::toUtf8(path) + " (error " +
                           std::to_string(GetLastError()) + ")");
    HICON small = load(SM_CXSMICON, SM_CYSMICON);
    for (HICON old : {fBigIcon, fSmallIcon})
        if (old)
            DestroyIcon(old);
    fBigIcon = big;
    fSmallIcon = small ? small : big;
}

void TApplication::processMessages() {
    dialogs::win32::processPendingMessages();
}

int TApplication::exec() {
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT but -1 on an error, so a plain truth test would loop on
    // errors.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        // Handles Tab and the other dialog keys; a message it takes is already processed and must
        // not be dispatched again.
        if (root && IsDialogMessageW(root, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}

void showDefaultErrorReport(std::exception_ptr failure) {
    if (const std::optional<std::string> message = frontend::failureMessage(failure))
        showErrorBox(message->c_str());
}

} // namespace app
