#ifndef _WIN32

#include "FaultSupport.h"

#include "data/Connection.h"
#include "data/ConnectionSettings.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "platform/TextConv.h"
#include "support/FileText.h"

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace faults {

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::readFile;
constexpr auto kPoll = std::chrono::milliseconds(10);

} // namespace

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnvironment)
    : fDir("vellicor-fault-run") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string programText = program.string();
    std::vector<std::string> argsCopy = args;
    std::vector<char*> argv{programText.data()};
    for (auto& a : argsCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string outPath = (fDir / "out").string(), errPath = (fDir / "err").string();
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The child starts with the default handling of every signal and none blocked, whatever
    // this process does with them (a shell's background job would ignore SIGINT).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigemptyset(&all);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&all, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int error =
        posix_spawn(&fPid, programText.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        fPid = -1;
        throw std::runtime_error("cannot start " + programText);
    }
}

Process::~Process() {
    if (fPid > 0 && !fStatus) {
        ::kill(fPid, SIGKILL);
        int status = 0;
        ::waitpid(fPid, &status, 0);
    }
}

bool Process::signal(int number) const {
    if (fStatus)
        return false;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(fPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == fPid)
        return false;
    return ::kill(fPid, number) == 0;
}

bool Process::running() const {
    return !fStatus && ::kill(fPid, 0) == 0;
}

std::optional<int> Process::waitUntilEnded(std::chrono::seconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!fStatus) {
        int status = 0;
        const pid_t done = ::waitpid(fPid, &status, WNOHANG);
        if (done == fPid) {
            fStatus = status;
            break;
        }
        if (Clock::now() > end) {
            ::kill(fPid, SIGKILL);
            ::waitpid(fPid, &status, 0);
            fStatus = status;
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return fStatus;
}

bool Process::waitForError(const std::string& text, std::chrono::seconds deadline) const {
    const auto end = Clock::now() + deadline;
    while (Clock::now() < end) {
        if (err().find(text) != std::string::npos)
            return true;
        int status = 0;
        if (::waitpid(fPid, &status, WNOHANG | WNOWAIT) == fPid)
            return false;
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

bool Process::waitForSignalsTaken(std::chrono::seconds deadline) const {
    std::uint64_t wanted = 0;
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        wanted |= std::uint64_t{1} << (number - 1);
    const auto status = std::filesystem::path("/proc") / std::to_string(fPid) / "status";
    const auto end = Clock::now() + deadline;
    while (Clock::now() < end) {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("SigBlk:", 0) != 0)
                continue;
            if ((std::stoull(line.substr(7), nullptr, 16) & wanted) == wanted)
                return true;
        }
        if (!running())
            return false;
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

bool Process::waitForOpenFile(const std::filesystem::path& file,
                              std::chrono::seconds deadline) const {
    const auto wanted = std::filesystem::canonical(file);
    const auto fds = std::filesystem::path("/proc") / std::to_string(fPid) / "fd";
    const auto end = Clock::now() + deadline;
    while (Clock::now() < end) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(entry.path(), linkError) == wanted)
                return true;
        }
        if (!running())
            return false;
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

std::string Process::out() const {
    return readFile(fDir / "out");
}

std::string Process::err() const {
    return readFile(fDir / "err");
}

std::string describeStatus(int status) {
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

int exitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Row count and a sum of row hashes: equal fingerprints mean equal tables in practice, in any
// row order.
const char16_t* const kFingerprintSql[] = {
    u"select count(*), sum(mod(hash(coalesce(BUTTON, '~') || '|' || coalesce(TILL_ID, -9) || "
    u"'|' || coalesce(PRODUCT_GROUP, -9) || '|' || coalesce(SID, -9) || '|' || "
    u"coalesce(BCOL, -9) || '|' || coalesce(FCOL, -9) || '|' || GLYPH_ID), 1000000007)) "
    u"from TBL_PRODUCT_GLYPHS",
    u"select count(*), sum(mod(hash(PRODUCT_GROUP || '|' || coalesce(GLYPH, '~') || '|' || "
    u"coalesce(PRODUCT_GROUP_NO, -9) || '|' || coalesce(BCOL, -9) || '|' || "
    u"coalesce(FCOL, -9)), 1000000007)) from TBL_PRODUCT_GROUPS",
    u"select count(*), sum(mod(hash(SID || '|' || coalesce(POS_DESC, '~') || '|' || "
    u"coalesce(IS_ACTIVE, '~')), 1000000007)) from TBL_PRODUCTS"};

} // namespace

std::string fingerprint(const std::u16string& location) {
    data::Connection conx;
    conx.setParam(u"Database", location);
    conx.setParam(u"User_Name", data::connectionUserName());
    conx.setParam(u"Password", data::connectionPassword());
    std::string text;
    data::Transaction transaction(conx);
    for (const char16_t* sql : kFingerprintSql) {
        data::Query q(conx);
        q.setSQL(sql);
        q.open();
        text += platform::toUtf8(q.field(0).asText()) + "/" +
                (q.field(1).isNull() ? std::string("-") : platform::toUtf8(q.field(1).asText())) +
                ";";
        q.close();
    }
    transaction.rollback();
    conx.close();
    return text;
}

Delays::Delays(unsigned seed) : fState(seed ? seed : 1) {}

std::chrono::milliseconds Delays::next(int maximumMs) {
    // A small linear congruential generator: the same tries in every run, on every machine.
    fState = fState * 1103515245u + 12345u;
    return std::chrono::milliseconds(maximumMs > 0 ? (fState >> 8) % (maximumMs + 1) : 0);
}

} // namespace faults

#endif
