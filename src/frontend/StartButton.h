#pragma once

#include "engine/ConversionRun.h"

#include "platform/TextLines.h"

#include <functional>
#include <string>

namespace data {
class Connection;
}

namespace frontend {

// What the Start button's sequence needs of a main window; each front end implements it with its
// own widgets and dialogs.
class StartButtonWindow {
public:
    virtual ~StartButtonWindow() = default;
    virtual bool backupTicked() const = 0;
    // The message dialogs, with the application's title as their caption.
    virtual void showError(const std::u16string& message) = 0;
    virtual void showInfo(const std::u16string& message) = 0;
    // The warnings window with the report of colliding descriptions, handed over (moved, never
    // copied: a report can have a million lines); returns once it is closed.
    virtual void showWarnings(const std::u16string& heading, platform::TextLines text) = 0;
    // A run starts or ends: the window keeps the Start button and the close box from starting a
    // second run or closing it in between.
    virtual void setRunning(bool running) = 0;
    // Runs work (the conversion and its report) with the observer its progress goes to, through
    // the window's run driver (frontend/RunDriver.h): on a thread of its own, the window painted
    // and answering meanwhile; returns once work has ended and passes its failure on.
    virtual void runConversion(const std::function<void(engine::ConversionObserver&)>& work) = 0;
    // Closes the main window, which ends the program.
    virtual void closeWindow() = 0;
};

extern const std::u16string kBackupRefusal;
extern const std::u16string kProcessingFailure; // followed by CR LF and the failure's message
extern const std::u16string kFinishedMessage;

// What a click on Start does, from the backup check to the closed window. A transaction that
// cannot start, the silent abort and failures without a message pass on to the caller, which
// hands them to the default error report; a signal that ended the run closes the window without
// a dialog.
void runStartButton(StartButtonWindow& window, data::Connection& conx);

} // namespace frontend
