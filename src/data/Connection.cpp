#include "data/Connection.h"

#include "data/ConnectionSettings.h"
#include "data/DatabaseError.h"
#include "data/DatabaseLocation.h"
#include "data/FbClient.h"
#include "data/Prepared.h"
#include "data/ServerWatch.h"
#include "data/TransactionState.h"
#include "data/UsageError.h"
#include "platform/AnsiCodePage.h"
#include "platform/AsciiText.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"

#include <algorithm>
#include <charconv>

namespace data {
namespace {

using fbclient::Status;

std::u16string_view lineName(std::u16string_view line) {
    return line.substr(0, std::min(line.find(u'='), line.size()));
}

// Settings' values count without the blanks around them.
std::u16string trimmed(std::u16string_view text) {
    return std::u16string(platform::trimmed(text));
}

bool parseFlag(const std::u16string& name, const std::u16string& value, bool fallback) {
    const std::u16string v = trimmed(value);
    if (v.empty())
        return fallback;
    for (auto yes : {u"True", u"Yes", u"1"})
        if (platform::sameTextAscii(v, yes))
            return true;
    for (auto no : {u"False", u"No", u"0"})
        if (platform::sameTextAscii(v, no))
            return false;
    throw EDatabaseError("Invalid value '" + platform::toUtf8(v) + "' of connection parameter " +
                         platform::toUtf8(name));
}

// The engine takes a lock timeout of at most this many seconds (a signed 16-bit count); a
// larger value fails every transaction's start.
constexpr std::uint32_t kLongestLockTimeout = 32767;

// Seconds from the LockTimeout line, or from the setting when the line is absent.
std::uint32_t lockTimeout(const std::u16string& line) {
    const bool fromLine = !trimmed(line).empty();
    const std::string text = platform::toUtf8(trimmed(fromLine ? line : lockTimeoutSetting()));
    std::uint32_t seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || seconds < 1 ||
        seconds > kLongestLockTimeout)
        throw EDatabaseError(
            "Invalid lock timeout '" + text + "' (" +
            (fromLine ? "connection parameter LockTimeout" : "setting VELLICOR_LOCK_TIMEOUT") +
            "): a number of seconds from 1 to " + std::to_string(kLongestLockTimeout) +
            " is needed");
    return seconds;
}

// The embedded engine starts a database as its first attachment comes and shuts it down as its
// last one goes. Two of those at the same moment in one process crashed the engine inside the
// detach (a stop of parallel runs, each the last attachment of its database, all detaching
// together): in this process they go one at a time. They take milliseconds; nothing through a
// server waits for this lock.
std::unique_lock<std::mutex> embeddedLifeStep(bool local) {
    static std::mutex lifeSteps;
    return local ? std::unique_lock(lifeSteps) : std::unique_lock<std::mutex>();
}

// Seconds of a limit on waiting for a server, from its connection line or else its setting.
std::chrono::seconds serverLimit(const std::u16string& line, const std::u16string& setting,
                                 const char* lineName, const char* settingName) {
    constexpr std::uint32_t kLongest = 86400;
    const bool fromLine = !trimmed(line).empty();
    const std::string text = platform::toUtf8(trimmed(fromLine ? line : setting));
    std::uint32_t seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > kLongest)
        throw EDatabaseError("Invalid time limit '" + text + "' (" +
                             (fromLine ? std::string("connection parameter ") + lineName
                                       : std::string("setting ") + settingName) +
                             "): a number of seconds from 1 to " + std::to_string(kLongest) +
                             " is needed");
    return std::chrono::seconds(seconds);
}

} // namespace

struct Connection::Settings {
    std::string database;
    std::string user;
    std::string password;
    std::string role;
    unsigned dialect = 3;
    bool local = false;
    int forcedWrites = -1; // -1: leave the database's setting alone
    std::string ansiCodePage;
    std::vector<unsigned char> tpb;
    detail::ServerLimits limits; // through a server
};

Connection::Connection() : fLink(std::make_shared<detail::ConnectionLink>(this)) {}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // Nothing to tell at destruction: the attachment is released either way.
    }
    // Transaction objects and statements that outlive the connection find it gone.
    fLink->connection = nullptr;
}

void Connection::setParam(const std::u16string& name, const std::u16string& value) {
    auto it = std::find_if(fParams.begin(), fParams.end(), [&](const std::u16string& line) {
        return platform::sameTextAscii(lineName(line), name);
    });
    if (value.empty()) {
        if (it != fParams.end())
            fParams.erase(it);
        return;
    }
    std::u16string line = name + u"=" + value;
    if (it != fParams.end())
        *it = std::move(line);
    else
        fParams.push_back(std::move(line));
}

std::u16string Connection::param(const std::u16string& name) const {
    for (const auto& line : fParams) {
        const std::u16string_view key = lineName(line);
        if (platform::sameTextAscii(key, name))
            return key.size() < line.size() ? line.substr(key.size() + 1) : std::u16string();
    }
    return {};
}

void Connection::setParams(std::vector<std::u16string> lines) {
    fParams = std::move(lines);
}

Connection::Settings Connection::settings() const {
    Settings s;
    const std::u16string database = param(u"Database");
    if (database.empty())
        throw EDatabaseError("No database to connect to: the connection parameter Database is "
                             "not set");
    s.database = platform::toUtf8(database);
    s.local = isLocalLocation(database);
    s.user = platform::toUtf8(param(u"User_Name"));
    s.password = platform::toUtf8(param(u"Password"));
    s.role = platform::toUtf8(trimmed(param(u"RoleName")));

    const std::string dialect = platform::toUtf8(trimmed(param(u"SQLDialect")));
    if (!dialect.empty()) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(dialect.data(), dialect.data() + dialect.size(), value);
        if (ec != std::errc() || end != dialect.data() + dialect.size() || value < 1 || value > 3)
            throw EDatabaseError("Invalid value '" + dialect +
                                 "' of connection parameter SQLDialect");
        s.dialect = value;
    }

    if (!trimmed(param(u"ForcedWrites")).empty())
        s.forcedWrites = parseFlag(u"ForcedWrites", param(u"ForcedWrites"), true) ? 1 : 0;

    const std::u16string isolation = trimmed(param(u"IsolationLevel"));
    s.tpb = {isc_tpb_version3, isc_tpb_write};
    if (isolation.empty() || platform::sameTextAscii(isolation, u"ReadCommitted") ||
        platform::sameTextAscii(isolation, u"Unspecified") ||
        platform::sameTextAscii(isolation, u"DirtyRead")) {
        // Record versions: a reader sees the last committed version instead of waiting.
        s.tpb.push_back(isc_tpb_read_committed);
        s.tpb.push_back(isc_tpb_rec_version);
    } else if (platform::sameTextAscii(isolation, u"RepeatableRead") ||
               platform::sameTextAscii(isolation, u"Snapshot")) {
        s.tpb.push_back(isc_tpb_concurrency);
    } else if (platform::sameTextAscii(isolation, u"Serializable")) {
        s.tpb.push_back(isc_tpb_consistency);
    } else {
        throw EDatabaseError("Invalid value '" + platform::toUtf8(isolation) +
                             "' of connection parameter IsolationLevel");
    }
    if (parseFlag(u"WaitOnLocks", param(u"WaitOnLocks"), true)) {
        s.tpb.push_back(isc_tpb_wait);
        // Never without end: a till holding a row would freeze the run for as long as it liked.
        const std::uint32_t timeout = lockTimeout(param(u"LockTimeout"));
        s.limits.lockWait = std::chrono::seconds(timeout);
        s.tpb.push_back(isc_tpb_lock_timeout);
        s.tpb.push_back(4);
        for (int shift = 0; shift < 32; shift += 8)
            s.tpb.push_back(static_cast<unsigned char>(timeout >> shift));
    } else {
        s.tpb.push_back(isc_tpb_nowait);
    }

    std::u16string codePage = trimmed(param(u"AnsiCodePage"));
    if (codePage.empty())
        codePage = trimmed(ansiCodePageSetting());
    s.ansiCodePage = platform::toUtf8(codePage);
    if (!platform::isKnownCodePage(s.ansiCodePage))
        throw EDatabaseError("Invalid ANSI code page '" + s.ansiCodePage + "'");
    if (!s.local) {
        s.limits.connect = serverLimit(param(u"ConnectTimeout"), connectTimeoutSetting(),
                                       "ConnectTimeout", "VELLICOR_CONNECT_TIMEOUT");
        s.limits.answer = serverLimit(param(u"AnswerTimeout"), answerTimeoutSetting(),
                                      "AnswerTimeout", "VELLICOR_ANSWER_TIMEOUT");
    }
    return s;
}

void Connection::open() {
    if (!connected())
        attach(false, 0);
}

void Connection::createDatabase(int pageSize) {
    if (connected())
        throw UsageError("Cannot create a database on an open connection");
    attach(true, pageSize);
}

namespace {
constexpr int kEmbeddedCachePages = 16384;
} // namespace

void Connection::attach(bool create, int pageSize) {
    const Settings s = settings();
    Firebird::IMaster* master = fbclient::master();
    Status status;

    detail::ClientHandle<Firebird::IXpbBuilder> dpb(master->getUtilInterface()->getXpbBuilder(
        status.get(), Firebird::IXpbBuilder::DPB, nullptr, 0));
    status.check();
    // Names, password and path travel as UTF-8, and so does every text after attaching.
    dpb->insertTag(status.get(), isc_dpb_utf8_filename);
    dpb->insertString(status.get(), isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(status.get(), isc_dpb_sql_dialect, static_cast<int>(s.dialect));
    if (!s.user.empty())
        dpb->insertString(status.get(), isc_dpb_user_name, s.user.c_str());
    if (!s.password.empty())
        dpb->insertString(status.get(), isc_dpb_password, s.password.c_str());
    if (!s.role.empty())
        dpb->insertString(status.get(), isc_dpb_sql_role_name, s.role.c_str());
    if (s.local) {
        // A plain path means this file, opened here: without this a server that holds the
        // file would silently take the attachment over under other rules.
        // The engine then runs in this process with a page cache of our choosing. Its
        // default (2,048 pages) makes a conversion of a large store spend most of its time
        // writing and re-reading pages; 16,384 pages of 8 KB halve the whole run.
        dpb->insertString(
            status.get(), isc_dpb_config,
            ("Providers=Engine12\nDefaultDbCachePages=" + std::to_string(kEmbeddedCachePages))
                .c_str());
    }
    if (!s.local)
        dpb->insertInt(status.get(), isc_dpb_connect_timeout,
                       static_cast<int>(s.limits.connect.count()));
    if (s.forcedWrites >= 0)
        dpb->insertInt(status.get(), isc_dpb_force_write, s.forcedWrites);
    if (create) {
        dpb->insertInt(status.get(), isc_dpb_page_size, pageSize);
        dpb->insertString(status.get(), isc_dpb_set_db_charset, "UTF8");
    }
    status.check();

    detail::ClientHandle<Firebird::IProvider> provider(master->getDispatcher());
    const unsigned length = dpb->getBufferLength(status.get());
    const unsigned char* buffer = dpb->getBuffer(status.get());
    status.check();
    if (!s.local)
        watchServer(s);
    const auto started = std::chrono::steady_clock::now();
    auto lifeStep = embeddedLifeStep(s.local);
    detail::ClientHandle<Firebird::IAttachment> attachment(
        create ? provider->createDatabase(status.get(), s.database.c_str(), length, buffer)
               : provider->attachDatabase(status.get(), s.database.c_str(), length, buffer));
    lifeStep = {};
    if (status.failed()) {
        try {
            attachFailed(status, started);
        } catch (const EDatabaseError& e) {
            // No provider took the file: there is no embedded engine, which only says
            // "unavailable".
            if (s.local && e.hasCode(isc_unavailable))
                throw EDatabaseError(noEmbeddedEngineMessage(e.what(), s.database), e.errorCode(),
                                     e.sqlState(), e.errorCodes());
            throw;
        }
    }
    if (!attachment)
        throw EDatabaseError("The server gave no attachment to " + s.database);
    {
        std::lock_guard lock(fCancelMutex);
        fAttachment = std::move(attachment);
    }
    if (fServerWatch)
        fServerWatch->attached();
    fEmbedded = s.local;
    fDialect = s.dialect;
    fTpb = s.tpb;
    fAnsiCodePage = s.ansiCodePage;
}

void Connection::releaseStatements() noexcept {
    fStatements.clear();
}

void Connection::rollbackQuietly() noexcept {
    if (!fActive)
        return;
    detail::TransactionState& transaction = *fActive;
    transaction.handle.reset(); // its end is a rollback; a failure is not told
    endTransaction(transaction);
}

void Connection::endTransaction(detail::TransactionState& transaction) noexcept {
    if (fActive.get() == &transaction)
        fActive.reset();
}

void Connection::adoptTransaction(detail::TransactionState& transaction,
                                  Firebird::ITransaction* after) noexcept {
    transaction.handle.takeOver(after);
    if (!transaction.handle)
        endTransaction(transaction);
}

void Connection::cancelRunningStatement() noexcept {
    std::lock_guard lock(fCancelMutex);
    if (!fAttachment && fServerWatch)
        fServerWatch->abortConnect(); // an attach through a server that runs now
    if (!fAttachment || fCancelHolds > 0)
        return;
    try {
        Status status;
        fAttachment->cancelOperation(status.get(), fb_cancel_raise);
        if (!fWatchingCancel) {
            // A watch that has ended has let go of the mutex: joining it does not wait long.
            if (fCancelWatch.joinable())
                fCancelWatch.join();
            fWatchingCancel = true;
            fCancelWatch = std::jthread([this](std::stop_token stop) { watchCancel(stop); });
        }
    } catch (...) {
        // Nothing runs, or the attachment is going: there is nothing to cancel.
    }
}

void Connection::watchCancel(std::stop_token stop) {
    std::unique_lock lock(fCancelMutex);
    // Woken only by the stop (the connection goes); the closing clears the attachment.
    fCancelWake.wait_for(lock, stop, kUnansweredCancel, [] { return false; });
    if (!stop.stop_requested() && fAttachment && fCancelHolds == 0) {
        Status status;
        fAttachment->cancelOperation(status.get(), fb_cancel_abort);
    }
    fWatchingCancel = false;
}

void Connection::watchServer(const Settings& s) {
    auto watch = std::make_unique<detail::ServerWatch>(detail::serverOfLocation(s.database),
                                                       detail::portOfLocation(s.database), s.limits,
                                                       [this] { endUnanswered(); });
    std::unique_ptr<detail::ServerWatch> earlier; // goes once the lock is released
    std::lock_guard lock(fCancelMutex);
    earlier = std::move(fServerWatch);
    fServerWatch = std::move(watch);
}

void Connection::attachFailed(Status& status, std::chrono::steady_clock::time_point started) {
    std::unique_ptr<detail::ServerWatch> watch;
    {
        std::lock_guard lock(fCancelMutex);
        watch = std::move(fServerWatch);
    }
    if (!watch)
        status.raise();
    const bool timedOut = std::chrono::steady_clock::now() - started >= watch->connectLimit();
    try {
        status.raise();
    } catch (const EDatabaseError& e) {
        // The client's own connect limit ends a silent server with words that do not say so.
        const bool network = e.hasCode(isc_network_error) || e.hasCode(isc_net_connect_err) ||
                             e.hasCode(isc_net_read_err) || e.hasCode(isc_connect_reject);
        if (!watch->gaveUp() && !(timedOut && network))
            throw;
        throw EDatabaseError("The server at " + watch->server() + " did not answer within " +
                                 std::to_string(watch->connectLimit().count()) +
                                 " seconds of connecting (the limit is set by "
                                 "VELLICOR_CONNECT_TIMEOUT)",
                             e.errorCode(), e.sqlState(), e.errorCodes());
    }
    throw EDatabaseError("The attach failed"); // raise() always throws
}

void Connection::endUnanswered() noexcept {
    std::lock_guard lock(fCancelMutex);
    if (!fAttachment)
        return;
    try {
        Status status;
        fAttachment->cancelOperation(status.get(), fb_cancel_abort);
    } catch (...) {
        // The attachment is going: there is nothing to end.
    }
}

void Connection::refuseCancels() noexcept {
    try {
        Status status;
        fAttachment->cancelOperation(status.get(), fb_cancel_disable);
    } catch (...) {
        // An attachment that cannot take it has nothing pending either.
    }
}

namespace detail {

Firebird::IAttachment* attachmentOf(Connection& connection) {
    return connection.attachment();
}

} // namespace detail

Connection::CancelHold::CancelHold(Connection& connection) : fConnection(connection) {
    std::lock_guard lock(fConnection.fCancelMutex);
    ++fConnection.fCancelHolds;
}

Connection::CancelHold::~CancelHold() {
    std::lock_guard lock(fConnection.fCancelMutex);
    --fConnection.fCancelHolds;
}

void Connection::close() {
    if (!fAttachment)
        return;
    std::unique_ptr<detail::ServerWatch> watch;
    {
        // A stop that comes now has nothing left to cancel: the rest of the way is the end.
        std::lock_guard lock(fCancelMutex);
        refuseCancels();
        ++fCancelHolds;
    }
    {
        const detail::AwaitAnswer answer(fServerWatch.get(), false);
        rollbackQuietly();
        releaseStatements();
    }
    Status status;
    {
        const detail::AwaitAnswer answer(fServerWatch.get(), false);
        const auto lifeStep = embeddedLifeStep(fEmbedded);
        std::lock_guard lock(fCancelMutex);
        // After a failure: closed here all the same.
        fAttachment.endOrRelease(status, [](auto* a, auto* s) { a->detach(s); });
        --fCancelHolds;
        watch = std::move(fServerWatch);
    }
    // A cancel the close has answered needs no more watching.
    fCancelWatch.request_stop();
    // A connection given up on has nothing more to tell at its end.
    if (watch && watch->gaveUp())
        status.clear();
    watch.reset(); // its thread may wait for the lock above
    status.check();
}

void Connection::dropDatabase() {
    if (!fAttachment)
        throw UsageError("Cannot drop a database: the connection is not open");
    rollbackQuietly();
    releaseStatements();
    Status status;
    {
        const auto lifeStep = embeddedLifeStep(fEmbedded);
        std::lock_guard lock(fCancelMutex);
        refuseCancels();
        // After a failure the attachment is still valid; the connection stays open.
        fAttachment.end(status, [](auto* a, auto* s) { a->dropDatabase(s); });
    }
    status.check();
}

std::shared_ptr<detail::TransactionState> Connection::startTransaction() {
    if (fActive)
        throw UsageError("A transaction is already active on this connection");
    open();
    auto transaction = std::make_shared<detail::TransactionState>(fLink);
    const detail::AwaitAnswer answer(fServerWatch.get(), false);
    Status status;
    transaction->handle.reset(fAttachment->startTransaction(
        status.get(), static_cast<unsigned>(fTpb.size()), fTpb.data()));
    status.check();
    if (!transaction->handle)
        throw EDatabaseError("The server started no transaction");
    fActive = transaction;
    return transaction;
}

void Connection::commit(detail::TransactionState& transaction) {
    const detail::AwaitAnswer answer(fServerWatch.get(), false);
    Status status;
    // A failed commit leaves the transaction active, so that it can still be rolled back.
    transaction.handle.end(status, [](auto* t, auto* s) { t->commit(s); });
    status.check();
    endTransaction(transaction);
}

void Connection::rollback(detail::TransactionState& transaction) {
    const detail::AwaitAnswer answer(fServerWatch.get(), false);
    Status status;
    // After a failure: ended here all the same.
    transaction.handle.endOrRelease(status, [](auto* t, auto* s) { t->rollback(s); });
    endTransaction(transaction);
    status.check();
}

void Connection::runImmediate(detail::TransactionState& transaction, const std::u16string& sql) {
    const std::string text = platform::toUtf8(sql);
    const detail::AwaitAnswer answer(fServerWatch.get(), true);
    Status status;
    ++fExecuteCount;
    Firebird::ITransaction* after =
        fAttachment->execute(status.get(), transaction.handle.get(), 0, text.c_str(), fDialect,
                             nullptr, nullptr, nullptr, nullptr);
    // On failure the transaction is untouched and stays usable.
    status.check();
    adoptTransaction(transaction, after);
}

namespace {
// One text may be cached in both styles; a control character keeps the keys apart.
std::u16string statementKey(const std::u16string& text, ParamStyle style) {
    return style == ParamStyle::Positional ? u"\x01" + text : text;
}
} // namespace

detail::Prepared* Connection::cachedPrepared(const std::u16string& text, ParamStyle style) const {
    const auto it = fStatements.find(statementKey(text, style));
    return it == fStatements.end() ? nullptr : it->second.get();
}

detail::Prepared& Connection::prepared(const std::u16string& text, ParamStyle style,
                                       Firebird::ITransaction* transaction) {
    if (detail::Prepared* cached = cachedPrepared(text, style))
        return *cached;
    const std::u16string key = statementKey(text, style);

    const detail::AwaitAnswer answer(fServerWatch.get(), false);
    auto entry =
        std::make_unique<detail::Prepared>(fAttachment.get(), transaction, text, style, fDialect);
    ++fPrepareCount;
    return *fStatements.emplace(key, std::move(entry)).first->second;
}

} // namespace data
