// The console events a Windows console program takes as a stop, and the exit code each ends the
// converter with: the codes a script already knows from the same stop on Linux.

#include "convert/ConvertOptions.h"
#include "platform/InterruptHandling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

TEST(ConsoleEvents, EachStopOfTheConsoleEndsWithTheCodeOfItsLinuxSignal) {
    struct Case {
        unsigned long event;
        const char* name;
        int exitCode;
    };
    // Windows' numbers for the events (wincon.h); 0 for an event that is no stop.
    const Case cases[] = {{0, "CTRL_C_EVENT", 130},
                          {1, "CTRL_BREAK_EVENT", 130},
                          {2, "CTRL_CLOSE_EVENT", 129},
                          {5, "CTRL_LOGOFF_EVENT", 143},
                          {6, "CTRL_SHUTDOWN_EVENT", 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int signal = platform::consoleEventSignal(c.event);
        ASSERT_NE(signal, 0);
        EXPECT_EQ(platform::interruptExitCode(signal), c.exitCode);
        // A signal the Linux side takes too, so that the converter tells both stops alike.
        EXPECT_NE(std::find(std::begin(platform::kInterruptSignals),
                            std::end(platform::kInterruptSignals), signal),
                  std::end(platform::kInterruptSignals));
    }
    // Numbers Windows does not use for a console event (3 and 4 are unused) are left to the
    // next handler.
    for (unsigned long other : {3ul, 4ul, 7ul, 0xfffffffful})
        EXPECT_EQ(platform::consoleEventSignal(other), 0) << other;
}

// The help tells a Windows user the codes, in the words of the console.
TEST(ConsoleEvents, TheHelpNamesTheCodeOfEachConsoleStop) {
    std::string help = convert::helpText();
    // Its lines may wrap anywhere: compared with single spaces.
    for (std::size_t at; (at = help.find("\n     ")) != std::string::npos;)
        help.replace(at, 6, " ");
    EXPECT_NE(
        help.find("On Windows: " +
                  std::to_string(platform::interruptExitCode(platform::consoleEventSignal(0))) +
                  " Ctrl+C or Ctrl+Break, " +
                  std::to_string(platform::interruptExitCode(platform::consoleEventSignal(2))) +
                  " the console window closed, " +
                  std::to_string(platform::interruptExitCode(platform::consoleEventSignal(6))) +
                  " a logoff or a shutdown"),
        std::string::npos)
        << help;
}

} // namespace
