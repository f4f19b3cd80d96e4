#include "data/FbClient.h"

#include "data/ClientLibrary.h"
#include "data/DatabaseError.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#ifdef _WIN32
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
std::string gLibraryName; // set by setClientLibrary; empty: environment or default
// Loaded libraries stay loaded for the life of the process: the client keeps threads and
// handlers of its own that must not lose their code under them.
std::map<std::string, Loaded> gLoaded;
Loaded gCurrent;
std::string gCurrentName;

#ifdef _WIN32
const char* const kDefaultLibrary = "fbclient.dll";
#else
const char* const kDefaultLibrary = "libfbclient.so.2";
#endif

std::string resolvedName() {
    if (!gLibraryName.empty())
        return gLibraryName;
    if (const char* env = std::getenv("VELLICOR_FBCLIENT"); env && *env)
        return env;
    return kDefaultLibrary;
}

Loaded load(const std::string& name) {
    Loaded result;
#ifdef _WIN32
    int n = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide.data(), n);
    HMODULE handle = LoadLibraryW(wide.c_str());
    if (!handle)
        throw EDatabaseError("The Firebird client library " + name +
                             " could not be loaded (error " + std::to_string(GetLastError()) + ")");
    // GetProcAddress gives a generic function pointer; through void (*)() the cast says so.
    const auto symbol = [handle](const char* name) {
        return reinterpret_cast<void (*)()>(GetProcAddress(handle, name));
    };
    auto masterFn = reinterpret_cast<MasterFn>(symbol("fb_get_master_interface"));
    result.sqlState = reinterpret_cast<SqlStateFn>(symbol("fb_sqlstate"));
#else
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw EDatabaseError("The Firebird client library " + name + " could not be loaded" +
                             (why ? std::string(": ") + why : std::string()));
    }
    auto masterFn = reinterpret_cast<MasterFn>(dlsym(handle, "fb_get_master_interface"));
    result.sqlState = reinterpret_cast<SqlStateFn>(dlsym(handle, "fb_sqlstate"));
#endif
    if (!masterFn)
        throw EDatabaseError("The Firebird client library " + name +
                             " has no fb_get_master_interface: it is too old or not a "
                             "Firebird client");
    result.master = masterFn();
    if (!result.master)
        throw EDatabaseError("The Firebird client library " + name +
                             " returned no master interface");
    return result;
}

Loaded current() {
    std::lock_guard lock(gMutex);
    const std::string name = resolvedName();
    if (gCurrent.master && name == gCurrentName)
        return gCurrent;
    auto it = gLoaded.find(name);
    if (it == gLoaded.end())
        it = gLoaded.emplace(name, load(name)).first;
    gCurrent = it->second;
    gCurrentName = name;
    return gCurrent;
}

} // namespace

void setClientLibrary(const std::string& name) {
    std::lock_guard lock(gMutex);
    gLibraryName = name;
}

std::string clientLibrary() {
    std::lock_guard lock(gMutex);
    return resolvedName();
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
