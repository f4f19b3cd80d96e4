/*
 * Turns the options of a call into the list of databases to convert, and decides when two of them
 * are one database or may touch one file. resolveTargets fills the list from the settings, from
 * names or from a location, and markDuplicates then compares each target with the earlier ones.
 * The strict test (sameDatabase) and the wider one (mayShareFile) both rest on serverLocation,
 * which takes a server string apart, and on localFiles, which lists the paths a target may have on
 * this machine. A problem with the selection goes back to the caller as a code and a message in
 * Targets.
 */
#include "convert/ConvertTargets.h"

#include "convert/OutputFile.h"

#include "convert/ConsoleText.h"
#include "convert/Progress.h"
#include "convert/SummaryFile.h"

#include "data/DatabaseLocation.h"
#include "platform/AsciiText.h"
#include "platform/RegistryService.h"
#include "platform/TextConv.h"
#include "suite/OrvoRegStore.h"
#include "suite/SettingsAdvice.h"
#include "suite/uOrvoReg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace convert {

namespace {

using platform::fromUtf8;
using platform::toUtf8;

// Separates the parts of a database list entry; no name or path holds it.
const std::u16string kEntrySeparator = u"\x1f";

// What follows a message about a database the settings do not give: where to write them when
// the list is empty, and a settings export whose keys sit under WOW6432Node.
std::string settingsHint(bool listEmpty) {
    // Each hint begins with ". " because it is appended to a message that ends without a full
    // stop; with no note to give, the message stays as it was.
    if (listEmpty)
        return ". " + suite::settingsFileAdvice();
    if (const auto note = suite::wow6432NodeNote())
        return ". " + *note;
    return "";
}

} // namespace

std::vector<DatabaseEntry> configuredDatabases() {
    uOrvoReg::TOrvoReg store;
    std::vector<std::u16string> lines;
    store.getDBDetails(lines, kEntrySeparator, u"");
    const std::u16string current = store.lastUsedDB();
    std::vector<DatabaseEntry> entries;
    for (const auto& line : lines) {
        DatabaseEntry e;
        const auto first = line.find(kEntrySeparator);
        const auto second = line.find(kEntrySeparator, first + 1);
        e.name = line.substr(0, first);
        // A line is name, local path, server path, cut at its first two separators. For the name
        // "A" and the local path "/d/a.fdb", first is 1 and second is 10, so 8 characters from
        // index 2 are taken.
        e.localPath = line.substr(first + 1, second - first - 1);
        e.serverPath = line.substr(second + 1);
        // getDBDetails selects the first entry also when none is the current one: compare here.
        e.current = !current.empty() && platform::sameTextAscii(e.name, current);
        entries.push_back(std::move(e));
    }
    return entries;
}

namespace {

// Gives nothing on success and the message on failure, in which case text is left untouched.
std::optional<std::string> readWholeFile(const std::string& file, std::string& text) {
    // Binary mode keeps the bytes as they are; a carriage return before a line's end is removed
    // later, by namesOfListFile.
    std::ifstream in(std::filesystem::path(fromUtf8(file)), std::ios::binary);
    if (!in)
        return "cannot read " + file + ": " + std::strerror(errno);
    std::ostringstream whole;
    whole << in.rdbuf();
    text = whole.str();
    // A UTF-8 byte order mark would otherwise become part of the first name, which would then
    // match no entry.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return std::nullopt;
}

// The names a selection gives, in order: --database, the list file, a summary's failures.
Targets selectionNames(const Options& options, std::vector<std::string>& names) {
    Targets t;
    // The sources add up in this order and nothing is sorted or dropped: a name given twice stays
    // twice, and markDuplicates deals with it later.
    names = options.databaseNames;
    if (options.databasesFromFile) {
        std::string text;
        if (auto problem = readWholeFile(*options.databasesFromFile, text)) {
            t.failure = kExitUsage;
            t.message = "--databases-from: " + *problem;
            return t;
        }
        for (auto& name : namesOfListFile(text))
            names.push_back(std::move(name));
    }
    if (options.failedInFile) {
        std::string text;
        auto problem = readWholeFile(*options.failedInFile, text);
        // A file that could not be read is not parsed. Its problem and one found by unfinishedIn
        // then leave through the same message below.
        const Unfinished unfinished = problem ? Unfinished{} : unfinishedIn(text);
        if (!problem)
            problem = unfinished.problem;
        if (problem) {
            t.failure = kExitUsage;
            t.message = "--failed-in: " + *options.failedInFile + ": " + *problem;
            return t;
        }
        for (const auto& name : unfinished.databases)
            names.push_back(name);
    }
    return t;
}

// The entries a selection names, in the order given; every name that is no entry is told.
Targets resolveSelection(const Options& options) {
    std::vector<std::string> names;
    Targets t = selectionNames(options, names);
    if (t.failure != kExitSuccess)
        return t;
    // No names at all is not a failure: the code stays kExitSuccess with an empty list, and only
    // the message tells why nothing runs.
    if (names.empty()) {
        t.message = options.failedInFile
                        ? "no database failed in " + *options.failedInFile + ": nothing to convert"
                        : "the selection names no database: nothing to convert";
        return t;
    }
    uOrvoReg::TOrvoReg store;
    const auto entries = configuredDatabases();
    std::vector<std::string> unknown;
    for (const auto& name : names) {
        const std::u16string wanted = fromUtf8(name);
        // The name becomes part of a key path, so one with a backslash would reach below an entry:
        // "A\B" would open B inside A. The test below turns such a name down before the registry
        // is asked.
        const std::u16string section = u"Database\\List\\" + wanted;
        // The registry matches key names without regard to case, as it does for the suite.
        const bool exists = name.find('\\') == std::string::npos &&
                            static_cast<bool>(platform::RegistryKey::open(
                                store.root(), std::u16string(suite::kOrvoBaseKey) + u"\\" + section,
                                platform::KeyAccess::Read, platform::OpenMode::Existing));
        // The loop goes on after an unknown name so that one message can tell all of them.
        if (!exists) {
            unknown.push_back(name);
            continue;
        }
        Target target;
        target.label = name;
        // The label takes the list's own spelling where an entry matches. Two spellings of one
        // entry then carry equal labels, which is enough for markDuplicates.
        for (const auto& e : entries)
            if (platform::sameTextAscii(e.name, wanted))
                target.label = toUtf8(e.name);
        // The paths are read from the key just found and not from entries, so they do not depend
        // on the name comparison above having matched.
        target.server = store.readString(section, u"ServerPath", u"");
        target.local = store.readString(section, u"LocalPath", u"");
        t.list.push_back(std::move(target));
    }
    if (!unknown.empty()) {
        std::string given, configured;
        for (const auto& name : unknown)
            given += (given.empty() ? "\"" : ", \"") + name + "\"";
        for (const auto& e : entries)
            configured += (configured.empty() ? "" : ", ") + terminalText(e.name);
        // One unknown name voids the whole selection, so that no part of it is converted. With A
        // configured and X asked for, the message reads: no database named "X" in the settings'
        // database list (configured: A).
        t.list.clear();
        t.failure = kExitUsage;
        t.message =
            std::string(unknown.size() == 1 ? "no database named " : "no databases named ") +
            given + " in the settings' database list (" +
            (configured.empty() ? std::string("the list is empty") : "configured: " + configured) +
            ")" + settingsHint(entries.empty());
    }
    return t;
}

} // namespace

// A "#" counts as a comment only as the first character that is not blank, so "  # old" is skipped
// while "Main #2" is a name.
std::vector<std::string> namesOfListFile(std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // After a last line without a line feed, end is the text's size, so start passes it and
        // the loop ends.
        start = end + 1;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        // Blanks inside a name stay. For "  Main db " first is 2 and the last character kept is at
        // 8, which gives the 7 characters of "Main db".
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        names.emplace_back(line);
    }
    return names;
}

// In each failing case the list comes back empty, so a caller never gets targets together with a
// failure code.
Targets resolveTargets(const Options& options) {
    Targets t;
    switch (options.target) {
    case Options::Target::Current: {
        Target target;
        target.current = true;
        uOrvoReg::TOrvoReg store;
        const std::u16string name = store.lastUsedDB();
        target.named = !name.empty();
        target.label = target.named ? toUtf8(name) : "current database";
        t.list.push_back(std::move(target));
        break;
    }
    case Options::Target::Named:
        t = resolveSelection(options);
        break;
    case Options::Target::Location: {
        Target target;
        std::string location = options.location;
        // A relative path is made absolute, so that the label and later comparisons do not depend
        // on the working directory. A server location is left as typed, since its path belongs to
        // the server.
        if (data::isLocalLocation(fromUtf8(location)))
            location = toUtf8(
                std::filesystem::absolute(std::filesystem::path(fromUtf8(location))).u16string());
        target.label = location;
        target.server = fromUtf8(location);
        if (data::isLocalLocation(fromUtf8(location)))
            target.local = target.server;
        t.list.push_back(std::move(target));
        break;
    }
    case Options::Target::All:
        for (const auto& e : configuredDatabases()) {
            Target target;
            target.label = toUtf8(e.name);
            target.server = e.serverPath;
            target.local = e.localPath;
            t.list.push_back(std::move(target));
        }
        // Unlike a selection without names, an empty settings list is a failure here: the call
        // asked for every database and there is none.
        if (t.list.empty()) {
            t.failure = kExitFailed;
            t.message = "no databases are configured in the settings: nothing to convert" +
                        settingsHint(true);
        }
        break;
    }
    markDuplicates(t.list);
    return t;
}

namespace {

// This machine's name as the system gives it (empty when it gives none).
std::string thisMachineName() {
#ifdef _WIN32
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    // The size goes in as the buffer's length and comes back as the name's length without its
    // ending zero, which is why the view below is built from it.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size))
        return {};
    return toUtf8(platform::fromWide(std::wstring_view(name, size)));
#else
    // The buffer is zeroed and gethostname is told one byte less, so the name ends with a zero
    // even if it was cut short.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
#endif
}

// Changes A to Z only, whatever the locale; the bytes of other UTF-8 characters pass unchanged.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

ServerLocation serverLocation(const std::u16string& location) {
    const std::string text = toUtf8(location);
    std::string host, path;
    if (const auto scheme = text.find("://"); scheme != std::string::npos) {
        // inet://host:port/path
        const std::string rest = text.substr(scheme + 3);
        const auto slash = rest.find('/');
        host = rest.substr(0, slash);
        path = slash == std::string::npos ? "" : rest.substr(slash + 1);
        // The port goes; an IPv6 address in brackets keeps its colons.
        const auto colon = host.rfind(':'), bracket = host.find(']');
        // In "[::1]:3050" the last colon (5) lies after the bracket (4), so the port is cut. In
        // "[::1]" it lies before the bracket and belongs to the address.
        if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
            host = host.substr(0, colon);
    } else if (text.starts_with("\\\\") || text.starts_with("//")) {
        // \\host\path
        const auto end = text.find_first_of("\\/", 2);
        host = text.substr(2, end - 2);
        path = end == std::string::npos ? "" : text.substr(end + 1);
    } else {
        // host:path, host/port:path, [IPv6 address]:path
        const auto colon = text.find(':', text.starts_with("[") ? text.find(']') : 0);
        // Without a colon the whole text is the host and the path stays empty, which sameDatabase
        // takes as no match.
        host = text.substr(0, colon);
        path = colon == std::string::npos ? "" : text.substr(colon + 1);
        host = host.substr(0, host.find('/'));
    }
    host = lowerAscii(host);
    // The loopback's spellings become one name, so that locations written differently compare
    // equal and isThisMachine needs a single test for them.
    if (host == "127.0.0.1" || host == "::1" || host == "[::1]")
        host = "localhost";
    return {host, path};
}

// Expects a host already in lower case. A machine named "pc1.lan" answers to "pc1.lan" and "pc1",
// and one named "pc1" answers to "pc1.lan" too. If the system gives no name, only "localhost"
// counts.
bool isThisMachine(const std::string& host) {
    if (host == "localhost")
        return true;
    const std::string name = lowerAscii(thisMachineName());
    if (name.empty())
        return false;
    // The name as given, or its first part (the host name without its domain).
    return host == name || host == name.substr(0, name.find('.')) ||
           host.substr(0, host.find('.')) == name;
}

namespace {

// The files of this machine a target may stand for: its local path, a path of its own it opens
// with the embedded engine, or one a server on this machine opens.
std::vector<std::string> localFiles(const Target& target) {
    // The paths are candidates and may not exist: sameDatabase drops those that are missing,
    // mayShareFile compares them all.
    std::vector<std::string> files;
    if (!target.local.empty())
        files.push_back(toUtf8(target.local));
    if (data::isLocalLocation(target.server))
        files.push_back(toUtf8(target.server));
    else if (const auto at = serverLocation(target.server); isThisMachine(at.host))
        files.push_back(at.path);
    return files;
}

} // namespace

// Answers yes only on proof, because a duplicate is not converted. A path that does not exist, or
// cannot be examined, therefore does not count as a file in common.
bool sameDatabase(const Target& one, const Target& other) {
    const auto files = [](const Target& t) {
        std::vector<std::string> found;
        for (const auto& file : localFiles(t))
            if (std::error_code ec;
                std::filesystem::exists(std::filesystem::path(fromUtf8(file)), ec))
                found.push_back(file);
        return found;
    };
    for (const auto& a : files(one))
        for (const auto& b : files(other))
            if (sameFile(a, b))
                return true;
    // A local location has no host to compare, so for it the files above have already decided.
    if (data::isLocalLocation(one.server) || data::isLocalLocation(other.server))
        return false;
    const ServerLocation a = serverLocation(one.server), b = serverLocation(other.server);
    // The path must match exactly, letter case included, since a server may keep two files whose
    // names differ only in case.
    return !a.path.empty() && a.host == b.host && a.path == b.path;
}

// Targets are marked in place and stay in the list. Only an earlier target that is no duplicate
// itself is compared, so if A, B and C are one database, both B and C name A.
void markDuplicates(std::vector<Target>& targets) {
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (targets[j].duplicateOf.empty() &&
                (targets[j].label == targets[i].label || sameDatabase(targets[j], targets[i]))) {
                targets[i].duplicateOf = targets[j].label;
                break;
            }
}

bool mayShareFile(const Target& one, const Target& other) {
    if (!data::isLocalLocation(one.server) && !data::isLocalLocation(other.server)) {
        // Letter case and the kind of slash do not tell two files apart on a Windows server; two
        // runs kept apart wrongly only wait for each other.
        const auto key = [](const ServerLocation& at) {
            std::string path = lowerAscii(at.path);
            std::replace(path.begin(), path.end(), '\\', '/');
            // "inet://host/path" writes an absolute path with one slash less.
            return at.host + ":" + path.substr(std::min(path.find_first_not_of('/'), path.size()));
        };
        if (key(serverLocation(one.server)) == key(serverLocation(other.server)))
            return true;
    }
    // Reached also when the server strings differ: a local path and a server on this machine can
    // still lead to one file.
    for (const auto& a : localFiles(one))
        for (const auto& b : localFiles(other))
            if (sameFile(a, b))
                return true;
    return false;
}

int listDatabases(std::FILE* out) {
    const auto entries = configuredDatabases();
    // Which settings these are: an administrator and an ordinary user read different files.
    const std::string source =
        "Settings: " + platform::registryRootLocation(uOrvoReg::TOrvoReg().root()) + "\n";
    // An empty list is a proper answer to a listing, so the code is success here, while
    // resolveTargets fails on it for all databases.
    if (entries.empty()) {
        print(out, "No databases are configured in the settings.\n" + suite::settingsFileAdvice() +
                       "\n" + source);
        return kExitSuccess;
    }
    // The widths start at the lengths of the headings "NAME" and "LOCAL PATH", so that short
    // entries do not push the columns out of line.
    std::size_t nameWidth = 4, localWidth = 10;
    for (const auto& e : entries) {
        // Measured on the text as terminalText gives it, because that is what gets printed; the
        // raw name could have another width.
        nameWidth = std::max(nameWidth, columns(terminalText(e.name)));
        localWidth = std::max(localWidth, columns(terminalText(e.localPath)));
    }
    // The two leading spaces stand above the column that holds "* " for the current entry.
    std::string text =
        "  " + pad("NAME", nameWidth + 2) + pad("LOCAL PATH", localWidth + 2) + "SERVER PATH\n";
    bool anyCurrent = false;
    for (const auto& e : entries) {
        anyCurrent = anyCurrent || e.current;
        text += std::string(e.current ? "* " : "  ") + pad(terminalText(e.name), nameWidth + 2) +
                pad(terminalText(e.localPath), localWidth + 2) + terminalText(e.serverPath) + "\n";
    }
    text += anyCurrent ? "* the current database\n" : "No entry is the current database.\n";
    print(out, text + source);
    return kExitSuccess;
}

} // namespace convert
