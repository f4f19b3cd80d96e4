#pragma once

#include "frontend/RunDriver.h"
#include "frontend/StartButton.h"

#include <windows.h>

namespace dm_main {
class Tdm;
}

// The main window on Windows: which database the program works on, the backup confirmation and
// Start. It is built from the form the Qt window shares, and a run goes through the same driver.
class TfmMain : public frontend::StartButtonWindow, private frontend::RunHost {
public:
    explicit TfmMain(dm_main::Tdm& dm);
    ~TfmMain() override;
    TfmMain(const TfmMain&) = delete;
    TfmMain& operator=(const TfmMain&) = delete;

    HWND handle = nullptr;
    HWND lb1 = nullptr;
    HWND cbBackup = nullptr; // answers BM_GETCHECK and BM_SETCHECK as any check box does
    HWND cmStart = nullptr;
    HWND lbStatus1 = nullptr;
    HWND lbStatus2 = nullptr;
    HWND lb1Tip = nullptr; // the whole database path, when lb1 shows it cut

    // The message by which the run driver's news reaches the window's thread.
    static constexpr UINT kRunNews = WM_APP + 1;

    // Shows the window (FormShow runs on the first showing).
    void show();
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
    // On a thread of its own (the run driver's), while the window's thread runs its messages.
    void runConversion(const std::function<void(engine::ConversionObserver&)>& work) override;
    void closeWindow() override;

private:
    // frontend::RunHost: the driver's news reaches the window as posted messages.
    void post() override;
    void runEvents() override;
    void endEvents() override;
    void showStatus(frontend::StatusLine line, const std::u16string& text, bool now) override;

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void setStatus(HWND label, const std::u16string& text);
    void drawCheckBox(const DRAWITEMSTRUCT& item) const;
    void askToStop();

    dm_main::Tdm& fDm;
    HFONT fFonts[5] = {}; // one per control of the form, in its order
    bool fRunning = false;
    bool fShown = false;
    bool fEventsEnded = false;
    HWND fFocus = nullptr; // the control that had the keyboard when the window was left
    frontend::RunDriver fDriver{*this};
};
