/*
 * Composes the text shown to an operator whose settings yield no database. Both functions
 * construct a store only to ask which root it chose, so the advice names the place the program
 * really reads. settingsFileAdvice tries the specific note first and falls back to general
 * instructions.
 */
#include "suite/SettingsAdvice.h"

#include "platform/RegistryService.h"
#ifndef _WIN32
#include "platform/RegHiveFile.h"
#endif
#include "suite/OrvoRegStore.h"
#include "suite/uOrvoReg.h"

namespace suite {

std::optional<std::string> wow6432NodeNote() {
#ifdef _WIN32
    return std::nullopt;
#else
    try {
        const uOrvoReg::TOrvoReg store;
        // Opening an existing key for reading makes this a pure test: a missing key is not
        // created, and no note results.
        if (!platform::RegistryKey::open(store.root(), std::u16string(kWow6432BaseKey),
                                         platform::KeyAccess::Read, platform::OpenMode::Existing))
            return std::nullopt;
        return "The settings file " + platform::registryRootLocation(store.root()) +
               " holds the suite's keys under SOFTWARE\\WOW6432Node\\Korvane\\Orvo, as a 64-bit "
               "Windows PC exports them: remove \"WOW6432Node\\\" from its key lines.";
    } catch (const std::exception&) {
        return std::nullopt; // settings that cannot be read are told as such elsewhere
    }
#endif
}

std::string settingsFileAdvice() {
    // The note replaces the general advice, since the keys are there already and only their lines
    // need changing.
    if (auto note = wow6432NodeNote())
        return *note;
    std::string where;
    // If finding the location throws, the exception's text takes its place in the sentence, so the
    // operator still gets an answer.
    try {
        const uOrvoReg::TOrvoReg store;
#ifdef _WIN32
        where = platform::registryRootLocation(store.root());
#else
        // An empty path means there is no file to name, so the root's location text is used.
        const auto file = platform::hive::hivePath(store.root());
        where = file.empty() ? platform::registryRootLocation(store.root()) : file.string();
#endif
    } catch (const std::exception& e) {
        where = e.what();
    }
#ifdef _WIN32
    return "The suite's settings are read from the registry, " + where +
           ": its key SOFTWARE\\Korvane\\Orvo\\Database holds DefaultDatabase, and "
           "Database\\List\\NAME holds each database's ServerPath and LocalPath.";
#else
    return "Write the suite's settings into " + where +
           " (a Windows registry export: the key SOFTWARE\\Korvane\\Orvo\\Database with "
           "DefaultDatabase, and Database\\List\\NAME with each database's ServerPath and "
           "LocalPath; VELLICOR_REGISTRY_DIR names another folder).";
#endif
}

} // namespace suite
