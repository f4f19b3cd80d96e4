/*
 * Keeps one log object in a slot. Its constructor builds the file path and makes the folder, and
 * each message is appended to that same path.
 */
#include "suite/uLogBasic.h"

#include "platform/FileSystem.h"
#include "suite/Exceptions.h"
#include "suite/LogShared.h"
#include "suite/uUtilsBasic.h"

namespace uLogBasic {

namespace {
suite::logging::InstanceSlot<CLog> gInstance;
}

CLog* CLog::create() {
    return gInstance.adopt(new CLog());
}

CLog::CLog() {
    // Neither helper reads the utilities unit's state, so this works although uUtilsBasic is
    // started after uLogBasic.
    const std::u16string module = uUtilsBasic::uu_getModuleName();
    fFileName = uUtilsBasic::mkFolder(suite::logging::logFolderText(module), true) +
                platform::extractFileName(module) + u".log";
}

CLog::~CLog() = default;

void CLog::Destroy() {
    gInstance.destroy(this);
}

void CLog::logMessage(std::u16string_view message) const {
    suite::logging::appendLine(fFileName, message);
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

} // namespace uLogBasic
