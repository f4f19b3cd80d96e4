#pragma once

#include "data/Connection.h"

#include <string>
#include <thread>

namespace testsupport {

// A stop that comes while the duplicate report's statement runs, after the commit, every time:
// makeTheReportWait puts a view over a procedure in place of the department table, and the
// procedure spins until released (or for about a minute at most). No transaction may be active on
// conx.
void makeTheReportWait(data::Connection& conx);

// Sends signal to this process as soon as another attachment to location sees a converted key
// (the conversion is committed), waits until this process has taken the stop, then releases the
// report (gives up after a minute). Join it before checking the outcome.
std::thread signalOnceCommitted(std::u16string location, int signal);

} // namespace testsupport
