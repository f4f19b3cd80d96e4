/*
 * Draws dialogs with GDI and wraps the Win32 chores around them: fonts, window classes, measuring
 * and placing. Painting rests on solidBrush(), whose cache of brushes is the one state kept
 * between calls; the gradients, the raised edge and drawButton() fill with its brushes and must
 * not delete them. Fonts go the other way: namedFont() chooses an installed family, makeFont()
 * creates the handle, and the caller owns it. drawButton() asks the parent window for the ground
 * behind the button, so the parent's procedure takes part in each button drawn.
 */
#include "dialogs/win32/Win32Look.h"

#include "dialogs/layout/FontCandidates.h"
#include "platform/AsciiText.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace dialogs::win32 {

namespace {

// Rounds each channel to the nearest integer: from 0x4a (74) to 0x35 (53) at t = 0.5 it gives
// 63.5, so 64. t has to stay within 0 to 1, or a channel could leave the range of a byte.
COLORREF mix(COLORREF a, COLORREF b, double t) {
    const auto channel = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

struct Stop {
    double at;
    COLORREF colour;
};

// Fills r with a vertical gradient through the stops, one line at a time.
void fillGradient(HDC dc, const RECT& r, std::initializer_list<Stop> stops) {
    const int h = std::max<int>(1, r.bottom - r.top);
    for (int y = 0; y < h; ++y) {
        // A single line has no distance to divide by, so it takes the first stop's colour.
        const double t = h > 1 ? double(y) / (h - 1) : 0.0;
        const Stop* lo = stops.begin();
        const Stop* hi = stops.end() - 1;
        for (const Stop* s = stops.begin(); s + 1 < stops.end(); ++s)
            if (t >= s->at && t <= (s + 1)->at) {
                lo = s;
                hi = s + 1;
                break;
            }
        // Two stops at the same place give a span of zero; the lower one's colour is then used
        // instead of a division by zero.
        const double span = hi->at - lo->at;
        const COLORREF c = mix(lo->colour, hi->colour, span > 0 ? (t - lo->at) / span : 0.0);
        const RECT line{r.left, r.top + y, r.right, r.top + y + 1};
        FillRect(dc, &line, solidBrush(c));
    }
}

} // namespace

HFONT makeFont(const wchar_t* family, int pixelHeight, bool bold, bool fixedPitch) {
    LOGFONTW lf{};
    // A negative height asks GDI for the character height, a positive one would mean the cell
    // height with its internal leading. Zero would select a default size, hence the minimum of 1.
    lf.lfHeight = -std::max(1, pixelHeight);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily =
        BYTE(fixedPitch ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS));
    // lfFaceName holds LF_FACESIZE characters with the terminator, so a longer family name is cut
    // to fit.
    lstrcpynW(lf.lfFaceName, family, LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

namespace {

int CALLBACK noteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero ends the enumeration: one match already answers the question.
    return 0;
}

// GDI's mapper hands out some font for any name, so creating one proves nothing; enumerating by
// exact family name does. DEFAULT_CHARSET lets a face of any character set count.
bool installed(const std::u16string& family) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, wide(family).c_str(), LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, noteFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

} // namespace

HFONT namedFont(const std::u16string& family, int pixelHeight, bool bold, bool fixedPitch) {
    const auto candidates = geometry::fontCandidates(family);
    // The first candidate stays the choice when none is installed, and GDI's mapper then picks a
    // face for it. The candidate list must not be empty.
    std::u16string actual = candidates.families.front();
    for (const std::u16string& f : candidates.families)
        if (installed(f)) {
            actual = f;
            break;
        }
    const bool standIn = !platform::sameTextAscii(actual, candidates.families.front());
    return makeFont(wide(actual).c_str(), pixelHeight, bold || (standIn && candidates.boldFace),
                    fixedPitch || candidates.fixedPitch);
}

void registerWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A name already registered keeps its first procedure and background; those passed by a later
    // call are ignored.
    if (GetClassInfoExW(module, name, &wc))
        return;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

// The map owns the brushes. A caller that deleted one would leave a dead handle here for the next
// request of that colour.
HBRUSH solidBrush(COLORREF colour) {
    static std::map<COLORREF, HBRUSH> brushes;
    auto [it, added] = brushes.try_emplace(colour, nullptr);
    if (added)
        it->second = CreateSolidBrush(colour);
    return it->second;
}

// RECTs exclude their right and bottom, so the last column is right - 1 and the last row bottom -
// 1. The dark sides are filled last and therefore own the top right and bottom left corners.
void drawRaisedEdge(HDC dc, const RECT& r, COLORREF light, COLORREF dark) {
    const RECT top{r.left, r.top, r.right, r.top + 1};
    const RECT left{r.left, r.top, r.left + 1, r.bottom};
    const RECT bottom{r.left, r.bottom - 1, r.right, r.bottom};
    const RECT right{r.right - 1, r.top, r.right, r.bottom};
    FillRect(dc, &top, solidBrush(light));
    FillRect(dc, &left, solidBrush(light));
    FillRect(dc, &bottom, solidBrush(dark));
    FillRect(dc, &right, solidBrush(dark));
}

void drawButton(const DRAWITEMSTRUCT& item, ButtonLook look) {
    HDC dc = item.hDC;
    const RECT r = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    const bool disabled = item.itemState & ODS_DISABLED;
    const bool focused = item.itemState & ODS_FOCUS;

    // The parent's ground in the corners the rounded face leaves.
    HWND parent = GetParent(item.hwndItem);
    // The parent's answer is a borrowed brush and is not deleted here; a null answer falls back to
    // the style's ground.
    HBRUSH ground =
        reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                                              reinterpret_cast<LPARAM>(item.hwndItem)));
    FillRect(dc, &r, ground ? ground : solidBrush(kGround));

    const int radius = look == ButtonLook::Speed ? 20 : 8;
    COLORREF edge, text;
    // A region leaves out its right and bottom edges, so one is added to each for the face to
    // reach the last pixels of the button.
    HRGN face = CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, radius, radius);
    // The clip confines the rectangular fills below to the rounded face. GDI clips with a copy of
    // the region, so face remains ours to frame with and to delete.
    SelectClipRgn(dc, face);
    if (look == ButtonLook::Speed) {
        edge = disabled ? RGB(0x3a, 0x3b, 0x3e) : RGB(0x6f, 0x56, 0x14);
        text = disabled ? RGB(0x5a, 0x5c, 0x60) : RGB(0x1e, 0x1f, 0x22);
        if (disabled)
            FillRect(dc, &r, solidBrush(RGB(0x4a, 0x4b, 0x4e)));
        else if (pressed)
            fillGradient(dc, r,
                         {{0, RGB(0xa9, 0x84, 0x2a)},
                          {0.5, RGB(0xc4, 0x9c, 0x33)},
                          {1, RGB(0xd9, 0xb4, 0x4a)}});
        else
            fillGradient(dc, r,
                         {{0, RGB(0xf7, 0xdd, 0x8a)},
                          {0.48, RGB(0xde, 0xb8, 0x47)},
                          {0.52, RGB(0xd2, 0xa9, 0x35)},
                          {1, RGB(0xb8, 0x90, 0x2a)}});
    } else {
        // Disabled outranks the other states. Focus shows in the edge alone, pressing in the
        // caption and the face, so both can be seen together.
        edge = disabled ? RGB(0x4a, 0x4d, 0x53)
                        : (focused ? RGB(0xe6, 0xc1, 0x4f) : RGB(0x8c, 0x6d, 0x1c));
        text = disabled ? RGB(0x7a, 0x7d, 0x82)
                        : (pressed ? RGB(0x1b, 0x1c, 0x1f) : RGB(0xf5, 0xf5, 0xf5));
        if (disabled)
            FillRect(dc, &r, solidBrush(RGB(0x30, 0x32, 0x36)));
        else if (pressed)
            fillGradient(dc, r, {{0, RGB(0xc9, 0xa2, 0x3a)}, {1, RGB(0xe2, 0xbf, 0x55)}});
        else
            fillGradient(dc, r, {{0, RGB(0x4a, 0x4d, 0x53)}, {1, RGB(0x35, 0x37, 0x3c)}});
    }
    // The clip is lifted before the edge is framed and the caption drawn; the edge then follows
    // the same region that shaped the face.
    SelectClipRgn(dc, nullptr);
    FrameRgn(dc, face, solidBrush(edge), 1, 1);
    DeleteObject(face);

    RECT textRect = r;
    if (pressed && look == ButtonLook::Speed)
        OffsetRect(&textRect, 0, 2);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    const std::wstring caption = windowText(item.hwndItem);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    DrawTextW(dc, caption.c_str(), int(caption.size()), &textRect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The previous font goes back in because the device context belongs to the sender of the draw
    // request, and the button's font must not stay selected in it.
    SelectObject(dc, old);
}

SIZE measureText(HFONT font, const std::wstring& text, int wrapWidth) {
    // An empty text is measured as one space, so it still has the height of a line.
    const std::wstring t = text.empty() ? std::wstring(L" ") : text;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    // DT_CALCRECT draws nothing and fits this rectangle to the text. Without wrapping, the width
    // starts at 1 << 20 pixels to leave lines ample room.
    RECT r{0, 0, wrapWidth > 0 ? wrapWidth : 1 << 20, 0};
    UINT flags = DT_CALCRECT | DT_NOPREFIX | DT_LEFT | DT_TOP | DT_EXPANDTABS;
    if (wrapWidth > 0)
        flags |= DT_WORDBREAK;
    DrawTextW(dc, t.c_str(), int(t.size()), &r, flags);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return {r.right - r.left, r.bottom - r.top};
}

std::wstring windowText(HWND window) {
    // One more character makes room for the terminator. GetWindowTextW returns the count without
    // it, and the resize trims the string to that, also when the announced length was too high.
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

SIZE outerSize(SIZE client, DWORD style, DWORD exStyle) {
    // The adjusted rectangle grows outwards from the client area, so its left and top usually turn
    // negative; the differences give the size. FALSE stands for a window without a menu bar.
    RECT r{0, 0, client.cx, client.cy};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return {r.right - r.left, r.bottom - r.top};
}

void centreOnPrimaryScreen(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The two zeros for the size are ignored because of SWP_NOSIZE. A window larger than the
    // screen gets a negative origin and overhangs evenly on both sides.
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// CR LF, a lone CR and a lone LF each count as one break. "a\r\r\nb" therefore holds two: the
// first CR stands alone, the second takes the LF with it, giving "a\r\n\r\nb".
std::wstring withCrLf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r') {
            out += L"\r\n";
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else if (c == L'\n') {
            out += L"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

double densityScale(HWND window) {
    constexpr double kDesignedDpi = 96.0;
    HDC dc = GetDC(window);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    // 144 pixels per inch give 1.5. A density that could not be read counts as the designed one.
    return dpi > 0 ? dpi / kDesignedDpi : 1.0;
}

} // namespace dialogs::win32
