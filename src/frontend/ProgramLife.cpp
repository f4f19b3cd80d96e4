/*
 * Wraps the steps before and after the main window's life so that their failures reach the front
 * end's report as exception pointers. Failures are examined by rethrowing them, which is how
 * failureMessage finds the text and refusedLogin the database code. openDataModule uses both to
 * add advice to a failure before reporting it.
 */
#include "frontend/ProgramLife.h"

#include "data/ConnectionSettings.h"
#include "data/DatabaseError.h"
#include "data/dm_main.h"
#include "platform/Failure.h"
#include "platform/Interrupt.h"
#include "suite/Exceptions.h"
#include "suite/SettingsAdvice.h"

namespace frontend {

std::optional<std::string> failureMessage(std::exception_ptr failure) {
    // The two silent kinds are caught ahead of std::exception, so that no message of theirs is
    // shown.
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
    // Reached only after a failure; the units are stopped once it has been reported.
    suite::finalizeUnits();
    return false;
}

namespace {

// An exception pointer does not give its type away, so the failure is thrown again and caught by
// type; anything but a database error counts as no refusal.
bool refusedLogin(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const data::EDatabaseError& e) {
        return e.hasCode(data::kLoginRefusedCode);
    } catch (...) {
        return false;
    }
}

std::string capitalised(std::string text) {
    // Only a first letter from a to z is changed; an empty text or any other first character
    // passes through.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

} // namespace

void openDataModule(const FailureReport& report) {
    try {
        dm_main::createDataModule(dm_main::dm);
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        // Without a database in the settings (a first start), the operator is told which file
        // to write; a stop or the silent abort stays what it is.
        const std::optional<std::string> message = failureMessage(failure);
        // dm is tested before its field is read, as creation may have failed before setting it.
        // The missing database comes first: a failure with no data file set gets the settings
        // advice even if it was a refused login. With no message, neither branch applies and the
        // original failure is reported.
        if (message && dm_main::dm && dm_main::dm->_remDataFile.empty())
            failure = std::make_exception_ptr(
                platform::Failure(*message + "\n" + suite::settingsFileAdvice()));
        else if (message && refusedLogin(failure))
            failure = std::make_exception_ptr(
                platform::Failure(*message + "\n" + capitalised(data::kCredentialsHint) + "."));
        report(failure);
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
