#pragma once

class QKeyEvent;
class QWidget;

namespace dialogs {

// No button of the program's windows is a default button, so Enter would do nothing: on a focused
// push button of the window it presses that button, as Space does. Tells whether it did.
bool pressFocusedButtonOnEnter(QWidget* window, QKeyEvent* event);

} // namespace dialogs
