#include "frontend/ProgramLife.h"

#include "data/dm_main.h"
#include "platform/Interrupt.h"
#include "suite/Exceptions.h"

namespace frontend {

std::optional<std::string> failureMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const suite::EAbort&) {
        return std::nullopt;
    } catch (const platform::Interrupted&) {
        return std::nullopt;
    } catch (const std::exception& e) {
        // Any failure with a message, ours (platform::Failure) or the library's.
        return std::string(e.what());
    } catch (...) {
        return std::string("Unknown failure");
    }
}

bool startUnits(const suite::UnitHooks& dialogs, const FailureReport& report) {
    try {
        suite::initializeUnits(dialogs);
        return true;
    } catch (...) {
        report(std::current_exception());
    }
    suite::finalizeUnits();
    return false;
}

void openDataModule(const FailureReport& report) {
    try {
        dm_main::createDataModule(dm_main::dm);
    } catch (...) {
        report(std::current_exception());
    }
}

void endProgram(const std::function<void()>& closeMainWindow, const FailureReport& report) {
    suite::finalizeUnits();
    closeMainWindow();
    try {
        dm_main::destroyDataModule(dm_main::dm);
    } catch (...) {
        report(std::current_exception());
    }
}

} // namespace frontend
