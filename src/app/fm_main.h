#pragma once

#include "app/engine/ConversionRun.h"

#include <QElapsedTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;
namespace data {
class Transaction;
}
namespace dm_main {
class Tdm;
}

// The main window: which database the program works on, the backup confirmation and Start.
class TfmMain : public QWidget, public app::ConversionObserver {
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

    // app::ConversionObserver
    void groupProgress(int row, int total, const std::u16string& description) override;
    void productProgress(int row, int total, const std::u16string& posDescription) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void runConversion(data::Transaction& transaction);
    void endRun();
    void endInterruptedRun();
    void letEventsRun(bool force);
    static void setStatus(QLabel* label, const QString& text);

    dm_main::Tdm& fDm;
    bool fRunning = false;
    bool fShown = false;
    QElapsedTimer fLastPaint;
};
