#pragma once

#include "frontend/StartButton.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QToolButton;
namespace dm_main {
class Tdm;
}

// The main window: which database the program works on, the backup confirmation and Start.
class TfmMain : public QWidget, public engine::StartButtonWindow {
    Q_OBJECT
public:
    explicit TfmMain(dm_main::Tdm& dm, QWidget* parent = nullptr);
    ~TfmMain() override;

    QLabel* lb1;
    QCheckBox* cbBackup;
    QToolButton* cmStart;
    QLabel* lbStatus1;
    QLabel* lbStatus2;

    void FormShow();
    void cmStartClick();

    bool running() const { return fRunning; }

    // The progress captions of a run.
    void groupProgress(int row, int total, const std::u16string& description);
    void productProgress(int row, int total, const std::u16string& posDescription);

    // engine::StartButtonWindow
    bool backupTicked() const override;
    void showError(const std::u16string& message) override;
    void showInfo(const std::u16string& message) override;
    void showWarnings(const std::u16string& heading, platform::TextLines text) override;
    void setRunning(bool running) override;
    // On a thread of its own, while the window's thread keeps its event loop.
    void runConversion(const std::function<void(engine::ConversionObserver&)>& work) override;
    void closeWindow() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What the run has told since the window last looked: written on the run's thread, read on
    // the window's, each under the lock.
    struct RunNews {
        std::mutex lock;
        std::vector<engine::RunStep> steps; // begun since the window last looked, in order
        std::optional<std::u16string> group, product; // the latest captions not yet shown
        bool posted = false; // a call to show them is on its way to the window's thread
        // When the run last told anything (steady clock, ms): the wait shows from its silence.
        std::atomic<long long> lastHeardMs{0};
    };
    class RunRelay;

    void showNews();
    void showWait();
    void showStep(const QString& caption);
    void restorePassCaptions();
    void setStatus(QLabel* label, const QString& text);

    dm_main::Tdm& fDm;
    bool fRunning = false;
    bool fShown = false;

    RunNews fNews;
    bool fRunLive = false; // the run's thread is working: its news is shown
    QTimer fWaitTimer;
    bool fWaitShown = false;
    QString fStatus2Text; // what lbStatus2 says under a wait
    // The captions of the conversion itself; the labels show them again once a run has ended.
    QString fGroupCaption = QStringLiteral("   ");
    QString fProductCaption = QStringLiteral("   ");
};
