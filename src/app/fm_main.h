#pragma once

#include "frontend/RunDriver.h"
#include "frontend/StartButton.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QEventLoop;
class QLabel;
class QToolButton;
namespace dm_main {
class Tdm;
}

// The main window: which database the program works on, the backup confirmation and Start.
class TfmMain : public QWidget, public frontend::StartButtonWindow, private frontend::RunHost {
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

    // frontend::StartButtonWindow
    bool backupTicked() const override;
    void showError(const std::u16string& message) override;
    void showInfo(const std::u16string& message) override;
    void showWarnings(const std::u16string& heading, platform::TextLines text) override;
    void setRunning(bool running) override;
    // On a thread of its own (the run driver's), while the window's thread keeps its event loop.
    void runConversion(const std::function<void(engine::ConversionObserver&)>& work) override;
    void closeWindow() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // frontend::RunHost: the driver's news reaches the window through queued calls.
    void post() override;
    void runEvents() override;
    void endEvents() override;
    void showStatus(frontend::StatusLine line, const std::u16string& text, bool now) override;

    void setStatus(QLabel* label, const QString& text);

    dm_main::Tdm& fDm;
    bool fRunning = false;
    bool fShown = false;
    frontend::RunDriver fDriver{*this};
    QEventLoop* fRunEvents = nullptr; // the event loop of the run under way
};
