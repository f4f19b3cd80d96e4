#pragma once

#include <stdexcept>

namespace platform {

// A failure of this system's own, with a message for the operator (UTF-8 in what()). Each kind a
// handler tells apart derives from it and is caught by its own name: the suite's general failure
// (suite::Error), a database's (data::EDatabaseError), settings that cannot be read
// (RegistryFileError), a report that failed after its commit (engine::ReportFailure), a command
// line that cannot be run (commandline::UsageError). A handler that wants any of them catches
// Failure. A stop (Interrupted) and the silent abort (suite::EAbort) are no failures: they never
// derive from it, so no failure handler takes them by accident.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace platform
