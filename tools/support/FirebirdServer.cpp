/*
 * Runs a throwaway Firebird server out of a temporary folder. The constructor finds the installed
 * pieces, fills the folder with a configuration, a copy of the intl folder and a security database
 * made by isql, then spawns the server and polls its port. The order matters: the port and
 * firebird.conf must be in place before either child starts, as both get an environment pointing
 * at that folder. fPid ties start and stop together: it is above zero while there is a child to
 * end and reap, and -1 otherwise.
 */
#ifndef _WIN32

#include "support/FirebirdServer.h"

#include "support/FileText.h"

#include "data/ConnectionSettings.h"
#include "platform/TextConv.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The installed server's own folder: message file and character-set library.
fs::path systemRoot() {
    // The order is the priority: the folder from the environment, then those found under /usr/lib
    // (multiarch folders such as x86_64-linux-gnu), then the fixed places.
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("VELLICOR_FIREBIRD_ROOT"))
        candidates.emplace_back(env);
    // With an error code, a missing /usr/lib gives an end iterator instead of an exception, and
    // the loop is skipped.
    std::error_code ec;
    for (const auto& lib : fs::directory_iterator("/usr/lib", ec))
        candidates.push_back(lib.path() / "firebird" / "3.0");
    candidates.emplace_back("/usr/lib/firebird/3.0");
    candidates.emplace_back("/opt/firebird");
    for (const auto& c : candidates)
        if (fs::exists(c / "firebird.msg", ec) && fs::exists(c / "intl", ec))
            return c;
    return {};
}

fs::path serverBinary() {
    // Once set, the variable decides alone: if it names nothing executable the result is empty,
    // without falling back to the installed server, and missingPiece() reports it.
    if (const char* env = std::getenv("VELLICOR_FIREBIRD_SERVER"))
        return ::access(env, X_OK) == 0 ? fs::path(env) : fs::path();
    for (const char* p : {"/usr/sbin/firebird", "/opt/firebird/bin/firebird"})
        if (::access(p, X_OK) == 0)
            return p;
    return {};
}

fs::path isqlBinary() {
    for (const char* p : {"/usr/bin/isql-fb", "/opt/firebird/bin/isql"})
        if (::access(p, X_OK) == 0)
            return p;
    return {};
}

std::string addressText(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
           std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Binding to port 0 lets the kernel choose an unused port, which getsockname reads back. The
// socket is closed again so that the server can bind the number itself.
int freePort(std::uint32_t address) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(s);
        throw std::runtime_error("cannot find a free port");
    }
    ::close(s);
    return ntohs(addr.sin_port);
}

// Makes one connection attempt and sends nothing; success means that something listens there. The
// constructor repeats it until the server is up.
bool portAnswers(std::uint32_t address, int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

// The current environment with the server's variables pointing at the private folder.
std::vector<std::string> serverEnvironment(const fs::path& folder, const fs::path& sysRoot) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Inherited settings with these prefixes are dropped, so they cannot point the children at
        // another installation. The user and password reach isql through its script instead, not
        // through ISC_ variables.
        if (entry.rfind("FIREBIRD", 0) == 0 || entry.rfind("ISC_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("FIREBIRD=" + folder.string());
    env.push_back("FIREBIRD_LOCK=" + (folder / "lock").string());
    env.push_back("FIREBIRD_MSG=" + sysRoot.string());
    return env;
}

// Starts a program with the given environment, its standard input from stdinFd (or
// /dev/null) and its output appended to logFile.
pid_t spawn(const fs::path& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const fs::path& logFile, int stdinFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0); // the pipe ends are close-on-exec
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Descriptor 1 is opened first and then duplicated to 2, so both streams append to one log in
    // the order written.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    // posix_spawn wants null-terminated arrays of mutable char pointers. The copies own the text
    // and must stay unchanged until the call returns, since the arrays only point into them.
    std::vector<char*> argv;
    std::string programText = program.string();
    argv.push_back(programText.data());
    std::vector<std::string> argsCopy = args;
    for (auto& a : argsCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    std::vector<char*> envp;
    for (auto& e : envCopy)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // The error number is the return value here; errno is not used, hence strerror(rc) below.
    const int rc =
        posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + programText + ": " + std::strerror(rc));
    return pid;
}

// Makes an SQL string literal by doubling each apostrophe: it's becomes 'it''s'.
std::string sqlQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    return out + "'";
}

// What this machine lacks for a private server ("" when nothing).
std::string missingPiece() {
    if (serverBinary().empty())
        return "no Firebird server binary";
    if (isqlBinary().empty())
        return "no isql-fb";
    if (systemRoot().empty())
        return "no Firebird message file and intl folder";
    return {};
}

} // namespace

bool FirebirdServer::required() {
    const char* env = std::getenv("VELLICOR_REQUIRE_SERVER");
    // An empty value counts as not set.
    return env && *env && std::string(env) != "0";
}

bool FirebirdServer::available(std::string* why) {
    const std::string reason = missingPiece();
    // This is written in both cases, with an empty text when nothing is missing. When required()
    // holds, the result can be true while a reason is given; the constructor then throws that
    // reason.
    if (why)
        *why = reason;
    return reason.empty() || required();
}

FirebirdServer::FirebirdServer(std::uint32_t address)
    : fDir("vellicor-fbserver"), fAddress(address) {
    if (const std::string why = missingPiece(); !why.empty())
        throw std::runtime_error("cannot start a Firebird server: " + why);
    const fs::path sysRoot = systemRoot();
    const fs::path root = fDir.path();
    fs::create_directories(root / "lock");
    // A copy, not a link: through a link to the system's folder the server loads no character
    // set module, and every character set but the built-in ones (WIN1252...) "is not installed".
    fs::copy(sysRoot / "intl", root / "intl", fs::copy_options::recursive);
    fPort = freePort(fAddress);
    {
        // The block closes the stream, so the settings are on disk before isql and the server read
        // them.
        std::ofstream conf(root / "firebird.conf");
        conf << "RemoteServicePort = " << fPort << "\n"
             << "RemoteBindAddress = " << addressText(fAddress) << "\n"
             << "SecurityDatabase = " << (root / "security3.fdb").string() << "\n";
    }
    const auto env = serverEnvironment(root, sysRoot);

    // The security database, created with the embedded engine under the private
    // configuration. The script goes through a pipe, so the password lands in no file.
    {
        const std::string user = platform::toUtf8(data::connectionUserName());
        const std::string password = platform::toUtf8(data::connectionPassword());
        const std::string script =
            "create database " + sqlQuoted((root / "security3.fdb").string()) + ";\ncreate user " +
            user + " password " + sqlQuoted(password) + ";\ncommit;\nexit;\n";
        int pipeFds[2];
        // Both ends are close-on-exec, so isql gets just the duplicate of the read end as its
        // standard input. Holding the write end too would keep its own input open.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe() failed");
        pid_t isql = -1;
        try {
            // The -b switch makes isql stop at the first failing statement with a nonzero status,
            // which the check below relies on.
            isql = spawn(isqlBinary(), {"-q", "-b"}, env, root / "isql.log", pipeFds[0]);
        } catch (...) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            throw;
        }
        ::close(pipeFds[0]);
        const ssize_t written = ::write(pipeFds[1], script.data(), script.size());
        ::close(pipeFds[1]);
        // The write end is closed before this wait, so isql meets the end of its input and can
        // finish.
        int status = 0;
        ::waitpid(isql, &status, 0);
        // Success needs the whole script written, a normal exit, status 0 and the file itself. The
        // log goes into the message because the folder is removed when the exception leaves the
        // constructor.
        if (written != static_cast<ssize_t>(script.size()) || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0 || !fs::exists(root / "security3.fdb"))
            throw std::runtime_error("cannot create the server's security database: " +
                                     readFile(root / "isql.log"));
    }

    fPid = spawn(serverBinary(), {}, env, root / "server.log", -1);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!portAnswers(fAddress, fPort)) {
        int status = 0;
        // WNOHANG gives 0 while the server runs and its id once it has ended. That call also reaps
        // it, so fPid is cleared to keep a later kill from hitting a reused id.
        if (::waitpid(fPid, &status, WNOHANG) == fPid) {
            fPid = -1;
            throw std::runtime_error("the Firebird server ended at start: " + log());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The destructor does not run for a constructor that throws, so the child must be
            // ended here.
            stop();
            throw std::runtime_error("the Firebird server did not answer on port " +
                                     std::to_string(fPort) + ": " + log());
        }
        std::this_thread::sleep_for(50ms);
    }
}

FirebirdServer::~FirebirdServer() {
    stop();
}

std::u16string FirebirdServer::location(const std::filesystem::path& file) const {
    const std::string host = fAddress == 0x7F000001 ? "localhost" : addressText(fAddress);
    return platform::fromUtf8(host + "/" + std::to_string(fPort) + ":" + file.string());
}

std::string FirebirdServer::log() const {
    // server.log holds what the process printed; firebird.log, added when present, is the server's
    // own log in its root folder.
    std::string text = readFile(fDir.path() / "server.log");
    const fs::path firebirdLog = fDir.path() / "firebird.log";
    if (fs::exists(firebirdLog))
        text += readFile(firebirdLog);
    return text;
}

void FirebirdServer::stop() {
    // Without a child there is nothing to do, so the destructor may follow an explicit stop().
    if (fPid <= 0)
        return;
    ::kill(fPid, SIGTERM);
    // It sometimes ignores SIGTERM: give it a few seconds, then end it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    int status = 0;
    // Zero means still running. Any other result ends the loop, and the child's own id means it
    // has been reaped.
    while (::waitpid(fPid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(fPid, SIGKILL);
            ::waitpid(fPid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    fPid = -1;
}

} // namespace testsupport

#endif
