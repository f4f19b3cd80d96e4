#pragma once

#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

namespace dialogs {

// What the message window's layout depends on, measured beforehand in the window's fonts.
struct MessageLayoutInput {
    QSize text;                                  // the message unwrapped: widest line x all lines
    std::function<int(int width)> wrappedHeight; // the message's height when wrapped at width
    int lineHeight = 0;                          // one line of the message's font
    bool iconShown = false;                      // an icon kind was asked for (DlgType not 0)
    QSize icon;                                  // the loaded icon (empty when none could load)
    std::vector<int> captionWidths;              // button captions in the window's font, in order
    int buttonHeight = 0;
    int screenWidth = 0;    // of the primary screen
    int checkBoxHeight = 0; // the check box's own height; 0 for no check box
    int stripHeight = 45;   // the button strip, as the window's pixel density makes it
};

// Where everything goes. Buttons and check box are in their panels' coordinates, the rest in the
// client area's.
struct MessageLayout {
    QSize client;
    QRect main;  // the message area
    QRect strip; // the button strip
    QRect label;
    QRect image; // where the icon goes (meaningful only with an icon kind)
    bool wrapped = false;
    int buttonWidth = 0;
    std::vector<QRect> buttons; // by caption index: the last caption is the rightmost
    QRect checkBox;             // empty without a check box
};

// The message window's layout. Its lengths are plain pixels, whatever the screen's density; only
// the height makes room for the parts that grow with the density (the strip and the icon), so that
// nothing overlaps on a denser screen.
MessageLayout layoutMessage(const MessageLayoutInput& in);

} // namespace dialogs
