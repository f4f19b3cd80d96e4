#include "suite/uLogBasic.h"

#include "platform/FileSystem.h"
#include "suite/Exceptions.h"
#include "suite/LogShared.h"
#include "suite/uUtilsBasic.h"

namespace uLogBasic {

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
    const std::u16string module = uUtilsBasic::uu_getModuleName();
    fFileName = uUtilsBasic::mkFolder(suite::logging::logFolderText(module), true) +
                platform::extractFileName(module) + u".log";
}

CLog::~CLog() = default;

void CLog::Destroy() {
    if (this != gInstance)
        throw suite::EAbort();
    gInstance = nullptr;
    delete this;
}

void CLog::logMessage(std::u16string_view message) const {
    suite::logging::appendLine(fFileName, message);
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

} // namespace uLogBasic
