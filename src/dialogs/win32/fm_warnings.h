#pragma once

#include "dialogs/win32/ModalLoop.h"

#include <windows.h>

#include <functional>
#include <string>

// The warnings window on Windows: a heading above a fixed-width text area, and "Close".
namespace fm_warnings {

struct TfmWarnings {
    HWND handle = nullptr;
    HWND Memo1 = nullptr;      // the report text (editable, no wrapping, no scroll bars)
    HWND LMDButton1 = nullptr; // "Close"
    HWND lb1 = nullptr;        // the heading
    HFONT windowFont = nullptr;
    HFONT headingFont = nullptr;
    HFONT memoFont = nullptr;
    dialogs::win32::ModalLoop modal;

    void LMDButton1Click();
};

// Shows the window with Heading above Text and returns once the operator has closed it.
void ShowWarnings(const std::u16string& Heading, const std::u16string& Text);

// Called with the window right before its modal loop starts (tools and tests); empty removes it.
void SetBeforeShowHook(std::function<void(TfmWarnings&)> hook);

} // namespace fm_warnings
