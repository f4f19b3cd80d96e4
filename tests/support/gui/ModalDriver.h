#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <utility>

namespace testsupport {

// Answers the modal windows that a test's action opens, one scripted step per window, in order.
// A modal exec() blocks the call that opened it, so the driver polls for the active modal widget
// from the event loop that exec() runs. A window that its step leaves open, and every window
// beyond the script, is closed by the driver and counted, so a test never hangs on a forgotten
// dialog and can tell that it had to step in.
class ModalDriver : public QObject {
public:
    struct Seen {
        QString title;
        QStringList texts; // label and text-area contents, in child order
    };
    using Step = std::function<void(QWidget*)>;

    ModalDriver();
    // A driver for one window: act on it when it is up.
    explicit ModalDriver(Step act);
    ~ModalDriver() override;

    void then(Step step) { fSteps.push_back(std::move(step)); }
    // Common steps: press the push button with this caption, or close the window.
    static Step clickButton(const QString& caption);
    static Step closeWindow();

    // Runs call(), which opens the windows and blocks in them, and returns what it returns. The
    // driver stops watching afterwards, so that a later driver has the windows to itself.
    template <class Call>
    auto run(Call&& call) {
        struct StopAfter {
            QTimer& timer;
            ~StopAfter() { timer.stop(); }
        } stop{fTimer};
        return std::forward<Call>(call)();
    }

    const std::vector<Seen>& seen() const { return fSeen; }
    bool sawWindow() const { return !fSeen.empty(); }
    int unexpected() const { return fUnexpected; }
    // Windows the driver had to close itself: beyond the script, or left open by their step.
    bool hadToClose() const { return fForcedCloses > 0; }
    bool finished() const { return fSteps.empty(); }

private:
    void poll();

    QTimer fTimer;
    QPointer<QWidget> fLast;
    std::deque<Step> fSteps;
    std::vector<Seen> fSeen;
    int fUnexpected = 0;
    int fForcedCloses = 0;
};

// The next widget that Tab reaches from w (skipping widgets that take no Tab focus).
QWidget* nextTabStop(QWidget* w);

} // namespace testsupport
