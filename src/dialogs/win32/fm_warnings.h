#pragma once

#include "dialogs/win32/ModalLoop.h"
#include "dialogs/win32/ReportView.h"
#include "platform/TextLines.h"

#include <windows.h>

#include <functional>
#include <string>

// The warnings window on Windows: a heading above a fixed-width text area, and "Close".
namespace fm_warnings {

struct TfmWarnings {
    HWND handle = nullptr;
    dialogs::win32::ReportView memo; // the report text (read-only, no wrapping, no scroll bars)
    HWND Memo1 = nullptr;            // its window
    HWND LMDButton1 = nullptr;       // "Close"
    HWND lb1 = nullptr;              // the heading
    HFONT windowFont = nullptr;
    HFONT headingFont = nullptr;
    HFONT memoFont = nullptr;
    dialogs::win32::ModalLoop modal;

    void LMDButton1Click();
};

// Shows the window with Heading above Text (split at its line breaks) and returns once the
// operator has closed it.
void ShowWarnings(const std::u16string& Heading, const std::u16string& Text);
// The same with the text's lines handed over (moved in, never copied): how a run hands its
// report to the window.
void ShowWarnings(const std::u16string& Heading, platform::TextLines Text);

// Called with the window right before its modal loop starts (tools and tests); empty removes it.
void SetBeforeShowHook(std::function<void(TfmWarnings&)> hook);

} // namespace fm_warnings
