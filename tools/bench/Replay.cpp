/*
 * Runs a conversion's SQL directly through the Firebird client API, taking the new keys and
 * numbers from a plan file, and counts the statements and rows. replayRun opens a Session,
 * prepares its Statements in one transaction, runs them in a fixed order and commits, then runs
 * the report query in a second transaction. A Statement keeps references to its Session and
 * counter, so it must be made after start() and end before both. Failures of the client library
 * arrive as FbException and leave as std::runtime_error with the library's text. planGroupLine and
 * planKeyLine write the lines replayRun parses.
 */
#include "Replay.h"

#include "data/ClientHandle.h"
#include "data/ConnectionSettings.h"
#include "data/FbClient.h"
#include "platform/TextConv.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

using Firebird::IMessageMetadata;
using Firebird::IStatus;
using Firebird::ThrowStatusWrapper;

// The statements of a run, as the conversion and the report execute them.
constexpr const char* kRepeatedKeys =
    "select g.RDB$DB_KEY as ROW_ID, g.BUTTON, g.TILL_ID from TBL_PRODUCT_GLYPHS g "
    "where g.BUTTON <> '' and g.BUTTON in (select BUTTON from TBL_PRODUCT_GLYPHS "
    "group by BUTTON having count(*) > 1) order by g.BUTTON, g.TILL_ID";
// RDB$DB_KEY addresses a row directly; its parameter takes the raw bytes read as ROW_ID.
constexpr const char* kKeepRow = "update TBL_PRODUCT_GLYPHS set TILL_ID = 0 where RDB$DB_KEY = ?";
constexpr const char* kDeleteRow = "delete from TBL_PRODUCT_GLYPHS where RDB$DB_KEY = ?";
constexpr const char* kTakenKeys =
    "select distinct BUTTON from TBL_PRODUCT_GLYPHS where BUTTON starting with 'P01'";
constexpr const char* kGroups =
    "select * from TBL_PRODUCT_GROUPS where PRODUCT_GROUP in (select distinct PRODUCT_GROUP "
    "from TBL_PRODUCT_GLYPHS where PRODUCT_GROUP > 0) order by PRODUCT_GROUP";
constexpr const char* kUpdateGroup = "update TBL_PRODUCT_GROUPS set PRODUCT_GROUP_NO = ?, "
                                     "BCOL = ?, FCOL = ? where PRODUCT_GROUP = ?";
constexpr const char* kGroupProducts =
    "select p.POS_DESC, g.* from TBL_PRODUCT_GLYPHS g join TBL_PRODUCTS p on p.SID = g.SID "
    "and IS_ACTIVE = 'Y' left join TBL_BARCODES b on b.BAR_ID = p.STANDARD_BAR "
    "where g.PRODUCT_GROUP = ? order by cast(b.BARCODE as Numeric(18,2)) nulls first, p.SKU";
constexpr const char* kRekey = "update TBL_PRODUCT_GLYPHS set BUTTON = ?, BCOL = ?, FCOL = ?, "
                               "TILL_ID = ? where BUTTON = ?";
// The join gives a row for each ordered pair of different SIDs with the same POS_DESC, so two
// alike products show up as two rows and three can give 3 x 2 = 6. It is enough that one of the
// pair has a glyph row.
constexpr const char* kReport =
    "select d.DESCRIPTION, p1.SKU, p1.DESCRIPTION, p1.POS_DESC from TBL_PRODUCTS p1 "
    "join TBL_DEPARTMENTS d on d.DEPT_ID = p1.DEPT_ID "
    "join TBL_PRODUCTS p2 on p2.POS_DESC = p1.POS_DESC and p2.SID <> p1.SID "
    "where p1.RESALE_ITEM = 'Y' and p1.IS_ACTIVE = 'Y' and p2.RESALE_ITEM = 'Y' "
    "and p2.IS_ACTIVE = 'Y' and (p1.SID in (select SID from TBL_PRODUCT_GLYPHS) "
    "or p2.SID in (select SID from TBL_PRODUCT_GLYPHS)) order by 4, 2, 1";

// Gives one text with a count and a hash sum for each of the two tables. A sum does not depend on
// the order of the rows, and the mod keeps each row's share small so that many can be added.
// coalesce matters because joining a null into a text makes the whole text null, and sum would
// then skip the row.
constexpr const char* kFingerprint =
    "select (select count(*) || ':' || sum(mod(hash(coalesce(BUTTON, '-') || '|' || "
    "coalesce(TILL_ID, -1) || '|' || coalesce(PRODUCT_GROUP, -1) || '|' || coalesce(SID, -1) "
    "|| '|' || coalesce(BCOL, -1) || '|' || coalesce(FCOL, -1)), 1000000007)) "
    "from TBL_PRODUCT_GLYPHS) || ' ' || (select count(*) || ':' || "
    "sum(mod(hash(PRODUCT_GROUP || '|' || coalesce(PRODUCT_GROUP_NO, -1) || '|' || "
    "coalesce(BCOL, -1) || '|' || coalesce(FCOL, -1)), 1000000007)) from TBL_PRODUCT_GROUPS) "
    "from RDB$DATABASE";

constexpr int32_t kWhite = 16777215;
// Blue is the high byte of these colours: 8388608 is 0x800000, half blue with no green or red.
constexpr int32_t kNavy = 8388608;

// The client library's objects are owned as the data layer owns them (data::detail::ClientHandle),
// so that a failure anywhere (half way through a constructor included) leaves no object behind:
// each handle ends its object with the object's closing call.
using data::detail::ClientHandle;

// A status object of the client library, disposed of with its owner.
class OwnedStatus {
public:
    OwnedStatus() : fWrapper(data::fbclient::master()->getStatus()) {}
    ~OwnedStatus() { fWrapper.dispose(); }
    OwnedStatus(const OwnedStatus&) = delete;
    OwnedStatus& operator=(const OwnedStatus&) = delete;

    ThrowStatusWrapper& get() { return fWrapper; }

private:
    // Turns an error left in the status into a thrown FbException, which is why the calls using it
    // have no checks of their own.
    ThrowStatusWrapper fWrapper;
};

// Attachment and transaction as the program opens them: UTF-8 texts, read committed, waiting
// on locks, and on the embedded engine the same page cache.
class Session {
public:
    explicit Session(const std::string& location) {
        auto& s = fStatus.get();
        auto* master = data::fbclient::master();
        const ClientHandle<Firebird::IXpbBuilder> dpb(
            master->getUtilInterface()->getXpbBuilder(&s, Firebird::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertTag(&s, isc_dpb_utf8_filename);
        dpb->insertString(&s, isc_dpb_lc_ctype, "UTF8");
        dpb->insertString(&s, isc_dpb_user_name,
                          platform::toUtf8(data::connectionUserName()).c_str());
        dpb->insertString(&s, isc_dpb_password,
                          platform::toUtf8(data::connectionPassword()).c_str());
        // A location without a colon, such as /data/shop.fdb, is a plain path for the embedded
        // engine; one like host:/data/shop.fdb goes to a server and gets no configuration from
        // here.
        if (location.find(':') == std::string::npos)
            dpb->insertString(&s, isc_dpb_config, "Providers=Engine12\nDefaultDbCachePages=16384");
        fProvider.reset(master->getDispatcher());
        fAttachment.reset(fProvider->attachDatabase(&s, location.c_str(), dpb->getBufferLength(&s),
                                                    dpb->getBuffer(&s)));
    }

    void start() {
        // With rec_version, a row another transaction is changing is read in its last committed
        // state.
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                     isc_tpb_rec_version, isc_tpb_wait};
        fTransaction.reset(fAttachment->startTransaction(&fStatus.get(), sizeof tpb, tpb));
    }
    void commit() {
        // A successful commit also ends the transaction object, so the call goes through the
        // handle, and start() must come before the next statement.
        fTransaction.end([this](auto* t) { t->commit(&fStatus.get()); });
    }

    ThrowStatusWrapper& status() { return fStatus.get(); }
    Firebird::IAttachment* attachment() { return fAttachment.get(); }
    Firebird::ITransaction* transaction() { return fTransaction.get(); }

private:
    // Declared in the order they are made, so that they end in the reverse order.
    OwnedStatus fStatus;
    ClientHandle<Firebird::IProvider> fProvider;
    ClientHandle<Firebird::IAttachment> fAttachment;
    ClientHandle<Firebird::ITransaction> fTransaction;
};

// One statement, prepared once, with its input and output message buffers.
class Statement {
public:
    Statement(Session& session, const char* sql, int64_t& counter)
        : fSession(session), fCounter(counter) {
        auto& s = session.status();
        // Preparing needs the running transaction. Length 0 means the SQL ends at its zero byte,
        // and 3 is the SQL dialect. Preparing does not count as a statement; execute() and open()
        // do.
        fStatement.reset(session.attachment()->prepare(
            &s, session.transaction(), 0, sql, 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        fIn.reset(fStatement->getInputMetadata(&s));
        fOut.reset(fStatement->getOutputMetadata(&s));
        // The library dictates the message layout, so buffer sizes and later every offset come
        // from the metadata.
        fInBuffer.assign(fIn->getMessageLength(&s), 0);
        fOutBuffer.assign(fOut->getMessageLength(&s), 0);
    }

    // Stores the value in the width the parameter has in the database, so it must fit that width.
    // The lowest bit of a type code only says that null is allowed, hence the mask.
    void setInt(unsigned i, int64_t value) {
        auto& s = fSession.status();
        unsigned char* at = fInBuffer.data() + fIn->getOffset(&s, i);
        switch (fIn->getType(&s, i) & ~1u) {
        case SQL_SHORT: {
            const auto v = static_cast<int16_t>(value);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case SQL_LONG: {
            const auto v = static_cast<int32_t>(value);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case SQL_INT64:
            std::memcpy(at, &value, sizeof value);
            break;
        default:
            throw std::runtime_error("replay: parameter " + std::to_string(i) + " is no integer");
        }
        notNull(i);
    }
    void setText(unsigned i, const std::string& bytes) {
        auto& s = fSession.status();
        unsigned char* at = fInBuffer.data() + fIn->getOffset(&s, i);
        const unsigned length = fIn->getLength(&s, i);
        // Both sizes are in bytes, not characters. The check also protects the copies below from
        // running past the field.
        if (bytes.size() > length)
            throw std::runtime_error("replay: value too long for parameter " + std::to_string(i));
        switch (fIn->getType(&s, i) & ~1u) {
        // A varying text is a 16-bit length followed by its bytes: "P0123" is stored as 5 and then
        // five bytes.
        case SQL_VARYING: {
            const auto n = static_cast<uint16_t>(bytes.size());
            std::memcpy(at, &n, sizeof n);
            std::memcpy(at + sizeof n, bytes.data(), bytes.size());
            break;
        }
        case SQL_TEXT:
            // A fixed-length text is filled up with spaces. A row identity is as long as its
            // field, so its bytes go in unchanged.
            std::memset(at, ' ', length);
            std::memcpy(at, bytes.data(), bytes.size());
            break;
        default:
            throw std::runtime_error("replay: parameter " + std::to_string(i) + " is no text");
        }
        notNull(i);
    }

    void execute() {
        ++fCounter;
        fStatement->execute(&fSession.status(), fSession.transaction(), fIn.get(), fInBuffer.data(),
                            nullptr, nullptr);
    }
    void open() {
        // Parameters must be set before this call, and an earlier cursor of the statement closed.
        ++fCounter;
        fCursor.reset(fStatement->openCursor(&fSession.status(), fSession.transaction(), fIn.get(),
                                             fInBuffer.data(), fOut.get(), 0));
    }
    bool fetch() {
        // The end of the rows is a result code, while a failure throws. Each fetch overwrites the
        // output buffer, so columns must be read before the next one.
        return fCursor->fetchNext(&fSession.status(), fOutBuffer.data()) == IStatus::RESULT_OK;
    }
    void close() {
        fCursor.end([this](auto* c) { c->close(&fSession.status()); });
    }
    // Opens, fetches every row without keeping any, closes; returns the number of rows.
    int64_t drain() {
        open();
        int64_t rows = 0;
        while (fetch())
            ++rows;
        close();
        return rows;
    }

    // The output column's bytes: a text's characters, or a fixed-size value as it is.
    std::string column(unsigned i) {
        auto& s = fSession.status();
        const unsigned char* at = fOutBuffer.data() + fOut->getOffset(&s, i);
        // A varying text carries its own length. Other types come back at full width, zero bytes
        // included, so a row identity can go straight into setText.
        if ((fOut->getType(&s, i) & ~1u) == SQL_VARYING) {
            uint16_t n = 0;
            std::memcpy(&n, at, sizeof n);
            return std::string(reinterpret_cast<const char*>(at + sizeof n), n);
        }
        return std::string(reinterpret_cast<const char*>(at), fOut->getLength(&s, i));
    }

private:
    void notNull(unsigned i) {
        // Null flags are 16-bit values at offsets of their own; 0 means a value is present.
        const int16_t flag = 0;
        std::memcpy(fInBuffer.data() + fIn->getNullOffset(&fSession.status(), i), &flag,
                    sizeof flag);
    }

    Session& fSession;
    int64_t& fCounter;
    // Declared in the order they are made, so that they end in the reverse order.
    ClientHandle<Firebird::IStatement> fStatement;
    ClientHandle<IMessageMetadata> fIn;
    ClientHandle<IMessageMetadata> fOut;
    ClientHandle<Firebird::IResultSet> fCursor;
    std::vector<unsigned char> fInBuffer;
    std::vector<unsigned char> fOutBuffer;
};

// The client library's own text of a failure.
std::runtime_error described(const Firebird::FbException& failure) {
    // A longer text is cut to fit.
    char text[2048];
    data::fbclient::util()->formatStatus(text, sizeof text, failure.getStatus());
    return std::runtime_error(text);
}

std::runtime_error badPlan(const std::string& line) {
    return std::runtime_error("replay: cannot read the plan line \"" + line + "\"");
}

} // namespace

// Group 12 with the new number 3 becomes "G 12 3".
std::string planGroupLine(int32_t group, int32_t newNumber) {
    return "G " + std::to_string(group) + " " + std::to_string(newNumber) + "\n";
}

// The tab parts the keys because a key may hold spaces; a tab or line break inside a key would
// break the line's format.
std::string planKeyLine(const std::u16string& oldKey, const std::u16string& newKey) {
    return "K " + platform::toUtf8(oldKey) + "\t" + platform::toUtf8(newKey) + "\n";
}

ReplayCounts replayRun(const std::string& location, const std::filesystem::path& plan) {
    // Opened before the database, so a missing plan fails without attaching.
    std::ifstream planFile(plan);
    if (!planFile)
        throw std::runtime_error("replay: cannot read " + plan.string());
    ReplayCounts counts;
    try {
        // Lives inside the try, so it has been unwound by the time the handler builds the message.
        Session session(location);
        session.start();
        {
            // All eight statements are prepared before the first one runs, and the block ends them
            // before the commit.
            Statement repeated(session, kRepeatedKeys, counts.statements);
            Statement keep(session, kKeepRow, counts.statements);
            Statement remove(session, kDeleteRow, counts.statements);
            Statement taken(session, kTakenKeys, counts.statements);
            Statement groups(session, kGroups, counts.statements);
            Statement updateGroup(session, kUpdateGroup, counts.statements);
            Statement products(session, kGroupProducts, counts.statements);
            Statement rekey(session, kRekey, counts.statements);

            // The first row of each key stays; its row identities are read before any change,
            // as the run does, since the changes would move an open cursor's rows.
            std::vector<std::pair<std::string, bool>> rows;
            repeated.open();
            std::string previous;
            while (repeated.fetch()) {
                std::string key = repeated.column(1);
                // Rows come sorted by key, so equal keys are neighbours: A, A, B, B gives true,
                // false, true, false. The row kept is the first in TILL_ID order. The empty check
                // covers the very first row, which has no previous key.
                const bool first = rows.empty() || key != previous;
                rows.emplace_back(repeated.column(0), first);
                previous = std::move(key);
            }
            repeated.close();
            counts.rowsFetched += static_cast<int64_t>(rows.size());
            for (const auto& [rowId, first] : rows) {
                // The kept row moves to till 0, and the other rows of its key are deleted.
                Statement& change = first ? keep : remove;
                change.setText(0, rowId);
                change.execute();
            }
            rows = {};

            // These two results are only counted, since the decisions they would serve are already
            // in the plan.
            counts.rowsFetched += taken.drain();
            counts.rowsFetched += groups.drain();

            std::string line;
            // Lines run in file order and each sees the changes of those before it, so a key given
            // by one line can be matched by a later one.
            while (std::getline(planFile, line)) {
                if (line.starts_with("G ")) {
                    // The search starts behind the prefix. In "G 12 3" it finds index 4, so the
                    // group is the two characters from index 2 and the number starts at index 5.
                    const auto space = line.find(' ', 2);
                    if (space == std::string::npos)
                        throw badPlan(line);
                    const int32_t group = std::stoi(line.substr(2, space - 2));
                    updateGroup.setInt(0, std::stoi(line.substr(space + 1)));
                    updateGroup.setInt(1, kWhite);
                    updateGroup.setInt(2, kNavy);
                    updateGroup.setInt(3, group);
                    updateGroup.execute();
                    // The update leaves PRODUCT_GROUP alone, so the same number still finds the
                    // group's products.
                    products.setInt(0, group);
                    counts.rowsFetched += products.drain();
                } else if (line.starts_with("K ")) {
                    const auto tab = line.find('\t');
                    if (tab == std::string::npos)
                        throw badPlan(line);
                    // Parameters follow the order of the question marks: the new key is the first,
                    // the old key in the where clause the last. For "K A1", a tab and "B2", the
                    // tab is at index 4, so A1 is replaced by B2.
                    rekey.setText(0, line.substr(tab + 1));
                    rekey.setInt(1, kWhite);
                    rekey.setInt(2, kNavy);
                    rekey.setInt(3, 0);
                    rekey.setText(4, line.substr(2, tab - 2));
                    rekey.execute();
                } else if (!line.empty()) {
                    // Blank lines are passed over; any other unknown line ends the run before the
                    // commit.
                    throw badPlan(line);
                }
            }
        }
        session.commit();

        // The report runs in a transaction of its own, after the changes are committed. Its rows
        // go into reportRows and are not added to rowsFetched.
        session.start();
        {
            Statement report(session, kReport, counts.statements);
            counts.reportRows = report.drain();
        }
        session.commit();
    } catch (const Firebird::FbException& failure) {
        throw described(failure);
    }
    return counts;
}

std::string fingerprint(const std::string& location) {
    try {
        Session session(location);
        session.start();
        // Statement needs a counter; this one is dropped, so taking a fingerprint does not change
        // a run's counts.
        int64_t statements = 0;
        Statement digest(session, kFingerprint, statements);
        digest.open();
        // The query selects from a one-row table, so a single fetch is enough. The text is copied
        // out of the buffer before the cursor closes.
        std::string text = digest.fetch() ? digest.column(0) : std::string();
        digest.close();
        // The transaction has only read, so it is left to its handle to end, without a commit.
        return text;
    } catch (const Firebird::FbException& failure) {
        throw described(failure);
    }
}

} // namespace bench
