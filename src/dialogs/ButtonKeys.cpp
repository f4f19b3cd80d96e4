/*
 * Lets Enter or keypad Enter click the enabled push button that has the focus in a window, and
 * tells the caller whether the key was used up.
 */
#include "dialogs/ButtonKeys.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace dialogs {

bool pressFocusedButtonOnEnter(QWidget* window, QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)))
        return false;
    auto* button = qobject_cast<QPushButton*>(window->focusWidget());
    if (!button || !window->isAncestorOf(button) || !button->isEnabled())
        return false;
    button->click();
    return true;
}

} // namespace dialogs
