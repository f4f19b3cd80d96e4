#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

namespace dialogs {

// The title-bar boxes a window's flags ask for. Every window of the program has a dialog frame,
// which never shows minimise or maximise boxes.
struct TitleBoxes {
    bool close = false; // the system menu with its close box
    bool help = false;  // the help button (only beside a system menu)
};
TitleBoxes titleBoxesFor(Qt::WindowFlags flags);

// Where the caption and the boxes go in a title bar of this size; an absent box's rectangle is
// empty.
struct TitleBarLayout {
    QRect caption;
    QRect help;
    QRect close;
};
TitleBarLayout titleBarLayout(QSize bar, TitleBoxes boxes);

// Whether the windows draw their own frame: on X11, where the window manager chooses the
// title-bar boxes itself and keeps close, minimise and maximise boxes whatever a window asks
// for. VELLICOR_OWN_FRAME=1 or 0 forces the choice (to render what an X11 user sees).
bool ownFrameWanted();

// Gives a window its own frame when ownFrameWanted(): a one-pixel border and a title bar with
// the window's caption and the boxes its flags ask for, drawn in place of the window manager's.
// The client area moves in by the frame (children keep their client coordinates relative to it)
// and the window's fixed size grows by the frame. Call it once the window is built and before it
// is shown; once is enough.
void applyOwnFrame(QWidget* window);

// Where the client area starts inside the window, and how much larger than the client area the
// window is: nothing without an own frame.
QPoint clientOrigin(const QWidget* window);
QSize frameGrowth(const QWidget* window);

// The title bar of a window with its own frame: the caption, the boxes, and the place to drag
// the window by. It takes no keyboard focus.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    TitleBar(QWidget* window, TitleBoxes boxes);

    TitleBoxes boxes() const { return fBoxes; }
    TitleBarLayout layout() const { return titleBarLayout(size(), fBoxes); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TitleBoxes fBoxes;
    QRect fPressedBox;
    QPoint fDragFrom; // the pointer's offset from the window's top left while dragging
    bool fDragging = false;
};

} // namespace dialogs
