// The process launcher on Windows: CreateProcessW with the outputs in inheritable file handles,
// an environment block of its own and a command line quoted as the C runtime splits it.

#include "testsupport/ProgramRun.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace testsupport {

namespace {

// The exit code given to a process ended because it hung.
constexpr UINT kKilled = 1;
// How long the destructor waits for a killed process to be gone.
constexpr DWORD kKillWaitMs = 10000;

std::wstring wide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), n);
    return text;
}

std::wstring nameOf(const std::wstring& entry) {
    // An entry may start with "=" (a drive's current folder, "=C:=C:\..."): its name goes on.
    return entry.substr(0, entry.find(L'=', 1));
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// This process's environment (or none) with the given entries set over it, as a block sorted
// by name without regard to case, as the system keeps it.
std::wstring environmentBlock(const ProgramOptions& options) {
    std::vector<std::wstring> env;
    if (!options.cleanEnvironment) {
        wchar_t* strings = GetEnvironmentStringsW();
        for (const wchar_t* e = strings; *e; e += wcslen(e) + 1)
            env.emplace_back(e);
        FreeEnvironmentStringsW(strings);
    }
    for (const std::string& entry : options.environment) {
        const std::wstring set = wide(entry);
        const std::wstring name = nameOf(set);
        std::erase_if(env, [&](const std::wstring& e) { return sameName(nameOf(e), name); });
        env.push_back(set);
    }
    std::sort(env.begin(), env.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
               CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& e : env)
        block += e + L'\0';
    return block + L'\0';
}

// One argument as the C runtime reads it back: quoted when it holds a space, a tab or a quote
// (or is empty); backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

// A handle the program inherits for one of its streams.
HANDLE openForProgram(const std::filesystem::path& file, DWORD access, DWORD creation) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(file.wstring().c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, creation,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE openOutput(const Output& output, const std::filesystem::path& file) {
    if (output.to == Output::To::Discarded)
        return openForProgram(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
    return openForProgram(file, GENERIC_WRITE, CREATE_ALWAYS);
}

std::string lastError() {
    return "Windows error " + std::to_string(GetLastError());
}

} // namespace

Program::Program(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const ProgramOptions& options)
    : fDir("vellicor-program") {
    // A name with a folder is made absolute here (a host path of the build lies on the drive of
    // the working folder); a bare name is looked for by the system.
    const std::filesystem::path file =
        program.has_parent_path() ? std::filesystem::absolute(program).make_preferred() : program;
    std::wstring commandLine = quoted(file.wstring());
    for (const std::string& arg : args)
        commandLine += L" " + quoted(wide(arg));
    std::wstring env = environmentBlock(options);

    HANDLE in = openForProgram(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = openOutput(options.out, fDir / "out");
    HANDLE err = openOutput(options.err, fDir / "err");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring folder = options.workingFolder.wstring();
    const bool ready =
        in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE;
    const bool started =
        ready && CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT, env.data(),
                                folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    const std::string why = started ? std::string() : lastError();
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    if (!started)
        throw std::runtime_error("cannot start " + file.string() + ": " + why);
    CloseHandle(process.hThread);
    fProcess = process.hProcess;
    fPid = process.dwProcessId;
}

Program::~Program() {
    if (!ended()) {
        TerminateProcess(fProcess, kKilled);
        WaitForSingleObject(fProcess, kKillWaitMs);
    }
    CloseHandle(fProcess);
}

bool Program::ended() {
    if (!fStatus && WaitForSingleObject(fProcess, 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(fProcess, &code);
        fStatus = int(code);
    }
    return fStatus.has_value();
}

std::optional<int> Program::waitUntilEnded(std::chrono::milliseconds deadline) {
    if (!fStatus && WaitForSingleObject(fProcess, DWORD(deadline.count())) != WAIT_OBJECT_0) {
        TerminateProcess(fProcess, kKilled);
        WaitForSingleObject(fProcess, kKillWaitMs);
        ended();
        return std::nullopt;
    }
    ended();
    return fStatus;
}

std::string Program::out() const {
    return readOutput("out");
}

std::string describeStatus(int status) {
    return "exit " + std::to_string(status);
}

int exitCode(int status) {
    return status;
}

} // namespace testsupport
