#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The main window's form, written once: its frame and every control's place, size, caption and
// font. The Qt and the Win32 main windows both build from it; they only measure and draw.
namespace frontend {

struct FormRect {
    int left = 0, top = 0, width = 0, height = 0;
    constexpr int right() const { return left + width; }
    constexpr int bottom() const { return top + height; }
    constexpr bool operator==(const FormRect&) const = default;
};

struct FormSize {
    int width = 0, height = 0;
    constexpr bool operator==(const FormSize&) const = default;
};

struct FormFont {
    std::u16string_view family;
    int pixelHeight = 0; // pixels: the window is laid out at 96 dots per inch, unscaled
    bool bold = false;
};

enum class ControlKind {
    Label,       // fixed size, several lines
    CheckBox,    // sizes itself to its caption; the only control that takes the keyboard
    SpeedButton, // worked with the mouse only
    StatusLine   // one line on black that sizes itself to its text
};

struct FormControl {
    std::u16string_view name;
    ControlKind kind;
    FormRect rect; // as designed; a control that sizes itself keeps the left and top
    std::u16string_view caption;
    FormFont font;
};

enum class MainControl { lb1, cbBackup, cmStart, lbStatus1, lbStatus2 };

inline constexpr std::u16string_view kMainFontFamily = u"Arial Rounded MT Bold";
inline constexpr FormFont kMainFont{kMainFontFamily, 16};
inline constexpr FormFont kSmallFont{kMainFontFamily, 13};

struct MainFormSpec {
    std::u16string_view caption;
    FormSize client;
    FormFont font;
    // In MainControl's order, which is also the order of creation.
    std::array<FormControl, 5> controls;

    constexpr const FormControl& operator[](MainControl c) const {
        return controls[static_cast<std::size_t>(c)];
    }
};

inline constexpr MainFormSpec kMainForm{
    u"Vellicor",
    {526, 330},
    kMainFont,
    {{
        {u"lb1", ControlKind::Label, {47, 24, 433, 42}, u"lb1", kMainFont},
        {u"cbBackup",
         ControlKind::CheckBox,
         {96, 96, 171, 20},
         u"Yes, I've done a backup",
         kSmallFont},
        {u"cmStart",
         ControlKind::SpeedButton,
         {174, 152, 177, 97},
         u"Start",
         {kMainFontFamily, 16, true}},
        {u"lbStatus1", ControlKind::StatusLine, {56, 272, 11, 17}, u"   ", kSmallFont},
        {u"lbStatus2", ControlKind::StatusLine, {56, 295, 11, 17}, u"   ", kSmallFont},
    }},
};

// The check box's parts: the box at the top left, its caption 4 pixels to the right.
inline constexpr int kCheckGap = 4;
struct CheckBoxParts {
    FormRect box;     // in the control's own coordinates
    FormRect caption; // likewise
    FormSize whole;   // what the control sizes itself to
};
// The box is centred on the caption's first line (its height is lineHeight) when the caption is
// the taller; the control is as wide as box, gap and caption, plus a pixel each side for the
// focus frame around the caption.
CheckBoxParts checkBoxParts(int boxSide, FormSize caption, int lineHeight);

} // namespace frontend
