/*
 * Runs a database backup or restore through Firebird's services manager and stays in the call
 * until the action has ended. The location is first split into a manager name and a database path,
 * then the action, file names and options are packed into a start request. Those bytes are started
 * on an attachment made for this one action, and its output is polled until the service reports
 * its end. A client call that fails on the way ends the run with an exception.
 */
#include "data/Services.h"

#include "data/ClientHandle.h"
#include "data/ConnectionSettings.h"
#include "data/DatabaseError.h"
#include "data/DatabaseLocation.h"
#include "data/FbClient.h"

#include "platform/TextConv.h"

#include <vector>

namespace data {

namespace {

using fbclient::Status;

// On its own this names the manager of this machine; after "host:" it names the one on that host.
constexpr const char* kManager = "service_mgr";

// Attaches to the services manager of a location, as the connection's user.
detail::ClientHandle<Firebird::IService> attachManager(const ServiceLocation& where) {
    Firebird::IMaster* master = fbclient::master();
    Status status;
    detail::ClientHandle<Firebird::IXpbBuilder> spb(master->getUtilInterface()->getXpbBuilder(
        status.get(), Firebird::IXpbBuilder::SPB_ATTACH, nullptr, 0));
    status.check();
    // Marks the strings of this block as UTF-8, which is what the conversions below produce.
    spb->insertTag(status.get(), isc_spb_utf8_filename);
    const std::string user = platform::toUtf8(connectionUserName());
    const std::string password = platform::toUtf8(connectionPassword());
    // An empty user name or password is left out of the block instead of being sent as an empty
    // string.
    if (!user.empty())
        spb->insertString(status.get(), isc_spb_user_name, user.c_str());
    if (!password.empty())
        spb->insertString(status.get(), isc_spb_password, password.c_str());
    // A plain path is this machine's file, backed up here: never by a server that holds it.
    if (where.embedded)
        spb->insertString(status.get(), isc_spb_config, "Providers=Engine12");
    status.check();

    detail::ClientHandle<Firebird::IProvider> provider(master->getDispatcher());
    // The bytes belong to the builder, so spb has to stay alive until the attach call below has
    // read them.
    const unsigned length = spb->getBufferLength(status.get());
    const unsigned char* buffer = spb->getBuffer(status.get());
    status.check();
    detail::ClientHandle<Firebird::IService> service(
        provider->attachServiceManager(status.get(), where.manager.c_str(), length, buffer));
    status.check();
    // A null result without an error status is refused here, because runAction and waitForEnd use
    // the handle without testing it.
    if (!service)
        throw EDatabaseError("The services manager " + where.manager + " gave no attachment");
    return service;
}

// Reads the service's output line by line until it has ended; a failure of the service comes
// as the failure of a query.
void waitForEnd(Firebird::IService* service, const ServiceLines& lines) {
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> buffer(16384);
    Status status;
    for (;;) {
        service->query(status.get(), 0, nullptr, sizeof items, items,
                       static_cast<unsigned>(buffer.size()), buffer.data());
        status.check();
        const unsigned char* p = buffer.data();
        const unsigned char* end = p + buffer.size();
        bool ended = false;
        // Items are read as a tag byte, a two-byte length with the low byte first, and that many
        // bytes of data. Length bytes 44 and 1 give 44 + 256 = 300.
        while (p < end && *p != isc_info_end) {
            const unsigned char item = *p++;
            // These tags come without a length, so reading on would take stray bytes for one.
            // Unless the end was already seen, the outer loop then queries again.
            if (item == isc_info_truncated || item == isc_info_data_not_ready)
                break;
            if (end - p < 2)
                throw EDatabaseError("The services manager sent a damaged answer");
            const unsigned size = p[0] | (static_cast<unsigned>(p[1]) << 8);
            p += 2;
            // The length is checked against what is left before the data is touched, so a wrong
            // one cannot carry the read past the buffer.
            if (static_cast<std::size_t>(end - p) < size)
                throw EDatabaseError("The services manager sent a damaged answer");
            // An empty line is the sign that the service has finished. Other lines go to the
            // callback, which may be an empty function and is then skipped.
            if (item == isc_info_svc_line) {
                if (size == 0)
                    ended = true;
                else if (lines)
                    lines(std::string(reinterpret_cast<const char*>(p), size));
            }
            p += size;
        }
        if (ended)
            return;
    }
}

// Starts one action on a fresh attachment and waits for it to end.
void runAction(const ServiceLocation& where, const std::vector<unsigned char>& request,
               const ServiceLines& lines) {
    auto service = attachManager(where);
    Status status;
    // The call returns while the action is still running, so the wait that follows must use this
    // same attachment to read its output.
    service->start(status.get(), static_cast<unsigned>(request.size()), request.data());
    status.check();
    waitForEnd(service.get(), lines);
    // A detach that fails after the action ended changes nothing of its outcome.
    service.endOrRelease(status, [](auto* s, auto* st) { s->detach(st); });
}

// The start request: the action, its names and options.
class Request {
public:
    // The action tag goes in first, since the options after it are read as belonging to that
    // action.
    explicit Request(unsigned char action) {
        Status status;
        fBuilder.reset(fbclient::util()->getXpbBuilder(
            status.get(), Firebird::IXpbBuilder::SPB_START, nullptr, 0));
        status.check();
        fBuilder->insertTag(status.get(), action);
        status.check();
    }
    Request& text(unsigned char tag, const std::string& value) {
        Status status;
        fBuilder->insertString(status.get(), tag, value.c_str());
        status.check();
        return *this;
    }
    Request& number(unsigned char tag, int value) {
        Status status;
        fBuilder->insertInt(status.get(), tag, value);
        status.check();
        return *this;
    }
    Request& flag(unsigned char tag) {
        Status status;
        fBuilder->insertTag(status.get(), tag);
        status.check();
        return *this;
    }
    // Copies the block out, because the builder's buffer goes away with the builder.
    std::vector<unsigned char> bytes() {
        Status status;
        const unsigned length = fBuilder->getBufferLength(status.get());
        const unsigned char* buffer = fBuilder->getBuffer(status.get());
        status.check();
        return std::vector<unsigned char>(buffer, buffer + length);
    }

private:
    detail::ClientHandle<Firebird::IXpbBuilder> fBuilder;
};

} // namespace

ServiceLocation serviceLocation(const std::u16string& location) {
    ServiceLocation where;
    const std::string text = platform::toUtf8(location);
    if (isLocalLocation(location)) {
        where.manager = kManager;
        where.database = text;
        where.embedded = true;
        return where;
    }
    // host:path or host/port:path; the first colon ends the server's part.
    const std::size_t colon = text.find(':');
    // Refuses a text without a server part, a URL and a network share path. "shop/3051:/srv/a.fdb"
    // has its colon at 9 and gives "shop/3051:service_mgr" and "/srv/a.fdb"; in "shop:C:\a.fdb"
    // the second colon stays in the database path.
    if (colon == std::string::npos || colon == 0 || text.find("://") != std::string::npos ||
        text.starts_with("\\\\") || text.starts_with("//"))
        throw EDatabaseError("A backup needs a plain path or host:path (host/port:path), not " +
                             text);
    where.manager = text.substr(0, colon + 1) + kManager;
    where.database = text.substr(colon + 1);
    return where;
}

void backupDatabase(const std::u16string& location, const std::u16string& backupFile,
                    const ServiceLines& lines) {
    // Splitting the location comes first, so an unsupported form throws before a service is
    // contacted.
    const ServiceLocation where = serviceLocation(location);
    Request request(isc_action_svc_backup);
    request.text(isc_spb_dbname, where.database)
        .text(isc_spb_bkp_file, platform::toUtf8(backupFile))
        .flag(isc_spb_verbose);
    runAction(where, request.bytes(), lines);
}

void restoreDatabase(const std::u16string& backupFile, const std::u16string& location,
                     const ServiceLines& lines) {
    const ServiceLocation where = serviceLocation(location);
    Request request(isc_action_svc_restore);
    // The create option makes the restore fail when the target database exists, where a replace
    // option would overwrite it.
    request.text(isc_spb_bkp_file, platform::toUtf8(backupFile))
        .text(isc_spb_dbname, where.database)
        .number(isc_spb_options, isc_spb_res_create)
        .flag(isc_spb_verbose);
    runAction(where, request.bytes(), lines);
}

} // namespace data
