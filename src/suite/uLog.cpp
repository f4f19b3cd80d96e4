#include "suite/uLog.h"

#include "platform/FileSystem.h"
#include "suite/Exceptions.h"
#include "suite/LogShared.h"
#include "suite/uUtils.h"

namespace uLog {

namespace {
CLog* gInstance = nullptr;
}

CLog* CLog::create() {
    auto* log = new CLog();
    if (gInstance) {
        delete log;
        throw suite::EAbort();
    }
    gInstance = log;
    return log;
}

CLog::CLog() {
    try {
        suite::logging::createEmptyIfMissing(GetFileName());
    } catch (...) {
    }
}

CLog::~CLog() = default;

void CLog::Destroy() {
    if (this != gInstance)
        throw suite::EAbort();
    gInstance = nullptr;
    delete this;
}

std::u16string CLog::GetFileName() const {
    const auto today = suite::logging::now();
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
    return gInstance;
}

void initialize() {
    CLog::create();
}

void finalize() {
    if (gInstance)
        gInstance->Destroy();
}

} // namespace uLog
