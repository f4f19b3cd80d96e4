#include "data/FbClient.h"

#include "data/ClientLibrary.h"
#include "data/ClientLibrarySearch.h"
#include "data/DatabaseError.h"
#include "data/ServerWatch.h"

#include "platform/TextConv.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#ifdef _WIN32
#include "platform/FileSystem.h"
#include "platform/RegistryService.h"

#include <cwchar>
#include <filesystem>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace data {
namespace {

using MasterFn = Firebird::IMaster* (*)();
using SqlStateFn = void (*)(char*, const ISC_STATUS*);

struct Loaded {
    Firebird::IMaster* master = nullptr;
    SqlStateFn sqlState = nullptr;
};

std::mutex gMutex;
std::string gLibraryName; // set by setClientLibrary; empty: environment or the standard search
// Loaded libraries stay loaded for the life of the process: the client keeps threads and
// handlers of its own that must not lose their code under them. Keyed by the override (empty:
// the standard search), so the search runs once.
std::map<std::string, Loaded> gLoaded;
Loaded gCurrent;
std::string gCurrentKey;
bool gHaveCurrent = false;

#ifdef _WIN32
const char16_t* const kDefaultLibrary = u"fbclient.dll";
const char* const kStandardSearch = "the program's folder, the system folders and PATH";
#else
const char16_t* const kDefaultLibrary = u"libfbclient.so.2";
const char* const kStandardSearch = "the system's library folders and LD_LIBRARY_PATH";
#endif

// The library the program or VELLICOR_FBCLIENT names; empty: none.
std::string overrideName() {
    if (!gLibraryName.empty())
        return gLibraryName;
#ifdef _WIN32
    // The variable as the system keeps it (UTF-16), not in the ANSI code page.
    if (const wchar_t* env = _wgetenv(L"VELLICOR_FBCLIENT"); env && *env)
        return platform::toUtf8(std::u16string(env, env + wcslen(env)));
#else
    if (const char* env = std::getenv("VELLICOR_FBCLIENT"); env && *env)
        return env;
#endif
    return {};
}

// What one attempt at a place gave: the client, or why not.
struct Tried {
    std::optional<Loaded> client;
    std::string outcome;
};

// The entry points once the library is in; a library without them is no client this program can
// use (Firebird before 3 has no master interface).
template <class Symbol>
Tried enter(Symbol&& symbol) {
    auto masterFn = reinterpret_cast<MasterFn>(symbol("fb_get_master_interface"));
    if (!masterFn)
        return {std::nullopt, "no fb_get_master_interface: older than Firebird 3 or no Firebird "
                              "client"};
    Loaded result;
    result.sqlState = reinterpret_cast<SqlStateFn>(symbol("fb_sqlstate"));
    result.master = masterFn();
    if (!result.master)
        return {std::nullopt, "it returned no master interface"};
    return {result, {}};
}

// What every system's search starts from: the override, and the standard name and search.
clientsearch::SearchFacts standardFacts(const std::string& override) {
    clientsearch::SearchFacts facts;
    facts.overrideFile = platform::fromUtf8(override);
    facts.standardName = kDefaultLibrary;
    facts.standardSearch = kStandardSearch;
    return facts;
}

#ifdef _WIN32

bool isAbsolute(std::u16string_view path) {
    return (path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/')) ||
           (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\');
}

// What the system says of a file that is not a library of this build's processor (the other
// bitness's fbclient.dll, or no library at all).
#ifdef _WIN64
constexpr const char* kOtherProcessor = "not a library for this 64-bit program";
#else
constexpr const char* kOtherProcessor = "not a library for this 32-bit program";
#endif

Tried tryPlace(const clientsearch::Place& place) {
    const std::wstring file = platform::wide(place.file);
    // A library given by its full path finds the libraries it needs in its own folder, as a
    // Firebird installation keeps them; no system error box may stop the search.
    const DWORD flags = isAbsolute(place.file) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HMODULE handle = LoadLibraryExW(file.c_str(), nullptr, flags);
    const DWORD error = handle ? 0 : GetLastError();
    SetThreadErrorMode(oldMode, nullptr);
    if (!handle) {
        const bool exists =
            isAbsolute(place.file) && GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (error == ERROR_MOD_NOT_FOUND)
            return {std::nullopt, exists ? "a library it needs is missing" : "not found"};
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {std::nullopt, "not found"};
        if (error == ERROR_BAD_EXE_FORMAT)
            return {std::nullopt, kOtherProcessor};
        return {std::nullopt, "error " + std::to_string(error)};
    }
    // GetProcAddress gives a generic function pointer; through void (*)() the cast says so.
    Tried tried = enter([handle](const char* name) {
        return reinterpret_cast<void (*)()>(GetProcAddress(handle, name));
    });
    if (!tried.client)
        FreeLibrary(handle);
    return tried;
}

std::u16string environmentText(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value ? std::u16string(value, value + wcslen(value)) : std::u16string();
}

// Where Firebird's installer registers its default instance: in this build's own registry view,
// where the libraries it can load are.
std::u16string registeredInstance() {
    const platform::RegistryKey key = platform::RegistryKey::open(
        platform::RootKey::LocalMachine, u"SOFTWARE\\Firebird Project\\Firebird Server\\Instances",
        platform::KeyAccess::Read, platform::OpenMode::Existing, platform::RegistryView::Native);
    platform::RegValue value;
    if (key.queryValue(u"DefaultInstance", value) != platform::RegStatus::Ok ||
        (value.type != platform::regtype::Sz && value.type != platform::regtype::ExpandSz))
        return {};
    return platform::regDataToText(value.data);
}

std::vector<std::u16string> folderNames(const std::u16string& folder) {
    std::vector<std::u16string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(platform::toFsPath(folder), ec), end;
         !ec && it != end; it.increment(ec))
        if (it->is_directory(ec))
            names.push_back(platform::fromFsPath(it->path().filename()));
    return names;
}

clientsearch::SearchFacts searchFacts(const std::string& override) {
    clientsearch::SearchFacts facts = standardFacts(override);
    if (!override.empty())
        return facts;
    facts.registeredInstance = registeredInstance();
    facts.programFiles = environmentText(L"ProgramFiles");
    if (!facts.programFiles.empty())
        facts.firebirdFolders = folderNames(facts.programFiles + u"\\Firebird");
    return facts;
}

#else

Tried tryPlace(const clientsearch::Place& place) {
    void* handle = dlopen(platform::toUtf8(place.file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return {std::nullopt, why ? why : "not loaded"};
    }
    Tried tried = enter([handle](const char* name) { return dlsym(handle, name); });
    if (!tried.client)
        dlclose(handle);
    return tried;
}

// The system's own search (LD_LIBRARY_PATH, the library folders) finds the installed client.
clientsearch::SearchFacts searchFacts(const std::string& override) {
    return standardFacts(override);
}

#endif

Loaded load(const std::string& override) {
    std::vector<clientsearch::Attempt> attempts;
    for (const auto& place : clientsearch::searchOrder(searchFacts(override))) {
        Tried tried = tryPlace(place);
        if (tried.client)
            return *tried.client;
        attempts.push_back({place, std::move(tried.outcome)});
    }
    throw EDatabaseError(clientsearch::notFoundMessage(attempts));
}

Loaded current() {
    std::lock_guard lock(gMutex);
    const std::string key = overrideName();
    if (gHaveCurrent && key == gCurrentKey)
        return gCurrent;
    auto it = gLoaded.find(key);
    if (it == gLoaded.end())
        it = gLoaded.emplace(key, load(key)).first;
    gCurrent = it->second;
    gCurrentKey = key;
    gHaveCurrent = true;
    return gCurrent;
}

} // namespace

void setClientLibrary(const std::string& name) {
    std::lock_guard lock(gMutex);
    gLibraryName = name;
}

std::string clientLibrary() {
    std::lock_guard lock(gMutex);
    const std::string name = overrideName();
    return name.empty() ? platform::toUtf8(kDefaultLibrary) : name;
}

namespace fbclient {

Firebird::IMaster* master() {
    return current().master;
}

Firebird::IUtil* util() {
    return master()->getUtilInterface();
}

Status::Status() : fStatus(nullptr), fWrap(nullptr), fSqlState(nullptr) {
    const Loaded client = current();
    fStatus = client.master->getStatus();
    fWrap = Firebird::CheckStatusWrapper(fStatus);
    fSqlState = client.sqlState;
}

Status::~Status() {
    fStatus->dispose();
}

bool Status::failed() const {
    return (const_cast<Firebird::CheckStatusWrapper&>(fWrap).getState() &
            Firebird::IStatus::STATE_ERRORS) != 0;
}

void Status::check() {
    if (failed())
        raise();
}

void Status::raise() {
    std::vector<char> text(4096);
    unsigned len = util()->formatStatus(text.data(), static_cast<unsigned>(text.size()), &fWrap);
    std::string message(text.data(), std::min<size_t>(len, text.size()));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\0'))
        message.pop_back();

    const ISC_STATUS* vector = fWrap.getErrors();
    std::vector<std::intptr_t> codes;
    for (const ISC_STATUS* p = vector; p && *p != isc_arg_end;) {
        const ISC_STATUS arg = *p++;
        if (arg == isc_arg_gds)
            codes.push_back(static_cast<std::intptr_t>(*p++));
        else if (arg == isc_arg_cstring)
            p += 2;
        else
            ++p;
    }

    std::string sqlState;
    if (SqlStateFn fn = fSqlState) {
        char buffer[8] = {};
        fn(buffer, vector);
        sqlState = buffer;
        if (sqlState == "00000")
            sqlState.clear();
    }
    if (message.empty())
        message = "Unknown database error";
    // A call this side ended because the server did not answer in time fails for that reason.
    if (const detail::ServerWatch* watch = detail::AwaitAnswer::gaveUpHere())
        message = watch->gaveUpMessage() + ": " + message;
    // A wait for a row that ended by the lock timeout, or found the row changed once the other
    // transaction ended, reports an update conflict; a no-wait transaction a lock conflict.
    for (const auto code : codes)
        if (code == isc_lock_timeout || code == isc_lock_conflict || code == isc_update_conflict) {
            message = kRowHeldMessage;
            break;
        }
    fWrap.init();
    throw EDatabaseError(message, codes.empty() ? 0 : codes.front(), sqlState, codes);
}

} // namespace fbclient
} // namespace data
