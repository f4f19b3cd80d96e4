#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace testsupport {

// Answers the modal windows that a test's action opens, one scripted step per window, in order.
// A modal exec() blocks the call that opened it, so the driver polls for the active modal widget
// from the event loop that exec() runs. Windows beyond the script are closed and counted as
// unexpected, so a test never hangs on a forgotten dialog.
class ModalDriver : public QObject {
public:
    struct Seen {
        QString title;
        QStringList texts; // label and text-area contents, in child order
    };
    using Step = std::function<void(QWidget*)>;

    ModalDriver();
    ~ModalDriver() override;

    void then(Step step) { fSteps.push_back(std::move(step)); }
    // Common steps: press the push button with this caption, or close the window.
    static Step clickButton(const QString& caption);
    static Step closeWindow();

    const std::vector<Seen>& seen() const { return fSeen; }
    int unexpected() const { return fUnexpected; }
    bool finished() const { return fSteps.empty(); }

private:
    void poll();

    QTimer fTimer;
    QPointer<QWidget> fLast;
    std::deque<Step> fSteps;
    std::vector<Seen> fSeen;
    int fUnexpected = 0;
};

} // namespace testsupport
