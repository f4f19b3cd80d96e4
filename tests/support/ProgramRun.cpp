// What the process launcher does the same way on every system; ProgramRunPosix.cpp and
// ProgramRunWin32.cpp start and watch the processes.

#include "testsupport/ProgramRun.h"

#include <fstream>
#include <iterator>
#include <thread>

namespace testsupport {

namespace {

using namespace std::chrono_literals;

// runProgram's limit: far beyond any run of a test, short of blocking the whole test run.
constexpr auto kRunDeadline = std::chrono::minutes(5);
constexpr auto kPoll = 10ms;

} // namespace

std::string Program::readOutput(const char* name) const {
    std::ifstream in(fDir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Program::err() const {
    return readOutput("err");
}

bool Program::waitForError(const std::string& text, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (err().find(text) != std::string::npos)
            return true;
        if (ended())
            return false;
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const ProgramOptions& options) {
    Program running(program, args, options);
    const std::optional<int> status = running.waitUntilEnded(kRunDeadline);
    return {status ? exitCode(*status) : -1, running.out(), running.err()};
}

std::string outputOf(const std::vector<std::string>& commandLine) {
    if (commandLine.empty())
        return {};
    ProgramOptions options;
    options.err = Output::discarded();
    return runProgram(commandLine.front(), {commandLine.begin() + 1, commandLine.end()}, options)
        .out;
}

} // namespace testsupport
