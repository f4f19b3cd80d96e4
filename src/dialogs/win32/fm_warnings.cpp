/*
 * Shows a report in a modal window and returns when it is closed. ShowWarnings() builds the window
 * and its three children around a TfmWarnings on its own stack, hands the lines to the report
 * view, and runs the modal loop. windowProc() reaches that object through the window's user data;
 * the button and the close box both end the loop with the same result, and the window is destroyed
 * only after the loop has returned. Resources releases the fonts, and the window too when an
 * exception cuts the function short.
 */
#include "dialogs/win32/fm_warnings.h"

#include "dialogs/win32/Win32Look.h"
#include "suite/Exceptions.h"

#include <utility>

namespace fm_warnings {

namespace {

using namespace dialogs::win32;

const wchar_t* const kClass = L"VellicorWarnings";
constexpr int kCloseId = 1;
constexpr SIZE kClient{713, 384};
// Right and bottom are written as origin plus size, in client pixels: the text area is 605 by 247
// at (80, 64). Its frame is painted one pixel outside this rectangle, on the parent.
constexpr RECT kMemo{80, 64, 80 + 605, 64 + 247};
constexpr RECT kButton{580, 326, 580 + 105, 326 + 41};
constexpr RECT kHeadingRect{80, 16, 80 + 505, 16 + 42};
constexpr COLORREF kMemoEdge = RGB(0x5c, 0x4a, 0x17);
constexpr COLORREF kMemoEdgeFocused = RGB(0xd4, 0xaf, 0x37);

std::function<void(TfmWarnings&)>& beforeShow() {
    static std::function<void(TfmWarnings&)> hook;
    return hook;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null while CreateWindowExW sends its first messages and again once ShowWarnings() has
    // cleared the pointer, so each use below tests it.
    auto* form = reinterpret_cast<TfmWarnings*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        HDC dc = reinterpret_cast<HDC>(wParam);
        FillRect(dc, &r, solidBrush(kGround));
        // The text area's one-pixel frame, gold while it has the focus.
        const bool focused = form && GetFocus() == form->Memo1;
        RECT frame = kMemo;
        InflateRect(&frame, 1, 1);
        FrameRect(dc, &frame, solidBrush(focused ? kMemoEdgeFocused : kMemoEdge));
        // Nonzero reports the ground as erased, which keeps the default procedure from erasing it
        // again.
        return 1;
    }
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kHeading);
        // Text is drawn on an opaque ground by default, so its colour has to match the brush
        // returned for the rest of the control.
        SetBkColor(dc, kGround);
        return reinterpret_cast<LRESULT>(solidBrush(kGround));
    }
    // drawButton() sends this message itself to learn what to paint behind the rounded corners.
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(solidBrush(kGround));
    case WM_DRAWITEM:
        drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), ButtonLook::Push);
        return TRUE;
    case WM_COMMAND:
        if (form && LOWORD(wParam) == kCloseId && HIWORD(wParam) == BN_CLICKED &&
            reinterpret_cast<HWND>(lParam) == form->LMDButton1)
            form->LMDButton1Click();
        else if (form && reinterpret_cast<HWND>(lParam) == form->Memo1 &&
                 (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == EN_KILLFOCUS))
            InvalidateRect(window, nullptr, TRUE); // the frame's colour follows the focus
        return 0;
    case WM_SETCURSOR:
        // wParam is the window under the pointer, which lets the parent set the hand for its
        // button. TRUE stops further handling, so the class's arrow does not replace it.
        if (form && reinterpret_cast<HWND>(wParam) == form->LMDButton1) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // The close box ends the window as "Close" does.
        if (form)
            form->modal.end(2);
        // The default procedure would destroy the window at once, while the modal loop still runs
        // on it.
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// r is in the parent's client pixels. For a child window the menu argument carries the control's
// id, which comes back in WM_COMMAND. The control uses the font without owning it, so the font
// must outlive the control.
HWND makeChild(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, const RECT& r,
               int id, HFONT font) {
    HWND child =
        CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, parent,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// Declared after the form in ShowWarnings(), so it is destroyed first, while the form is still
// there to read. The window goes before the fonts because its controls use them. After a normal
// close the handle is already null and just the fonts remain to be deleted.
struct Resources {
    TfmWarnings& form;
    ~Resources() {
        if (form.handle)
            DestroyWindow(form.handle);
        for (HFONT f : {form.windowFont, form.headingFont, form.memoFont})
            if (f)
                DeleteObject(f);
    }
};

} // namespace

void TfmWarnings::LMDButton1Click() {
    modal.end(2);
}

void ShowWarnings(const std::u16string& Heading, const std::u16string& Text) {
    ShowWarnings(Heading, platform::TextLines::split(Text));
}

void ShowWarnings(const std::u16string& Heading, platform::TextLines Text) {
    // No background brush is registered: windowProc() paints the ground together with the text
    // area's frame.
    registerWindowClass(kClass, windowProc);
    TfmWarnings form;
    Resources resources{form};

    // Fixed dialog frame with the system menu, close box and help button; not scaled.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTEXTHELP | WS_EX_CONTROLPARENT;
    // CreateWindowExW takes the outer size, so the frame and caption are added around the client
    // area the child rectangles are laid out in.
    const SIZE outer = outerSize(kClient, style, exStyle);
    form.handle = CreateWindowExW(exStyle, kClass, L"Warnings", style, 0, 0, outer.cx, outer.cy,
                                  GetActiveWindow(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!form.handle)
        throw suite::Error("The warnings window could not be created");
    // The window now points at an object on this stack frame; the pointer must be cleared before
    // the function returns.
    SetWindowLongPtrW(form.handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&form));

    form.windowFont = namedFont(u"Arial Rounded MT Bold", 16);
    form.headingFont = namedFont(u"Arial Rounded MT Bold", 15);
    form.memoFont = namedFont(u"Consolas", 13, false, true);

    // Tab order: the text area, then "Close".
    form.Memo1 = form.memo.create(form.handle, kMemo, 2, form.memoFont);
    if (!form.Memo1)
        throw suite::Error("The warnings window could not be created");
    form.LMDButton1 = makeChild(form.handle, L"BUTTON", L"Close", WS_TABSTOP | BS_OWNERDRAW,
                                kButton, kCloseId, form.windowFont);
    form.lb1 = makeChild(form.handle, L"STATIC", wide(Heading).c_str(),
                         SS_LEFTNOWORDWRAP | SS_NOPREFIX, kHeadingRect, 3, form.headingFont);
    form.memo.setLines(std::move(Text)); // taken over, not copied: a report can be large

    centreOnPrimaryScreen(form.handle);
    ShowWindow(form.handle, SW_SHOW);
    SetForegroundWindow(form.handle);
    // The focus is set once the window is shown, and before the hook, which thus sees the window
    // as the operator will.
    SetFocus(form.Memo1);
    if (beforeShow())
        beforeShow()(form);

    // Only "Close" and the close box end the window; Escape does not. No button is the default:
    // Enter presses "Close" when it has the focus, as Space does.
    const auto preview = [&form](const MSG& msg) {
        if (msg.message != WM_KEYDOWN)
            return false;
        if (msg.wParam == VK_ESCAPE)
            return true;
        // GetKeyState is negative while a key is down, so Enter together with Ctrl or Alt does not
        // press the button.
        if (msg.wParam == VK_RETURN && GetFocus() == form.LMDButton1 &&
            GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
            form.LMDButton1Click();
            return true;
        }
        return false;
    };
    form.modal.run(form.handle, preview, 2);
    // Messages sent during destruction then find no form and take the default paths.
    SetWindowLongPtrW(form.handle, GWLP_USERDATA, 0);
    DestroyWindow(form.handle);
    // Tells Resources that the window is already gone.
    form.handle = nullptr;
}

void SetBeforeShowHook(std::function<void(TfmWarnings&)> hook) {
    beforeShow() = std::move(hook);
}

} // namespace fm_warnings
