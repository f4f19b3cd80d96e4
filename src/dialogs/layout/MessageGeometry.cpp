#include "dialogs/layout/MessageGeometry.h"

#include <algorithm>

namespace dialogs::geometry {

namespace {

constexpr int kMinWidth = 220, kMinHeight = 120;
constexpr int kWrapExtra = 100, kWrapWidthExtra = 80; // added to half the screen width
constexpr int kIconLeft = 10, kIconGap = 15, kTextLeft = 10, kTextRight = 10;
constexpr int kShortText = 28; // a text lower than this is centred on one line...
constexpr int kTallTop = 18;   // ...at kShortText / 2 + kTallTop; a taller one starts here
constexpr int kMinButton = 75, kCaptionPad = 8;
constexpr int kButtonTop = 10, kButtonRight = 10, kButtonGap = 7;
constexpr int kHeightAdd = 67;     // 18 + 20 + 2 + 7 + 20 around the label and the buttons
constexpr int kDesignedStrip = 45; // the strip height that kHeightAdd makes room for
constexpr int kIconClearance = 20; // at least this much between the icon and the strip
constexpr int kCheckBoxExtra = 32, kCheckBoxGap = 8;
constexpr int kBevel = 1; // the outer panel's raised edge
constexpr Rect kDesignedImage{12, 12, 32, 32};

Size labelSize(const MessageInput& in, bool& wrapped) {
    const int wrapLimit = in.screenWidth / 2 + kWrapExtra;
    wrapped = in.text.width > wrapLimit;
    if (!wrapped)
        return in.text;
    const int width = in.screenWidth / 2 + kWrapWidthExtra;
    return {width, in.wrappedHeight ? in.wrappedHeight(width) : in.text.height};
}

// Tops of the label and the icon (null for none): a short text and a one-line text's icon are
// centred on the same line; a taller text and its icon start together.
void placeVertically(const MessageInput& in, Rect& label, Rect* image) {
    const int h = label.height;
    if (h >= kShortText) {
        label.top = kTallTop;
        if (image)
            image->top = kTallTop;
        return;
    }
    label.top = kShortText / 2 - h / 2 + kTallTop;
    const bool oneLine = 2 * in.lineHeight > h;
    if (image)
        image->top = oneLine ? kShortText / 2 - image->height / 2 + kTallTop : label.top;
}

int buttonWidth(const std::vector<int>& captionWidths) {
    int w = kMinButton;
    for (int c : captionWidths)
        w = std::max(w, c + kCaptionPad);
    return w;
}

// The plain-pixel height leaves room for a strip of the designed height and an icon of the
// designed size. On a denser screen the strip and the icon are larger: the height grows by what
// the strip gained, and enough to keep the icon clear of the strip. At 96 pixels per inch neither
// changes a thing.
int clientHeight(const MessageInput& in, const Message& out) {
    const int stripGrowth = std::max(0, in.stripHeight - kDesignedStrip);
    int height =
        std::max(kMinHeight, out.label.height + in.buttonHeight + kHeightAdd + stripGrowth);
    if (in.iconShown)
        height =
            std::max(height, out.image.bottom() + kIconClearance + 2 * kBevel + in.stripHeight);
    if (in.checkBoxHeight > 0)
        height += kCheckBoxExtra;
    return height;
}

} // namespace

Message layoutMessage(const MessageInput& in) {
    Message out;

    const Size text = labelSize(in, out.wrapped);
    out.label = {0, 0, text.width, text.height};
    out.image = in.iconShown ? Rect{kIconLeft, kDesignedImage.top, in.icon.width, in.icon.height}
                             : kDesignedImage;
    placeVertically(in, out.label, in.iconShown ? &out.image : nullptr);
    out.label.left = in.iconShown ? in.icon.width + kIconLeft + kIconGap : kTextLeft;

    out.buttonWidth = buttonWidth(in.captionWidths);
    const int n = int(in.captionWidths.size());
    const int contentWidth =
        in.iconShown ? in.icon.width + kIconLeft + kIconGap + out.label.width + kTextRight
                     : out.label.width + kTextLeft + kTextRight;
    const int rowWidth = n * (out.buttonWidth + kButtonGap) - kButtonGap + 2 * kButtonRight;
    const int width = std::max({kMinWidth, contentWidth, rowWidth});
    const int height = clientHeight(in, out);
    out.client = {width, height};

    const int inner = std::max(0, width - 2 * kBevel);
    out.strip = {kBevel, height - kBevel - in.stripHeight, inner, in.stripHeight};
    out.main = {kBevel, kBevel, inner, std::max(0, height - 2 * kBevel - in.stripHeight)};

    // Right-aligned, the last caption rightmost.
    for (int k = 0; k < n; ++k) {
        const int fromRight = n - 1 - k;
        const int left = out.strip.width - kButtonRight - out.buttonWidth -
                         (out.buttonWidth + kButtonGap) * fromRight;
        out.buttons.push_back({left, kButtonTop, out.buttonWidth, in.buttonHeight});
    }

    if (in.checkBoxHeight > 0)
        out.checkBox = {out.label.left, out.main.height - in.checkBoxHeight - kCheckBoxGap,
                        width - out.label.left, in.checkBoxHeight};
    return out;
}

} // namespace dialogs::geometry
