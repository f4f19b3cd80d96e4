#pragma once

#include "platform/TextConv.h"

#include <windows.h>

#include <string>

// The visual style on Windows: the same colours and fonts as the Qt style sheet, drawn with GDI.
namespace dialogs::win32 {

// Colours of the style (COLORREF: red in the low byte).
constexpr COLORREF kGround = RGB(0x2b, 0x2d, 0x31);      // windows and dialogs
constexpr COLORREF kText = RGB(0xff, 0xff, 0xff);        // labels and check box captions
constexpr COLORREF kMessageArea = RGB(0x30, 0x32, 0x37); // the message dialog's message area
constexpr COLORREF kStrip = RGB(0x23, 0x24, 0x27);       // the message dialog's button strip
constexpr COLORREF kGold = RGB(0xd4, 0xaf, 0x37);
constexpr COLORREF kHeading = RGB(0xf0, 0xcf, 0x65); // the warnings window's heading
constexpr COLORREF kMemoText = RGB(0xec, 0xec, 0xec);
constexpr COLORREF kMemoGround = RGB(0x1b, 0x1c, 0x1f);
constexpr COLORREF kStatusGround = RGB(0, 0, 0);

// UTF-16 texts as the Win32 API takes them.
using platform::wide;

// A font by family and character height in pixels (the family is a wish: GDI's font mapper
// picks the nearest installed face; fixedPitch asks for a fixed-width one).
HFONT makeFont(const wchar_t* family, int pixelHeight, bool bold, bool fixedPitch = false);

// A font the windows name, or the first installed stand-in of its kind (bold when the named face
// is a bold one), at a character height in pixels.
HFONT namedFont(const std::u16string& family, int pixelHeight, bool bold = false,
                bool fixedPitch = false);

// Registers a window class of this module with the arrow cursor, once: later calls with the same
// name change nothing.
void registerWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background = nullptr);

// One brush per colour for the life of the process (WM_CTLCOLOR* answers must outlive the call).
HBRUSH solidBrush(COLORREF colour);

enum class ButtonLook {
    Push, // graphite with a gold edge (message dialogs, the warnings window's "Close")
    Speed // the large gold face of the main window's Start button
};

// Draws an owner-drawn button in the style: its face for the state, and its caption in its font
// ("&" marks the accelerator, as on any Windows button).
void drawButton(const DRAWITEMSTRUCT& item, ButtonLook look);

// A one-pixel raised edge around a rectangle, light on the top and left.
void drawRaisedEdge(HDC dc, const RECT& r, COLORREF light, COLORREF dark);

// Size of a text drawn with a font: the widest line by all lines, or wrapped at wrapWidth when
// that is positive. No prefix processing: "&" is a character.
SIZE measureText(HFONT font, const std::wstring& text, int wrapWidth);

// The window text of a window, whole.
std::wstring windowText(HWND window);

// Frame size of a window of these styles around a client area.
SIZE outerSize(SIZE client, DWORD style, DWORD exStyle);

// Moves a top-level window so that its frame is centred on the primary screen.
void centreOnPrimaryScreen(HWND window);

// Text with every line break as CR LF, which multi-line edit controls need.
std::wstring withCrLf(const std::wstring& text);

// The screen's pixel density over the 96 pixels per inch the windows are designed at.
double densityScale(HWND window);

} // namespace dialogs::win32
