/*
 * Places windows on the primary screen and scales designed lengths by its pixel density.
 */
#include "dialogs/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace dialogs {

void centreOnPrimaryScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!window || !screen)
        return;
    const QRect sg = screen->geometry();
    // move() places the frame; before the window exists its frame is the client area.
    const QSize outer = window->frameGeometry().size();
    // The screen's origin is added because its geometry lies in desktop coordinates. A 400 pixel
    // wide window on a 1920 pixel wide screen starts 760 pixels in.
    window->move(sg.x() + (sg.width() - outer.width()) / 2,
                 sg.y() + (sg.height() - outer.height()) / 2);
}

double densityScale() {
    constexpr double kDesignedDpi = 96.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->logicalDotsPerInch() <= 0)
        return 1.0;
    return screen->logicalDotsPerInch() / kDesignedDpi;
}

int scaledLength(int designed, double scale) {
    // Halves round away from zero: 45 at 1.5 is 67.5 and becomes 68.
    return int(std::lround(designed * scale));
}

QSize scaledSize(QSize designed, double scale) {
    return {scaledLength(designed.width(), scale), scaledLength(designed.height(), scale)};
}

QRect scaledRect(const QRect& designed, double scale) {
    // Each part is rounded by itself, so the right edge can differ by a pixel from the scaled
    // right edge.
    return {scaledLength(designed.x(), scale), scaledLength(designed.y(), scale),
            scaledLength(designed.width(), scale), scaledLength(designed.height(), scale)};
}

} // namespace dialogs
