/*
 * Keeps one log object in a slot and appends lines to a file whose name is worked out anew for
 * each message, so logging moves to a new file when the ISO week changes, without a restart.
 */
#include "suite/uLog.h"

#include "platform/FileSystem.h"
#include "suite/Exceptions.h"
#include "suite/LogShared.h"
#include "suite/uUtils.h"

namespace uLog {

namespace {
suite::logging::InstanceSlot<CLog> gInstance;
}

CLog* CLog::create() {
    return gInstance.adopt(new CLog());
}

CLog::CLog() {
    try {
        // GetFileName() also creates the folder, so it stands inside the try: a failure there does
        // not stop construction either.
        suite::logging::createEmptyIfMissing(GetFileName());
    } catch (...) {
    }
}

CLog::~CLog() = default;

void CLog::Destroy() {
    gInstance.destroy(this);
}

std::u16string CLog::GetFileName() const {
    const auto today = suite::logging::now();
    // The year is the week's, not the calendar's: 30 December 2024 lies in week 1 of 2025 and
    // gives 202501.
    const auto week = suite::logging::isoWeekOf(today.year, today.month, today.day);
    const std::u16string module = uUtils::uu_getModuleName();
    return uUtils::mkFolder(suite::logging::logFolderText(module), true) +
           platform::extractFileName(module) +
           uUtils::lpad(uUtils::its(week.year), 4, u'0', false) +
           uUtils::lpad(uUtils::its(week.week), 2, u'0', false) + u".log";
}

void CLog::logMessage(std::u16string_view message) const {
    suite::logging::appendLine(GetFileName(), message);
}

CLog* instance() {
    return gInstance.get();
}

void initialize() {
    CLog::create();
}

void finalize() {
    gInstance.finalize();
}

} // namespace uLog
