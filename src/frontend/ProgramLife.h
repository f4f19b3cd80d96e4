#pragma once

#include "suite/SuiteUnits.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>

// The program's start-up and shut-down around its main window, the same for every front end;
// the front end only shows what failed and owns the window.
namespace frontend {

// Shows the operator a failure that ended a step (the front end's error box).
using FailureReport = std::function<void(std::exception_ptr)>;

// What the operator is told of a failure: nothing for the silent abort or a stop (nobody is there
// to read it), the message of any failure that has one, else "Unknown failure".
std::optional<std::string> failureMessage(std::exception_ptr failure);

// Starts the suite's units, the front end's dialogs unit among them. A unit that fails is
// reported, the units started are stopped again and false is returned: the program ends before
// any window opens.
bool startUnits(const suite::UnitHooks& dialogs, const FailureReport& report);

// Creates the data module. A failure is reported and start-up goes on without a connection: the
// run's transaction start tries again. Without a database in the settings the report names the
// settings file to write; a login the server refused, where the user name and password come from.
void openDataModule(const FailureReport& report);

// The units stop first; only then goes the main window (closeMainWindow) and last the data
// module, whose failure is reported.
void endProgram(const std::function<void()>& closeMainWindow, const FailureReport& report);

} // namespace frontend
