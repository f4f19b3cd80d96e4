#pragma once

#include "dialogs/layout/MessageGeometry.h"
#include "dialogs/win32/ModalLoop.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The message dialogs on Windows: the same layout as the Qt front end's, with Win32 controls.
namespace AdvDialogs {

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
// The button of caption i closes the dialog with this result plus i (it is also its control id).
constexpr int mrFirstButton = 100;

// Icon (and beep) kinds, the values of the Windows message-box icon flags.
constexpr std::uint32_t IconNone = MB_OK;
constexpr std::uint32_t IconError = MB_ICONERROR;
constexpr std::uint32_t IconQuestion = MB_ICONQUESTION;
constexpr std::uint32_t IconWarning = MB_ICONWARNING;
constexpr std::uint32_t IconInformation = MB_ICONINFORMATION;

// The message window of one CreateAdvMsgDialog call: a bold message beside an optional stock
// icon, above a strip of buttons. Built anew by every call and destroyed before it returns.
struct TMessageForm {
    HWND handle = nullptr;
    HWND pnBack = nullptr;     // fills the client area
    HWND pnMain = nullptr;     // the message area: everything above the button strip
    HWND pnButtons = nullptr;  // the button strip at the bottom
    HWND image = nullptr;      // the stock icon
    HWND MsgLabel = nullptr;   // the message
    std::vector<HWND> buttons; // by caption index
    HWND checkBox = nullptr;
    // Handed in together with a check box and only kept on the form.
    std::u16string pbCbRegSection;
    std::u16string pbCbRegKey;
    std::int32_t pbCbRegValue = 0;

    // The screen's pixel density over the designed 96 pixels per inch: the fonts, the icon and
    // the strip follow it, the layout lengths do not.
    double scale = 1.0;
    dialogs::geometry::MessageInput measured; // what the layout was computed from
    dialogs::geometry::Message layout;        // where everything went

    HFONT formFont = nullptr;
    HFONT messageFont = nullptr;
    dialogs::win32::ModalLoop modal;

    // Key handler, seen before the focused control (the key preview). Setting key to 0
    // swallows the key press; shift holds the modifiers that are down (MK_SHIFT, MK_CONTROL,
    // MK_ALT as in the key messages' flags).
    void FormKeyDown(WPARAM& key, unsigned shift);
};

constexpr unsigned kShift = 1, kControl = 2, kAlt = 4;

// Builds the message window, shows it modally and returns the modal result: 100 + the index of
// the pressed button, or mrCancel when the window was closed another way.
int CreateAdvMsgDialog(std::u16string Msg, const std::vector<std::u16string>& Buttons,
                       std::uint32_t DlgType, const std::u16string& Caption, int BtnHeight,
                       bool ShowSysMenu, bool EscCancels, bool AllowAltF4,
                       const std::u16string& CbCaption, const std::u16string& CbRegSection,
                       const std::u16string& CbRegKey, std::int32_t CbRegValue);

// A message with the information icon and one "&Ok" button. Returns 1 however it was closed.
// An empty Caption means the application's title.
int DlgInfo(const std::u16string& Msg, const std::u16string& Caption = {});
// A message with the error icon and one "&Ok" button. Returns 1 for the button, otherwise the
// dialog's result. An empty Caption means the application's title.
int DlgError(const std::u16string& Msg, const std::u16string& Caption = {});

// Unit start-up and shut-down: no check box and an empty button list / the list released.
void initialization();
void finalization();

// Unit-level state left by the latest CreateAdvMsgDialog call.
bool EscCancelsFlag();
bool AllowAltF4Flag();

// Called with every message form right before its modal loop starts; lets tools and tests see
// the form (and queue input for it). An empty function removes the hook.
void SetBeforeShowHook(std::function<void(TMessageForm&)> hook);

} // namespace AdvDialogs
