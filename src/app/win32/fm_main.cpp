#include "app/win32/fm_main.h"

#include "app/win32/Application.h"
#include "data/dm_main.h"
#include "dialogs/win32/AdvDialogs.h"
#include "dialogs/win32/Win32Look.h"
#include "dialogs/win32/fm_warnings.h"
#include "suite/Exceptions.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

namespace {

using namespace dialogs::win32;

const wchar_t* const kClass = L"VellicorMain";
constexpr SIZE kClient{526, 330};
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// The dialog frame shows the help button beside the close box, and no minimise or maximise box.
constexpr DWORD kExStyle =
    WS_EX_DLGMODALFRAME | WS_EX_CONTEXTHELP | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
constexpr int kStartId = 10, kBackupId = 11;
constexpr int kCheckGap = 4; // between the box and its caption
// A label repaint costs more than a database row on a large store.
constexpr std::uint64_t kFrameMs = 16;

HWND makeChild(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, RECT r, int id,
               HFONT font) {
    HWND child = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                 r.right, r.bottom, parent, reinterpret_cast<HMENU>(INT_PTR(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// The Start button takes no keyboard focus: it is worked with the mouse only.
LRESULT CALLBACK noFocusProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR) {
    if (message == WM_SETFOCUS) {
        if (HWND previous = reinterpret_cast<HWND>(wParam); previous && IsWindow(previous))
            SetFocus(previous);
        return 0;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

TfmMain::TfmMain(dm_main::Tdm& dm) : fDm(dm) {
    registerWindowClass(kClass, windowProc, solidBrush(kGround));
    fFont = namedFont(u"Arial Rounded MT Bold", 16);
    fSmallFont = namedFont(u"Arial Rounded MT Bold", 13);

    const SIZE outer = outerSize(kClient, kStyle, kExStyle);
    handle = CreateWindowExW(kExStyle, kClass, L"Vellicor", kStyle, 0, 0, outer.cx, outer.cy,
                             nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!handle)
        throw suite::Error("The main window could not be created");
    if (const app::TApplication* a = app::application(); a && a->bigIcon()) {
        SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(a->bigIcon()));
        SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(a->smallIcon()));
    }

    // Positions as left, top, width, height.
    lb1 = makeChild(handle, L"STATIC", L"lb1", SS_LEFT | SS_NOPREFIX, {47, 24, 433, 42}, 0, fFont);
    cbBackup = makeChild(handle, L"BUTTON", L"Yes, I've done a backup",
                         WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFT | BS_TOP, {96, 96, 171, 20},
                         kBackupId, fSmallFont);
    // It sizes itself to its caption.
    const SIZE caption = measureText(fSmallFont, L"Yes, I've done a backup", 0);
    const int box = GetSystemMetrics(SM_CXMENUCHECK);
    SetWindowPos(cbBackup, nullptr, 0, 0, box + kCheckGap + caption.cx + 2,
                 std::max<int>(caption.cy, box), SWP_NOMOVE | SWP_NOZORDER);
    cmStart =
        makeChild(handle, L"BUTTON", L"Start", BS_OWNERDRAW, {174, 152, 177, 97}, kStartId, fFont);
    SetWindowSubclass(cmStart, noFocusProc, 1, 0);
    lbStatus1 = makeChild(handle, L"STATIC", L"   ", SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                          {56, 272, 11, 17}, 0, fSmallFont);
    lbStatus2 = makeChild(handle, L"STATIC", L"   ", SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                          {56, 295, 11, 17}, 0, fSmallFont);
    setStatus(lbStatus1, u"   ");
    setStatus(lbStatus2, u"   ");

    centreOnPrimaryScreen(handle);
}

TfmMain::~TfmMain() {
    if (handle) {
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        DestroyWindow(handle);
    }
    for (HFONT f : {fFont, fSmallFont})
        if (f)
            DeleteObject(f);
}

void TfmMain::show() {
    // The show handler runs as the window is being shown, before anybody can see it.
    if (!fShown) {
        fShown = true;
        FormShow();
    }
    ShowWindow(handle, SW_SHOW);
    SetFocus(cbBackup);
    UpdateWindow(handle);
}

void TfmMain::FormShow() {
    SetWindowTextW(lb1, wide(u"Database :\r\n" + fDm._remDataFile).c_str());
}

LRESULT CALLBACK TfmMain::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TfmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->handleMessage(window, message, wParam, lParam);
}

LRESULT TfmMain::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const auto control = reinterpret_cast<HWND>(lParam);
        const bool status = control == lbStatus1 || control == lbStatus2;
        const COLORREF ground = status ? kStatusGround : kGround;
        SetTextColor(dc, kText);
        SetBkColor(dc, ground);
        return reinterpret_cast<LRESULT>(solidBrush(ground));
    }
    case WM_DRAWITEM:
        drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), ButtonLook::Speed);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == kStartId && HIWORD(wParam) == BN_CLICKED) {
            // Failures outside the run's own handling go to the default error report.
            try {
                cmStartClick();
            } catch (...) {
                app::showDefaultErrorReport(std::current_exception());
            }
        }
        return 0;
    case WM_SETCURSOR:
        // The hourglass while a run works; the hand over Start.
        if (fRunning) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        if (reinterpret_cast<HWND>(wParam) == cmStart) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // A run must end before the window may close; the run closes it itself when it finishes.
        if (!fRunning)
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        handle = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void TfmMain::setStatus(HWND label, const std::u16string& text) {
    // The status lines size themselves to their text.
    const std::wstring t = wide(text);
    SetWindowTextW(label, t.c_str());
    const SIZE size = measureText(fSmallFont, t, 0);
    SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
}

void TfmMain::groupProgress(int row, int total, const std::u16string& description) {
    setStatus(lbStatus1, engine::groupCaption(row, total, description));
    letEventsRun(false);
}

void TfmMain::productProgress(int row, int total, const std::u16string& posDescription) {
    setStatus(lbStatus2, engine::productCaption(row, total, posDescription));
    letEventsRun(false);
}

void TfmMain::runConversion(const std::function<void(engine::ConversionObserver&)>& work) {
    work(*this);
    letEventsRun(true);
}

void TfmMain::letEventsRun(bool force) {
    // The captions always hold the latest texts; painting them and taking input happens at most
    // once per display frame.
    const std::uint64_t now = GetTickCount64();
    if (!force && fLastPaint != 0 && now - fLastPaint < kFrameMs)
        return;
    fLastPaint = now;
    dialogs::win32::processPendingMessages();
}

void TfmMain::cmStartClick() {
    if (fRunning)
        return;
    engine::runStartButton(*this, fDm.conx);
}

bool TfmMain::backupTicked() const {
    return SendMessageW(cbBackup, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfmMain::showError(const std::u16string& message) {
    AdvDialogs::DlgError(message);
}

void TfmMain::showInfo(const std::u16string& message) {
    AdvDialogs::DlgInfo(message);
}

void TfmMain::showWarnings(const std::u16string& heading, platform::TextLines text) {
    fm_warnings::ShowWarnings(heading, std::move(text));
}

void TfmMain::setRunning(bool running) {
    fRunning = running;
    EnableWindow(cmStart, running ? FALSE : TRUE);
    if (running)
        fLastPaint = 0;
    // The cursor shape follows at once, not at the next mouse move.
    SetCursor(LoadCursorW(nullptr, running ? IDC_WAIT : IDC_ARROW));
}

void TfmMain::closeWindow() {
    if (handle)
        SendMessageW(handle, WM_CLOSE, 0, 0);
}
