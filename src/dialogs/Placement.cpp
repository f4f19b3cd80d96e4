#include "dialogs/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace dialogs {

void centreOnPrimaryScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!window || !screen)
        return;
    const QRect sg = screen->geometry();
    // move() places the frame; before the window exists its frame is the client area.
    const QSize outer = window->frameGeometry().size();
    window->move(sg.x() + (sg.width() - outer.width()) / 2,
                 sg.y() + (sg.height() - outer.height()) / 2);
}

} // namespace dialogs
