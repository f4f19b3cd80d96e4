#pragma once

#include "app/engine/StartButton.h"

#include <QElapsedTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;
namespace dm_main {
class Tdm;
}

// The main window: which database the program works on, the backup confirmation and Start.
class TfmMain : public QWidget, public app::StartButtonWindow {
    Q_OBJECT
public:
    explicit TfmMain(dm_main::Tdm& dm, QWidget* parent = nullptr);

    QLabel* lb1;
    QCheckBox* cbBackup;
    QToolButton* cmStart;
    QLabel* lbStatus1;
    QLabel* lbStatus2;

    void FormShow();
    void cmStartClick();

    bool running() const { return fRunning; }

    // app::StartButtonWindow
    void groupProgress(int row, int total, const std::u16string& description) override;
    void productProgress(int row, int total, const std::u16string& posDescription) override;
    bool backupTicked() const override;
    void showError(const std::u16string& message) override;
    void showInfo(const std::u16string& message) override;
    void showWarnings(const std::u16string& heading, const std::u16string& text) override;
    void setRunning(bool running) override;
    void letEventsRun(bool force) override;
    void closeWindow() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static void setStatus(QLabel* label, const QString& text);

    dm_main::Tdm& fDm;
    bool fRunning = false;
    bool fShown = false;
    QElapsedTimer fLastPaint;
};
