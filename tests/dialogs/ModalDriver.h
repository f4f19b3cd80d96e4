#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testing_gui {

// The next widget that Tab reaches from w (skipping widgets that take no Tab focus).
inline QWidget* nextTabStop(QWidget* w) {
    for (QWidget* n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
        if ((n->focusPolicy() & Qt::TabFocus) && n->isVisibleTo(w->window()))
            return n;
    return nullptr;
}

// Drives a call that opens a modal window and blocks in it. Once the window is on screen, act()
// runs with it (inspecting it, pressing keys, clicking); if the window is still open afterwards,
// or none appeared within the time limit, it is closed so that the call returns, and the driver
// remembers that it had to do so.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> act, int limitMs = 10000)
        : act_(std::move(act)), limitMs_(limitMs) {}

    // Runs call() with the driver armed; returns what call() returns.
    template <class Call>
    auto run(Call&& call) {
        seen_ = false;
        forcedClose_ = false;
        clock_.start();
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [this, &poll] { tick(poll); });
        poll.start();
        return call();
    }

    bool sawWindow() const { return seen_; }
    bool hadToClose() const { return forcedClose_; }

private:
    void tick(QTimer& poll) {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible() && !seen_) {
            seen_ = true;
            QPointer<QWidget> alive(w);
            if (act_)
                act_(w);
            if (alive && alive->isVisible()) {
                forcedClose_ = true;
                alive->close();
            }
            poll.stop();
            return;
        }
        if (clock_.elapsed() > limitMs_) {
            poll.stop();
            if (w) {
                forcedClose_ = true;
                w->close();
            }
        }
    }

    std::function<void(QWidget*)> act_;
    int limitMs_;
    bool seen_ = false;
    bool forcedClose_ = false;
    QElapsedTimer clock_;
};

} // namespace testing_gui
