#include "dialogs/win32/AdvDialogs.h"

#include "dialogs/win32/Win32Look.h"
#include "platform/AppHost.h"
#include "suite/Exceptions.h"

#include <algorithm>
#include <memory>

namespace AdvDialogs {

namespace {

using namespace dialogs::win32;
namespace geometry = dialogs::geometry;

const wchar_t* const kFormClass = L"VellicorMessageForm";
const wchar_t* const kPanelClass = L"VellicorPanel";

// Designed lengths that scale with the screen's pixel density (the layout's own lengths do not).
constexpr int kDesignedStrip = 45;
constexpr int kFormFontPx = 11, kMessageFontPx = 13;
constexpr SIZE kStartOuter{220, 120};

struct UnitState {
    bool escCancels = false;
    bool allowAltF4 = false;
    std::unique_ptr<std::vector<HWND>> buttons; // the latest call's, in creation order
    HWND checkBox = nullptr;
    std::function<void(TMessageForm&)> beforeShow;
};

UnitState& unit() {
    static UnitState state;
    return state;
}

// A panel: its own ground and a one-pixel raised edge; it answers its controls' colour
// questions, draws their owner-drawn buttons and passes their commands to the form.
struct PanelLook {
    COLORREF ground;
    COLORREF light;
    COLORREF dark;
    COLORREF topEdge; // the strip's gold line along its top
};

LRESULT CALLBACK panelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* look = reinterpret_cast<const PanelLook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        FillRect(dc, &r, solidBrush(look ? look->ground : kGround));
        if (look) {
            drawRaisedEdge(dc, r, look->light, look->dark);
            const RECT top{r.left, r.top, r.right, r.top + 1};
            FillRect(dc, &top, solidBrush(look->topEdge));
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const COLORREF ground = look ? look->ground : kGround;
        SetTextColor(dc, kText);
        SetBkColor(dc, ground);
        return reinterpret_cast<LRESULT>(solidBrush(ground));
    }
    case WM_DRAWITEM:
        drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), ButtonLook::Push);
        return TRUE;
    case WM_COMMAND:
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    case WM_SETCURSOR:
        // The buttons show the hand.
        if (reinterpret_cast<HWND>(wParam) != window &&
            (GetWindowLongW(reinterpret_cast<HWND>(wParam), GWL_STYLE) & BS_TYPEMASK) ==
                BS_OWNERDRAW) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK formProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = reinterpret_cast<TMessageForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        if (form && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) >= mrFirstButton) {
            form->modal.end(LOWORD(wParam));
            return 0;
        }
        return 0; // IDOK / IDCANCEL of the dialog manager: no button is default or cancel
    case WM_SYSCOMMAND:
        // The window system's close command without a close box can only be Alt+F4 (a window
        // manager's, under Wine, that the window never sees as a key) or its menu: discarded with
        // the key when Alt+F4 is not allowed. With a close box it is the close box's.
        if ((wParam & 0xfff0) == SC_CLOSE && !(GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU) &&
            !unit().allowAltF4)
            return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CLOSE:
        // The close box, Alt+F4 where allowed, or a request of the program: a cancel of the modal
        // window.
        if (form)
            form->modal.end(mrCancel);
        return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, solidBrush(kGround));
        return 1;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

const PanelLook kBackLook{kGround, RGB(0x1a, 0x1b, 0x1d), RGB(0x1a, 0x1b, 0x1d),
                          RGB(0x1a, 0x1b, 0x1d)};
const PanelLook kMainLook{kMessageArea, RGB(0x44, 0x47, 0x4d), RGB(0x1f, 0x20, 0x23),
                          RGB(0x44, 0x47, 0x4d)};
const PanelLook kStripLook{kStrip, RGB(0x34, 0x36, 0x3a), RGB(0x16, 0x17, 0x19),
                           RGB(0xb8, 0x90, 0x2a)};

HWND makePanel(HWND parent, const PanelLook& look) {
    HWND panel = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, parent,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(panel, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(const_cast<PanelLook*>(&look)));
    return panel;
}

void place(HWND window, const geometry::Rect& r) {
    SetWindowPos(window, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// One trailing line break (CR LF) is dropped; a lone CR counts as one too.
void dropTrailingBreak(std::u16string& msg) {
    const auto n = msg.size();
    if ((n >= 2 && msg[n - 2] == u'\r') || (n == 1 && msg[0] == u'\r'))
        msg.resize(n - std::min<std::size_t>(2, n));
}

// The stock icon of a kind, from the system (no module); null for no or an unknown kind.
HICON stockIcon(std::uint32_t dlgType) {
    switch (dlgType) {
    case IconError:
        return LoadIconW(nullptr, IDI_HAND);
    case IconQuestion:
        return LoadIconW(nullptr, IDI_QUESTION);
    case IconWarning:
        return LoadIconW(nullptr, IDI_EXCLAMATION);
    case IconInformation:
        return LoadIconW(nullptr, IDI_ASTERISK);
    default:
        return nullptr;
    }
}

int lineHeight(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

int captionWidth(HFONT font, const std::wstring& caption) {
    return measureText(font, caption, 0).cx;
}

std::u16string applicationTitle() {
    return platform::appHost().title();
}

// Frees the form's windows and fonts on every way out of the call.
struct FormResources {
    TMessageForm& form;
    ~FormResources() {
        if (form.handle)
            DestroyWindow(form.handle);
        if (form.formFont)
            DeleteObject(form.formFont);
        if (form.messageFont)
            DeleteObject(form.messageFont);
    }
};

// Restores the arrow when the dialog is left before it is shown.
struct HourglassGuard {
    bool active = true;
    ~HourglassGuard() {
        if (active)
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    }
};

unsigned modifiersNow(const MSG& msg) {
    unsigned shift = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        shift |= kShift;
    if (GetKeyState(VK_CONTROL) < 0)
        shift |= kControl;
    if ((msg.message == WM_SYSKEYDOWN && (HIWORD(msg.lParam) & KF_ALTDOWN)) ||
        GetKeyState(VK_MENU) < 0)
        shift |= kAlt;
    return shift;
}

// The panels, the message, the icon and the check box of a form, not yet placed.
struct MessageParts {
    SIZE iconSize; // {0, 0} without an icon
    HWND checkBox; // null without one
};

MessageParts createParts(TMessageForm& form, const std::wstring& text, std::uint32_t DlgType,
                         const std::u16string& CbCaption) {
    form.pnBack = makePanel(form.handle, kBackLook);
    form.pnMain = makePanel(form.pnBack, kMainLook);
    form.pnButtons = makePanel(form.pnBack, kStripLook);

    // The message: an "&" is shown as it is.
    form.MsgLabel =
        CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                        0, 0, 0, 0, form.pnMain, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(form.MsgLabel, WM_SETFONT, reinterpret_cast<WPARAM>(form.messageFont), FALSE);

    HICON icon = DlgType != 0 ? stockIcon(DlgType) : nullptr;
    const SIZE iconSize =
        icon ? SIZE{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)} : SIZE{0, 0};
    form.image = CreateWindowExW(
        0, L"STATIC", L"", WS_CHILD | SS_ICON | SS_REALSIZECONTROL | (icon ? WS_VISIBLE : 0), 0, 0,
        0, 0, form.pnMain, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (icon)
        SendMessageW(form.image, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);

    HWND cb = nullptr;
    if (!CbCaption.empty()) {
        cb = CreateWindowExW(0, L"BUTTON", wide(CbCaption).c_str(),
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 0, 0,
                             form.pnMain, nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(cb, WM_SETFONT, reinterpret_cast<WPARAM>(form.formFont), FALSE);
    }
    return {iconSize, cb};
}

// A length designed at the standard density, at the form's.
int scaledPx(const TMessageForm& form, int designed) {
    return int(designed * form.scale + 0.5);
}

// Measures what the layout depends on in the form's fonts; "&" in a caption counts as a
// character.
void measureParts(TMessageForm& form, const std::wstring& text, bool iconShown, SIZE iconSize,
                  const std::vector<std::u16string>& captions, int buttonHeight, bool checkBox) {
    geometry::MessageInput& in = form.measured;
    const SIZE unwrapped = measureText(form.messageFont, text, 0);
    in.text = {unwrapped.cx, unwrapped.cy};
    HFONT messageFont = form.messageFont;
    in.wrappedHeight = [messageFont, text](int width) {
        return int(measureText(messageFont, text, width).cy);
    };
    in.lineHeight = lineHeight(form.messageFont);
    in.iconShown = iconShown;
    in.icon = {iconSize.cx, iconSize.cy};
    for (const std::u16string& c : captions)
        in.captionWidths.push_back(captionWidth(form.formFont, wide(c)));
    in.buttonHeight = buttonHeight;
    in.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    in.checkBoxHeight =
        checkBox ? std::max(lineHeight(form.formFont), int(GetSystemMetrics(SM_CYMENUCHECK))) + 4
                 : 0;
    in.stripHeight = scaledPx(form, kDesignedStrip);
}

// The buttons at their laid-out places. The last caption is created first; the unit's list keeps
// creation order. Tab order (the order of the siblings) runs left to right.
void createButtons(TMessageForm& form, const std::vector<std::u16string>& captions) {
    UnitState& u = unit();
    if (!u.buttons)
        u.buttons = std::make_unique<std::vector<HWND>>();
    u.buttons->clear();
    form.buttons.assign(captions.size(), nullptr);
    for (int index = int(captions.size()) - 1; index >= 0; --index) {
        HWND b =
            CreateWindowExW(0, L"BUTTON", wide(captions[std::size_t(index)]).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0,
                            form.pnButtons, reinterpret_cast<HMENU>(INT_PTR(mrFirstButton + index)),
                            GetModuleHandleW(nullptr), nullptr);
        SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(form.formFont), FALSE);
        place(b, form.layout.buttons[std::size_t(index)]);
        u.buttons->push_back(b);
        form.buttons[std::size_t(index)] = b;
    }
    for (HWND b : form.buttons)
        SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A key the modal loop sees before the window does; true: taken, not passed on.
bool previewKey(TMessageForm& form, const MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
        return false;
    WPARAM key = msg.wParam;
    const unsigned shift = modifiersNow(msg);
    form.FormKeyDown(key, shift);
    if (key == 0 || !form.modal.running())
        return true;
    if (key == VK_ESCAPE)
        return true; // only the key handler ends the dialog with Escape
    if (key == VK_F4 && (shift & kAlt)) {
        // What the window system does with Alt+F4 that nobody swallowed.
        if (!(shift & kControl))
            PostMessageW(form.handle, WM_CLOSE, 0, 0);
        return true;
    }
    // No button is the default: Enter presses the focused button, as Space does.
    if (key == VK_RETURN && !(shift & (kAlt | kControl))) {
        HWND focus = GetFocus();
        for (std::size_t i = 0; i < form.buttons.size(); ++i)
            if (form.buttons[i] == focus) {
                form.modal.end(mrFirstButton + int(i));
                return true;
            }
    }
    return false;
}

} // namespace

void TMessageForm::FormKeyDown(WPARAM& key, unsigned shift) {
    if (unit().escCancels && key == VK_ESCAPE)
        modal.end(mrCancel);
    if (!unit().allowAltF4 && key == VK_F4 && shift == kAlt)
        key = 0;
}

int CreateAdvMsgDialog(std::u16string Msg, const std::vector<std::u16string>& Buttons,
                       std::uint32_t DlgType, const std::u16string& Caption, int BtnHeight,
                       bool ShowSysMenu, bool EscCancels, bool AllowAltF4,
                       const std::u16string& CbCaption, const std::u16string& CbRegSection,
                       const std::u16string& CbRegKey, std::int32_t CbRegValue) {
    UnitState& u = unit();
    registerWindowClass(kFormClass, formProc);
    registerWindowClass(kPanelClass, panelProc);

    processPendingMessages();
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    HourglassGuard hourglass;
    MessageBeep(DlgType);

    dropTrailingBreak(Msg);
    u.escCancels = EscCancels;
    u.allowAltF4 = AllowAltF4;

    TMessageForm form;
    FormResources resources{form};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN | (ShowSysMenu ? WS_SYSMENU : 0);
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_CONTROLPARENT;
    HWND owner = GetActiveWindow();
    form.handle =
        CreateWindowExW(exStyle, kFormClass, wide(Caption).c_str(), style, 0, 0, kStartOuter.cx,
                        kStartOuter.cy, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!form.handle)
        throw suite::Error("The message window could not be created");
    SetWindowLongPtrW(form.handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&form));

    form.scale = densityScale(form.handle);
    form.formFont = namedFont(u"MS Sans Serif", scaledPx(form, kFormFontPx));
    form.messageFont = namedFont(u"Tahoma", scaledPx(form, kMessageFontPx), true);

    const std::wstring text = wide(Msg);
    const MessageParts parts = createParts(form, text, DlgType, CbCaption);
    HWND cb = parts.checkBox;

    measureParts(form, text, DlgType != 0, parts.iconSize, Buttons, BtnHeight, cb != nullptr);
    const geometry::MessageInput& in = form.measured;
    form.layout = geometry::layoutMessage(in);
    const geometry::Message& layout = form.layout;

    const SIZE outer = outerSize({layout.client.width, layout.client.height}, style, exStyle);
    SetWindowPos(form.handle, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    place(form.pnBack, {0, 0, layout.client.width, layout.client.height});
    place(form.pnMain, layout.main);
    place(form.pnButtons, layout.strip);
    place(form.MsgLabel, layout.label);
    if (in.iconShown)
        place(form.image, layout.image);

    createButtons(form, Buttons);

    if (cb) {
        form.pbCbRegSection = CbRegSection;
        form.pbCbRegKey = CbRegKey;
        form.pbCbRegValue = CbRegValue;
        place(cb, layout.checkBox);
        form.checkBox = cb;
    }
    u.checkBox = cb;
    centreOnPrimaryScreen(form.handle);
    // Shown before the loop starts, so that the focus can go to the first control.
    ShowWindow(form.handle, SW_SHOW);
    SetForegroundWindow(form.handle);
    if (HWND first = cb ? cb : (form.buttons.empty() ? nullptr : form.buttons.front()))
        SetFocus(first);

    if (u.beforeShow)
        u.beforeShow(form);

    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    hourglass.active = false;
    const auto preview = [&form](const MSG& msg) { return previewKey(form, msg); };
    // The modal loop ends when an end() call is made, also one from the hook.
    const int result = form.modal.run(form.handle, preview, mrCancel);

    SetWindowLongPtrW(form.handle, GWLP_USERDATA, 0);
    DestroyWindow(form.handle);
    form.handle = nullptr;
    for (HWND& b : *u.buttons)
        b = nullptr;
    u.checkBox = nullptr;
    processPendingMessages();
    return result;
}

int DlgInfo(const std::u16string& Msg, const std::u16string& Caption) {
    const std::u16string title = Caption.empty() ? applicationTitle() : Caption;
    CreateAdvMsgDialog(Msg, {u"&Ok"}, IconInformation, title, 25, false, false, false, {}, {}, {},
                       0);
    return mrOk;
}

int DlgError(const std::u16string& Msg, const std::u16string& Caption) {
    const std::u16string title = Caption.empty() ? applicationTitle() : Caption;
    const int r =
        CreateAdvMsgDialog(Msg, {u"&Ok"}, IconError, title, 25, false, false, false, {}, {}, {}, 0);
    return r == mrFirstButton ? mrOk : r;
}

void initialization() {
    UnitState& u = unit();
    u.checkBox = nullptr;
    u.buttons = std::make_unique<std::vector<HWND>>();
}

void finalization() {
    UnitState& u = unit();
    u.buttons.reset();
    u.checkBox = nullptr;
}

bool EscCancelsFlag() {
    return unit().escCancels;
}

bool AllowAltF4Flag() {
    return unit().allowAltF4;
}

void SetBeforeShowHook(std::function<void(TMessageForm&)> hook) {
    unit().beforeShow = std::move(hook);
}

} // namespace AdvDialogs
