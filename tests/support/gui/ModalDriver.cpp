/*
 * A 20 ms timer looks for the active modal window, records its title and texts once, and takes the
 * next step from the queue. The step runs in a separate zero-delay call, after which a window
 * still visible is closed and counted. Both need a running event loop, such as a dialog's exec().
 */
#include "testsupport/gui/ModalDriver.h"

#include "dialogs/ReportView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

namespace testsupport {

ModalDriver::ModalDriver() {
    connect(&fTimer, &QTimer::timeout, this, [this] { poll(); });
    fTimer.start(20);
}

ModalDriver::ModalDriver(Step act) : ModalDriver() {
    then(std::move(act));
}

ModalDriver::~ModalDriver() {
    fTimer.stop();
}

ModalDriver::Step ModalDriver::clickButton(const QString& caption) {
    return [caption](QWidget* window) {
        for (auto* button : window->findChildren<QAbstractButton*>()) {
            if (button->text() == caption) {
                button->click();
                return;
            }
        }
        // No button matched: a window that accepts this close does not count as forced.
        window->close();
    };
}

ModalDriver::Step ModalDriver::closeWindow() {
    return [](QWidget* window) { window->close(); };
}

void ModalDriver::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == fLast)
        return;
    fLast = modal;
    Seen seen{modal->windowTitle(), {}};
    for (QObject* child : modal->findChildren<QObject*>()) {
        if (auto* label = qobject_cast<QLabel*>(child))
            seen.texts << label->text();
        else if (auto* edit = qobject_cast<QPlainTextEdit*>(child))
            seen.texts << edit->toPlainText();
        else if (auto* view = qobject_cast<dialogs::ReportView*>(child))
            seen.texts << view->toPlainText();
    }
    fSeen.push_back(seen);
    Step step;
    if (fSteps.empty()) {
        ++fUnexpected;
    } else {
        step = std::move(fSteps.front());
        fSteps.pop_front();
    }
    QPointer<QWidget> target(modal);
    // fTimer cannot fire again until poll() returns, so a step run directly here that blocks in
    // another dialog would stall the driver.
    QTimer::singleShot(0, this, [this, target, step] {
        if (target && step)
            step(target);
        if (target && target->isVisible()) {
            ++fForcedCloses;
            target->close();
        }
    });
}

QWidget* nextTabStop(QWidget* w) {
    // The focus chain is a ring: coming back to w means no other widget qualifies.
    for (QWidget* n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
        if ((n->focusPolicy() & Qt::TabFocus) && n->isVisibleTo(w->window()))
            return n;
    return nullptr;
}

} // namespace testsupport
