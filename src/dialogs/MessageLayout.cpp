/*
 * Converts the measurements of a message window from Qt's types to those of the geometry code,
 * runs the layout there and converts the result back. No position is worked out here, so a new
 * input or output field also has to be copied across in layoutMessage.
 */
#include "dialogs/MessageLayout.h"

#include "dialogs/layout/MessageGeometry.h"

namespace dialogs {

namespace {

geometry::Size plain(QSize s) {
    return {s.width(), s.height()};
}

QSize toQt(geometry::Size s) {
    return {s.width, s.height};
}

QRect toQt(const geometry::Rect& r) {
    return {r.left, r.top, r.width, r.height};
}

} // namespace

MessageLayout layoutMessage(const MessageLayoutInput& in) {
    // The layout itself is shared with the Win32 front end; here it only changes Qt's types.
    geometry::MessageInput plainIn;
    plainIn.text = plain(in.text);
    // The callback is passed on as it is, so wrapped heights still come from the caller's own
    // measuring.
    plainIn.wrappedHeight = in.wrappedHeight;
    plainIn.lineHeight = in.lineHeight;
    plainIn.iconShown = in.iconShown;
    plainIn.icon = plain(in.icon);
    plainIn.captionWidths = in.captionWidths;
    plainIn.buttonHeight = in.buttonHeight;
    plainIn.screenWidth = in.screenWidth;
    plainIn.checkBoxHeight = in.checkBoxHeight;
    plainIn.stripHeight = in.stripHeight;
    const geometry::Message g = geometry::layoutMessage(plainIn);

    MessageLayout out;
    out.client = toQt(g.client);
    out.main = toQt(g.main);
    out.strip = toQt(g.strip);
    out.label = toQt(g.label);
    out.image = toQt(g.image);
    out.wrapped = g.wrapped;
    out.buttonWidth = g.buttonWidth;
    for (const geometry::Rect& b : g.buttons)
        out.buttons.push_back(toQt(b));
    out.checkBox = g.checkBox.empty() ? QRect() : toQt(g.checkBox);
    return out;
}

} // namespace dialogs
