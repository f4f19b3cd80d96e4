#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace dialogs {

// Centres a window, frame included where the window system tells its size, on the primary screen.
void centreOnPrimaryScreen(QWidget* window);

// The primary screen's logical pixel density over the 96 pixels per inch windows are designed at
// (1 without a screen).
double densityScale();

// A designed length, size or rectangle at a density scale, rounded to whole pixels.
int scaledLength(int designed, double scale);
QSize scaledSize(QSize designed, double scale);
QRect scaledRect(const QRect& designed, double scale);

} // namespace dialogs
