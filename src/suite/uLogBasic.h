#pragma once

#include "suite/LogShared.h"

#include <string>
#include <string_view>

// The twin of the suite's log: one fixed file "<module file name>.log" in the folder "logs"
// beside the program, named once at construction and not created until a line is written.
namespace uLogBasic {

class CLog {
public:
    // Makes the unit's single instance and creates the log folder when missing. While the unit
    // holds an instance, a further one is refused with suite::EAbort.
    static CLog* create();

    // Frees the object when it is the unit's instance; any other object is left alone and
    // suite::EAbort is thrown.
    void Destroy();

    // Appends one line to the file. Write failures are silent; a file name the system refuses
    // as too long throws suite::EInOutError.
    void logMessage(std::u16string_view message) const;

    // Full path of the log file, fixed at construction.
    const std::u16string& fileName() const { return fFileName; }

    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

protected:
    friend class suite::logging::InstanceSlot<CLog>;
    CLog();
    virtual ~CLog();

private:
    std::u16string fFileName;
};

// The unit's instance, or null.
CLog* instance();

// Start-up of the unit: creates the instance.
void initialize();
// Shut-down of the unit: frees the instance.
void finalize();

} // namespace uLogBasic
