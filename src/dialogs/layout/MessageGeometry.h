#pragma once

#include <functional>
#include <vector>

// The message window's layout in plain pixels, with no window system: the Qt and the Win32 front
// ends both measure their texts and place their controls where this says.
namespace dialogs::geometry {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; } // one past the last column
    int bottom() const { return top + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const Rect&) const = default;
};

// What the layout depends on, measured beforehand in the window's fonts.
struct MessageInput {
    Size text;                                   // the message unwrapped: widest line x all lines
    std::function<int(int width)> wrappedHeight; // the message's height when wrapped at width
    int lineHeight = 0;                          // one line of the message's font
    bool iconShown = false;                      // an icon kind was asked for (DlgType not 0)
    Size icon;                                   // the loaded icon (empty when none could load)
    std::vector<int> captionWidths;              // button captions in the window's font, in order
    int buttonHeight = 0;
    int screenWidth = 0;    // of the primary screen
    int checkBoxHeight = 0; // the check box's own height; 0 for no check box
    int stripHeight = 45;   // the button strip, as the window's pixel density makes it
};

// Where everything goes. Buttons and check box are in their panels' coordinates, the rest in the
// client area's.
struct Message {
    Size client;
    Rect main;  // the message area
    Rect strip; // the button strip
    Rect label;
    Rect image; // where the icon goes (meaningful only with an icon kind)
    bool wrapped = false;
    int buttonWidth = 0;
    std::vector<Rect> buttons; // by caption index: the last caption is the rightmost
    Rect checkBox;             // empty without a check box
};

Message layoutMessage(const MessageInput& in);

} // namespace dialogs::geometry
