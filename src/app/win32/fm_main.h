#pragma once

#include "frontend/StartButton.h"

#include <windows.h>

#include <cstdint>

namespace dm_main {
class Tdm;
}

// The main window on Windows: which database the program works on, the backup confirmation and
// Start.
class TfmMain : public engine::StartButtonWindow, public engine::ConversionObserver {
public:
    explicit TfmMain(dm_main::Tdm& dm);
    ~TfmMain() override;
    TfmMain(const TfmMain&) = delete;
    TfmMain& operator=(const TfmMain&) = delete;

    HWND handle = nullptr;
    HWND lb1 = nullptr;
    HWND cbBackup = nullptr;
    HWND cmStart = nullptr;
    HWND lbStatus1 = nullptr;
    HWND lbStatus2 = nullptr;

    // Shows the window (FormShow runs on the first showing).
    void show();
    void FormShow();
    void cmStartClick();
    bool running() const { return fRunning; }

    // engine::ConversionObserver: the captions, painted as the run goes.
    void groupProgress(int row, int total, const std::u16string& description) override;
    void productProgress(int row, int total, const std::u16string& posDescription) override;

    // engine::StartButtonWindow
    bool backupTicked() const override;
    void showError(const std::u16string& message) override;
    void showInfo(const std::u16string& message) override;
    void showWarnings(const std::u16string& heading, platform::TextLines text) override;
    void setRunning(bool running) override;
    // On the window's thread, which paints and takes input between the run's captions.
    void runConversion(const std::function<void(engine::ConversionObserver&)>& work) override;
    void closeWindow() override;

private:
    // Paints the window and takes input now (force) or when it is time again.
    void letEventsRun(bool force);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void setStatus(HWND label, const std::u16string& text);

    dm_main::Tdm& fDm;
    HFONT fFont = nullptr;      // the window's: "Arial Rounded MT Bold", 16 pixels
    HFONT fSmallFont = nullptr; // the check box and the status lines: 13 pixels
    bool fRunning = false;
    bool fShown = false;
    std::uint64_t fLastPaint = 0;
};
