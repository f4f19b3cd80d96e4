#pragma once

class QWidget;

namespace dialogs {

// Centres a window, frame included where the window system tells its size, on the primary screen.
void centreOnPrimaryScreen(QWidget* window);

} // namespace dialogs
