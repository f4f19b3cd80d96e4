#pragma once

#include "platform/AppHost.h"

#include <windows.h>

#include <exception>
#include <string>

namespace app {

// The application object on Windows: the title, the icon the suite's units load, and the
// message loop of the main window.
class TApplication : public platform::AppHost {
public:
    TApplication();
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void setTitle(const std::u16string& title) { fTitle = title; }

    // Runs the message loop until the thread is asked to quit; returns the quit code.
    int exec();

    // The icon loaded with setIcon (null until then), large and small.
    HICON bigIcon() const { return fBigIcon; }
    HICON smallIcon() const { return fSmallIcon; }

    // platform::AppHost
    std::u16string title() const override;
    void setIcon(const std::u16string& path) override;
    void processMessages() override;

private:
    std::u16string fTitle;
    HICON fBigIcon = nullptr;
    HICON fSmallIcon = nullptr;
};

// The default error report: a message box with the failure's text, the application title as its
// caption, the error icon and one OK button. The silent abort and a stop show nothing.
void showDefaultErrorReport(std::exception_ptr failure);

// The installed application object (null before and after it lives).
TApplication* application();

} // namespace app
