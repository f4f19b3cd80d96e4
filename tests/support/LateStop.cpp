/*
 * Times a signal to fall between a commit and the end of the statement that follows it. The
 * department table is replaced by a view whose procedure spins on a sequence, and a second thread
 * with its own connection watches for committed keys, sends the signal and then advances the
 * sequence. makeTheReportWait must have run before the report starts.
 */
#include "testsupport/LateStop.h"

#include "data/Query.h"
#include "loading/Loading.h"
#include "platform/Interrupt.h"

#include <chrono>
#include <csignal>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace testsupport {

namespace {

// A sequence stands outside transactions: the report's statement sees the release at once.
const std::u16string kReleaseSequence = u"create sequence REPORT_RELEASE";
// gen_id with step 0 reads the sequence without advancing it, so the loop turns while the value is
// 0 and ends at the latest when i reaches its bound. One row follows either way.
const std::u16string kWaitingDepartments =
    u"create procedure WAITING_DEPARTMENTS returns (DEPT_ID integer, DESCRIPTION varchar(50)) "
    u"as declare i integer = 0; begin "
    u"while (gen_id(REPORT_RELEASE, 0) = 0 and i < 100000000) do i = i + 1; "
    u"DEPT_ID = 1; DESCRIPTION = 'Shop'; suspend; end";
const std::u16string kDepartmentsView =
    u"create view TBL_DEPARTMENTS as select DEPT_ID, DESCRIPTION from WAITING_DEPARTMENTS";
const std::u16string kConvertedKeys =
    u"select count(*) from TBL_PRODUCT_GLYPHS where BUTTON starting 'P01'";
const std::u16string kRelease = u"select gen_id(REPORT_RELEASE, 1) from RDB$DATABASE";
constexpr auto kGiveUp = std::chrono::seconds(60);

bool readsAnyRow(data::Connection& conx, const std::u16string& select) {
    // A new transaction for each call lets a later poll see what was committed since the last one.
    return loading::inOwnTransaction(conx, [&select](data::Transaction& transaction) {
        data::Query query(transaction);
        query.setSQL(select);
        query.open();
        return query.field(0).asInteger() > 0;
    });
}

// kill addresses the process, so any thread that does not block the signal may take it; raise
// would aim at the watching thread.
void sendToThisProcess(int signal) {
#ifndef _WIN32
    ::kill(::getpid(), signal);
#else
    std::raise(signal);
#endif
}

} // namespace

// The order matters: the table frees its name for the view, the procedure needs the sequence, and
// the view needs the procedure.
void makeTheReportWait(data::Connection& conx) {
    for (const std::u16string& statement :
         {std::u16string(u"drop table TBL_DEPARTMENTS"), kReleaseSequence, kWaitingDepartments,
          kDepartmentsView})
        loading::executeAlone(conx, statement);
}

std::thread signalOnceCommitted(std::u16string location, int signal) {
    return std::thread([location = std::move(location), signal] {
        data::Connection watcher;
        watcher.setParam(u"Database", location);
        // Both waits share this one deadline.
        const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
        while (std::chrono::steady_clock::now() < deadline && !readsAnyRow(watcher, kConvertedKeys))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sendToThisProcess(signal);
        while (std::chrono::steady_clock::now() < deadline && !platform::interruptRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Run for its effect, also after giving up, so that the report need not spin to its bound.
        readsAnyRow(watcher, kRelease);
    });
}

} // namespace testsupport
