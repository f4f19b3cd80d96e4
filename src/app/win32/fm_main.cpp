#include "app/win32/fm_main.h"

#include "app/win32/Application.h"
#include "data/dm_main.h"
#include "dialogs/win32/AdvDialogs.h"
#include "dialogs/win32/Win32Look.h"
#include "dialogs/win32/fm_warnings.h"
#include "frontend/MainForm.h"
#include "frontend/WindowTexts.h"
#include "platform/Interrupt.h"
#include "suite/Exceptions.h"

#include <commctrl.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

using namespace dialogs::win32;
using frontend::kMainForm;
using frontend::MainControl;

const wchar_t* const kClass = L"VellicorMain";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// The dialog frame shows the help button beside the close box, and no minimise or maximise box.
constexpr DWORD kExStyle =
    WS_EX_DLGMODALFRAME | WS_EX_CONTEXTHELP | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
constexpr int kStartId = 10, kBackupId = 11;
// Once the Warnings window is up, the status lines show the conversion again behind it.
constexpr UINT kRestoreLines = WM_APP + 2;
// The check box's box: as the Linux style draws it.
constexpr int kBoxSide = 13;
constexpr COLORREF kBoxEdge = RGB(0xd4, 0xaf, 0x37), kBoxFocusEdge = RGB(0xff, 0xff, 0xff),
                   kBoxGround = RGB(0x1b, 0x1c, 0x1f), kBoxTicked = RGB(0xd4, 0xaf, 0x37),
                   kBoxTickedEdge = RGB(0xf0, 0xcf, 0x65), kTick = RGB(0x1e, 0x1f, 0x22),
                   kFocusFrame = RGB(0xf7, 0xd7, 0x74);

std::wstring wideView(std::u16string_view text) {
    return wide(std::u16string(text));
}

const frontend::FormControl& control(MainControl c) {
    return kMainForm[c];
}

HWND makeChild(HWND parent, const wchar_t* cls, MainControl c, DWORD style, int id, HFONT font) {
    const frontend::FormRect& r = control(c).rect;
    HWND child =
        CreateWindowExW(0, cls, wideView(control(c).caption).c_str(), WS_CHILD | WS_VISIBLE | style,
                        r.left, r.top, r.width, r.height, parent,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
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

// The backup box is drawn by the window (an owner-drawn button), so it keeps its ticked state
// itself and answers for it as a check box does. Enter is no confirmation: it never ticks it.
LRESULT CALLBACK checkBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR) {
    switch (message) {
    case BM_GETCHECK:
        return GetWindowLongPtrW(window, GWLP_USERDATA) ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        SetWindowLongPtrW(window, GWLP_USERDATA, wParam == BST_CHECKED ? 1 : 0);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE:
        // A check box, not a push button: the dialog keys never press it on Enter.
        return DLGC_BUTTON;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        if (wParam == VK_RETURN)
            return 0;
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

SIZE textSize(HFONT font, std::u16string_view text) {
    return measureText(font, wideView(text), 0);
}

int lineHeight(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight;
}

frontend::CheckBoxParts checkBoxParts(HFONT font) {
    const SIZE caption = textSize(font, control(MainControl::cbBackup).caption);
    return frontend::checkBoxParts(kBoxSide, {int(caption.cx), int(caption.cy)}, lineHeight(font));
}

RECT toRect(const frontend::FormRect& r) {
    return {r.left, r.top, r.right(), r.bottom()};
}

} // namespace

TfmMain::TfmMain(dm_main::Tdm& dm) : fDm(dm) {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    registerWindowClass(kClass, windowProc, solidBrush(kGround));
    for (std::size_t i = 0; i < kMainForm.controls.size(); ++i) {
        const frontend::FormFont& font = kMainForm.controls[i].font;
        fFonts[i] = namedFont(std::u16string(font.family), font.pixelHeight, font.bold);
    }
    const auto fontOf = [this](MainControl c) { return fFonts[static_cast<int>(c)]; };

    const SIZE outer =
        outerSize({kMainForm.client.width, kMainForm.client.height}, kStyle, kExStyle);
    handle = CreateWindowExW(kExStyle, kClass, wideView(kMainForm.caption).c_str(), kStyle, 0, 0,
                             outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!handle)
        throw suite::Error("The main window could not be created");
    if (const app::TApplication* a = app::application(); a && a->bigIcon()) {
        SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(a->bigIcon()));
        SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(a->smallIcon()));
    }

    // SS_NOTIFY: the label sees the mouse, so that its tool tip can show.
    lb1 = makeChild(handle, L"STATIC", MainControl::lb1, SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0,
                    fontOf(MainControl::lb1));
    cbBackup = makeChild(handle, L"BUTTON", MainControl::cbBackup, WS_TABSTOP | BS_OWNERDRAW,
                         kBackupId, fontOf(MainControl::cbBackup));
    SetWindowSubclass(cbBackup, checkBoxProc, 1, 0);
    // It sizes itself to its caption.
    const frontend::FormSize box = checkBoxParts(fontOf(MainControl::cbBackup)).whole;
    SetWindowPos(cbBackup, nullptr, 0, 0, box.width, box.height, SWP_NOMOVE | SWP_NOZORDER);
    cmStart = makeChild(handle, L"BUTTON", MainControl::cmStart, BS_OWNERDRAW, kStartId,
                        fontOf(MainControl::cmStart));
    SetWindowSubclass(cmStart, noFocusProc, 1, 0);
    lbStatus1 = makeChild(handle, L"STATIC", MainControl::lbStatus1,
                          SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, fontOf(MainControl::lbStatus1));
    lbStatus2 = makeChild(handle, L"STATIC", MainControl::lbStatus2,
                          SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, fontOf(MainControl::lbStatus2));
    setStatus(lbStatus1, std::u16string(control(MainControl::lbStatus1).caption));
    setStatus(lbStatus2, std::u16string(control(MainControl::lbStatus2).caption));

    lb1Tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, handle, nullptr,
                             GetModuleHandleW(nullptr), nullptr);

    centreOnPrimaryScreen(handle);
}

TfmMain::~TfmMain() {
    if (handle) {
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        DestroyWindow(handle);
    }
    for (HFONT f : fFonts)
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
    // A long path keeps its start and its file name on one line, so the operator sees which
    // file it is; the whole path is in the tool tip.
    const HFONT font = fFonts[static_cast<int>(MainControl::lb1)];
    const frontend::DatabaseCaption caption = frontend::databaseCaption(
        fDm._remDataFile, control(MainControl::lb1).rect.width,
        [font](std::u16string_view text) { return int(textSize(font, text).cx); });
    SetWindowTextW(lb1, wide(caption.text).c_str());
    if (!lb1Tip || caption.toolTip.empty())
        return;
    std::wstring tip = wide(caption.toolTip);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = handle;
    tool.uId = reinterpret_cast<UINT_PTR>(lb1);
    tool.lpszText = tip.data();
    SendMessageW(lb1Tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A path longer than the screen is wide wraps in the tip rather than running off it.
    SendMessageW(lb1Tip, TTM_SETMAXTIPWIDTH, 0, 800);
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
    case kRunNews:
        fDriver.deliver();
        return 0;
    case kRestoreLines:
        fDriver.lines().restore();
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const auto child = reinterpret_cast<HWND>(lParam);
        const bool status = child == lbStatus1 || child == lbStatus2;
        const COLORREF ground = status ? kStatusGround : kGround;
        SetTextColor(dc, kText);
        SetBkColor(dc, ground);
        return reinterpret_cast<LRESULT>(solidBrush(ground));
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.hwndItem == cbBackup)
            drawCheckBox(item);
        else
            drawButton(item, ButtonLook::Speed);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kBackupId && HIWORD(wParam) == BN_CLICKED) {
            SendMessageW(cbBackup, BM_SETCHECK, backupTicked() ? BST_UNCHECKED : BST_CHECKED, 0);
        } else if (LOWORD(wParam) == kStartId && HIWORD(wParam) == BN_CLICKED) {
            // Failures outside the run's own handling go to the default error report.
            try {
                cmStartClick();
            } catch (...) {
                app::showDefaultErrorReport(std::current_exception());
            }
        }
        return 0;
    case WM_ACTIVATE:
        // The keyboard goes back to the backup box whenever the window is active again (after
        // every dialog), so Space works at once; the box is the one control that takes it.
        if (LOWORD(wParam) != WA_INACTIVE && IsWindowEnabled(cbBackup))
            SetFocus(cbBackup);
        return 0;
    case WM_SETFOCUS:
        SetFocus(cbBackup);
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
    case WM_QUERYENDSESSION:
        // The session ends (shut-down, log-off) as a signal ends the program on Linux: a run
        // stops at its next step and rolls back, and the window then closes; the session is
        // refused until then.
        if (fRunning) {
            askToStop();
            return FALSE;
        }
        return TRUE;
    case WM_DESTROY:
        handle = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void TfmMain::drawCheckBox(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    const HFONT font = fFonts[static_cast<int>(MainControl::cbBackup)];
    const frontend::CheckBoxParts parts = checkBoxParts(font);
    const bool ticked = backupTicked();
    const bool focused = item.itemState & ODS_FOCUS;
    FillRect(dc, &item.rcItem, solidBrush(kGround));

    // The box: a gold edge on dark, gold with a dark tick when ticked, a white edge with focus.
    const RECT box = toRect(parts.box);
    HPEN edge =
        CreatePen(PS_SOLID, 1, focused ? kBoxFocusEdge : (ticked ? kBoxTickedEdge : kBoxEdge));
    HGDIOBJ oldPen = SelectObject(dc, edge);
    HGDIOBJ oldBrush = SelectObject(dc, solidBrush(ticked ? kBoxTicked : kBoxGround));
    RoundRect(dc, box.left, box.top, box.right, box.bottom, 4, 4);
    if (ticked) {
        HPEN tick = CreatePen(PS_SOLID, 2, kTick);
        SelectObject(dc, tick);
        const POINT points[] = {
            {box.left + 3, box.top + 6}, {box.left + 5, box.top + 9}, {box.left + 10, box.top + 3}};
        Polyline(dc, points, 3);
        SelectObject(dc, edge);
        DeleteObject(tick);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(edge);

    RECT caption = toRect(parts.caption);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kText);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT text = caption;
    OffsetRect(&text, 1, 0);
    const std::wstring words = windowText(item.hwndItem);
    DrawTextW(dc, words.c_str(), int(words.size()), &text, DT_LEFT | DT_TOP | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    if (focused) {
        // The keyboard focus: a frame of every other pixel around the caption (a GDI dotted pen
        // draws dashes).
        for (int x = caption.left; x < caption.right; x += 2) {
            SetPixel(dc, x, caption.top, kFocusFrame);
            SetPixel(dc, x, caption.bottom - 1, kFocusFrame);
        }
        for (int y = caption.top; y < caption.bottom; y += 2) {
            SetPixel(dc, caption.left, y, kFocusFrame);
            SetPixel(dc, caption.right - 1, y, kFocusFrame);
        }
    }
}

void TfmMain::setStatus(HWND label, const std::u16string& text) {
    // The status lines size themselves to their text, inside the client area.
    const std::wstring t = wide(text);
    SetWindowTextW(label, t.c_str());
    const MainControl which = label == lbStatus1 ? MainControl::lbStatus1 : MainControl::lbStatus2;
    const SIZE size = measureText(fFonts[static_cast<int>(which)], t, 0);
    const int width =
        frontend::statusWidth(size.cx, control(which).rect.left, kMainForm.client.width);
    SetWindowPos(label, nullptr, 0, 0, width, size.cy, SWP_NOMOVE | SWP_NOZORDER);
}

void TfmMain::groupProgress(int row, int total, const std::u16string& description) {
    fDriver.lines().group(engine::groupCaption(row, total, description));
}

void TfmMain::productProgress(int row, int total, const std::u16string& posDescription) {
    fDriver.lines().product(engine::productCaption(row, total, posDescription));
}

void TfmMain::post() {
    PostMessageW(handle, kRunNews, 0, 0);
}

void TfmMain::runEvents() {
    fEventsEnded = false;
    MSG msg;
    while (!fEventsEnded) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // The thread is asked to end: the program's own loop ends too, and the run stops at
            // its next step.
            if (got == 0)
                PostQuitMessage(int(msg.wParam));
            askToStop();
            break;
        }
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (root && IsDialogMessageW(root, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void TfmMain::endEvents() {
    fEventsEnded = true;
}

void TfmMain::showStatus(frontend::StatusLine line, const std::u16string& text, bool now) {
    setStatus(line == frontend::StatusLine::Group ? lbStatus1 : lbStatus2, text);
    if (now && handle)
        UpdateWindow(handle);
}

void TfmMain::askToStop() {
    platform::requestInterrupt(0);
    fDm.conx.cancelRunningStatement();
}

void TfmMain::runConversion(const std::function<void(engine::ConversionObserver&)>& work) {
    fDriver.run(work);
}

void TfmMain::cmStartClick() {
    if (fRunning)
        return;
    frontend::runStartButton(*this, fDm.conx);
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
    fDriver.lines().step(frontend::kOpeningWarningsCaption);
    PostMessageW(handle, kRestoreLines, 0, 0);
    fm_warnings::ShowWarnings(heading, std::move(text));
    fDriver.lines().restore();
}

void TfmMain::setRunning(bool running) {
    // At the end the labels keep the conversion's last captions, not the words of a step that
    // stopped.
    if (fRunning && !running)
        fDriver.lines().restore();
    fRunning = running;
    EnableWindow(cmStart, running ? FALSE : TRUE);
    // The cursor shape follows at once, not at the next mouse move.
    SetCursor(LoadCursorW(nullptr, running ? IDC_WAIT : IDC_ARROW));
}

void TfmMain::closeWindow() {
    if (handle)
        SendMessageW(handle, WM_CLOSE, 0, 0);
}
