/*
 * Gives a window a border and title bar drawn by the program in place of the window manager's.
 * applyOwnFrame strips the native frame, makes room for its own, and adds two child widgets that
 * follow the window's size through event filters. The size added is kept as a property on the
 * window, which also marks it as framed and lets clientOrigin and frameGrowth answer later.
 * Painting and mouse handling both take their rectangles from the same title bar layout, so what
 * is drawn is what reacts.
 */
#include "dialogs/WindowFrame.h"

#include "dialogs/NamedFont.h"
#include "dialogs/Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWhatsThis>

namespace dialogs {

namespace {

constexpr int kBorder = 1;
constexpr int kDesignedTitleHeight = 22;
constexpr int kBoxInset = 3, kBoxGap = 2, kCaptionLeft = 8, kCaptionGap = 4;
const char* const kFrameProperty = "vellicorOwnFrame"; // QSize: how much the frame adds
const char* const kTitleBarName = "vellicorTitleBar";

const QColor kFrameColour(0x8c, 0x6d, 0x1c);
const QColor kTitleGround(0x1b, 0x1c, 0x1f);
const QColor kCaptionColour(0xf0, 0xcf, 0x65);
const QColor kBoxColour(0x3a, 0x3d, 0x42);
const QColor kBoxHot(0xd4, 0xaf, 0x37);
const QColor kBoxMark(0xf2, 0xf2, 0xf2);

// The one-pixel border round the whole window, under every other child.
class FrameBorder : public QWidget {
public:
    explicit FrameBorder(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("vellicorFrameBorder"));
        // The border covers the whole window, so it must let clicks through.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(kFrameColour);
        // A one-pixel pen draws the right and bottom edges at x + width and y + height. In a
        // window 100 wide the rectangle is therefore 99 wide, which puts the right edge on column
        // 99, the last visible one.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

TitleBoxes titleBoxesFor(Qt::WindowFlags flags) {
    TitleBoxes b;
    // Without customised hints a window has the platform's usual frame: a system menu with its
    // close box.
    const bool usual = !flags.testFlag(Qt::CustomizeWindowHint);
    const bool systemMenu = usual || flags.testFlag(Qt::WindowSystemMenuHint);
    b.close = systemMenu && (usual || flags.testFlag(Qt::WindowCloseButtonHint));
    // Unlike the close box, help is not part of the usual frame: it needs its own flag even there.
    // With customised hints, neither box appears without the system menu flag.
    b.help = systemMenu && flags.testFlag(Qt::WindowContextHelpButtonHint);
    return b;
}

// Places the boxes from the right edge inwards and leaves the rest to the caption. For a 200 x 22
// bar with both boxes, side is 16, close starts at x = 181, help at 163, and the caption runs from
// 8 to 159. A box not asked for stays an empty rectangle.
TitleBarLayout titleBarLayout(QSize bar, TitleBoxes boxes) {
    TitleBarLayout l;
    const int side = std::max(0, bar.height() - 2 * kBoxInset);
    int right = bar.width() - kBoxInset; // the next box ends here
    if (boxes.close) {
        l.close = QRect(right - side, kBoxInset, side, side);
        right = l.close.left() - kBoxGap;
    }
    if (boxes.help) {
        l.help = QRect(right - side, kBoxInset, side, side);
        right = l.help.left() - kBoxGap;
    }
    // After the last box, right already has the box gap taken off; it is put back so that only the
    // caption gap applies.
    const int captionRight = (boxes.close || boxes.help) ? right + kBoxGap - kCaptionGap : right;
    l.caption = QRect(kCaptionLeft, 0, std::max(0, captionRight - kCaptionLeft), bar.height());
    return l;
}

bool ownFrameWanted() {
    // An empty value counts as unset. "0" turns the frame off, and other values turn it on,
    // whatever the platform.
    const QByteArray forced = qgetenv("VELLICOR_OWN_FRAME");
    if (!forced.isEmpty())
        return forced != "0";
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Call this before the window is shown, since setWindowFlags hides a visible one. A second call
// does nothing, because the property is already there.
void applyOwnFrame(QWidget* window) {
    if (!window || !ownFrameWanted() || window->property(kFrameProperty).isValid())
        return;
    const int title = scaledLength(kDesignedTitleHeight, densityScale());
    const QPoint origin(kBorder, kBorder + title);
    // With a title height of 22, origin is (1, 23) and growth is (2, 24): a border on each side,
    // plus the title on top.
    const QSize growth(2 * kBorder, 2 * kBorder + title);

    // The boxes asked for are drawn here; the window manager is asked for no frame at all (the
    // X11 hints for a system menu or a close box would bring its whole title bar back).
    const QSize client = window->size();
    // Kept because the flags are replaced next, while the boxes are still chosen from what was
    // asked for.
    const Qt::WindowFlags asked = window->windowFlags();
    window->setWindowFlags((asked & (Qt::WindowType_Mask | Qt::WindowStaysOnTopHint)) |
                           Qt::FramelessWindowHint);
    window->setProperty(kFrameProperty, growth);

    if (window->layout()) {
        // A laid-out window (a platform message box) keeps its layout inside the frame.
        const QMargins m = window->contentsMargins();
        window->setContentsMargins(m.left() + origin.x(), m.top() + origin.y(),
                                   m.right() + growth.width() - origin.x(),
                                   m.bottom() + growth.height() - origin.y());
    } else {
        // The client area's children move in by the frame, and the window grows by it.
        for (QObject* o : window->children())
            if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow())
                child->move(child->pos() + origin);
        // A fixed-size window would refuse a plain resize, so its limits have to grow with it.
        if (window->minimumSize() == window->maximumSize())
            window->setFixedSize(client + growth);
        else
            window->resize(client + growth);
    }

    // Created after the children were moved, so that the frame's own widgets are not shifted too.
    // The resize above came before their event filters, hence the explicit geometry.
    auto* border = new FrameBorder(window);
    border->setGeometry(0, 0, window->width(), window->height());
    border->lower();
    border->show();
    auto* bar = new TitleBar(window, titleBoxesFor(asked));
    bar->setGeometry(kBorder, kBorder, window->width() - 2 * kBorder, title);
    bar->show();
}

QPoint clientOrigin(const QWidget* window) {
    const QVariant v = window->property(kFrameProperty);
    if (!v.isValid())
        return {0, 0};
    const QSize g = v.toSize();
    // Recovers the origin from the growth alone: half the width is the border, and the height less
    // one border is border plus title. (2, 24) gives (1, 23).
    return {g.width() / 2, g.height() - g.width() / 2};
}

QSize frameGrowth(const QWidget* window) {
    const QVariant v = window->property(kFrameProperty);
    return v.isValid() ? v.toSize() : QSize(0, 0);
}

// ---------------------------------------------------------------------------------------------

TitleBar::TitleBar(QWidget* window, TitleBoxes boxes) : QWidget(window), fBoxes(boxes) {
    setObjectName(QLatin1String(kTitleBarName));
    setFocusPolicy(Qt::NoFocus);
    setFont(namedFont(QStringLiteral("Tahoma"), scaledLength(12, densityScale()), true));
    window->installEventFilter(this);
}

// Title, activation and size changes are delivered to the window, not to this child, so they are
// picked up here. Returning false lets the window handle them as well.
bool TitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ActivationChange)
            update();
        else if (event->type() == QEvent::Resize)
            resize(parentWidget()->width() - 2 * kBorder, height());
    }
    return false;
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kTitleGround);
    const TitleBarLayout l = layout();
    p.setFont(font());
    p.setPen(window()->isActiveWindow() ? kCaptionColour : kCaptionColour.darker(140));
    const QString caption =
        fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight, l.caption.width());
    p.drawText(l.caption, Qt::AlignVCenter | Qt::AlignLeft, caption);

    p.setRenderHint(QPainter::Antialiasing);
    auto box = [&](const QRect& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(r == fPressedBox ? kBoxHot : kBoxColour);
        p.drawRoundedRect(r, 2, 2);
        p.setPen(QPen(kBoxMark, 1.6));
        p.setBrush(Qt::NoBrush);
    };
    if (fBoxes.help) {
        box(l.help);
        QFont f = font();
        // Pixel sizes must be above zero, so a very low bar still gets 1.
        f.setPixelSize(std::max(1, l.help.height() - 4));
        p.setFont(f);
        p.drawText(l.help, Qt::AlignCenter, QStringLiteral("?"));
    }
    if (fBoxes.close) {
        box(l.close);
        const QRectF x = QRectF(l.close).adjusted(5, 5, -5, -5);
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
    }
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const TitleBarLayout l = layout();
    const QPoint at = event->position().toPoint();
    // An absent box is an empty rectangle and is skipped. Pressing a box only marks it; the action
    // waits for the release.
    for (const QRect& r : {l.close, l.help})
        if (!r.isEmpty() && r.contains(at)) {
            fPressedBox = r;
            update();
            return;
        }
    // Dragging the title bar moves the window. The window moves itself: asking the window
    // manager to move it (startSystemMove) was accepted by openbox but moved nothing.
    fDragging = true;
    // The pointer's offset from the window's corner stays constant during a drag. Window at (100,
    // 50), press at (130, 60): the offset is (30, 10), and moving to (150, 80) puts the window at
    // (120, 70).
    fDragFrom = event->globalPosition().toPoint() - window()->pos();
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (fDragging)
        window()->move(event->globalPosition().toPoint() - fDragFrom);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
    fDragging = false;
    const QRect pressed = fPressedBox;
    fPressedBox = QRect();
    update();
    // Letting go outside the pressed box cancels it, and a release that ends a drag stops here
    // too, as no box was marked.
    if (pressed.isEmpty() || !pressed.contains(event->position().toPoint()))
        return;
    // The layout is worked out afresh, so if the bar changed width during the press, the stored
    // rectangle may match neither box and nothing happens.
    const TitleBarLayout l = layout();
    if (pressed == l.close)
        window()->close(); // as the window manager's close box would ask
    else if (pressed == l.help)
        QWhatsThis::enterWhatsThisMode();
}

} // namespace dialogs
