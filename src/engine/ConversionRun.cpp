#include "engine/ConversionRun.h"

#include "data/Connection.h"
#include "data/Transaction.h"
#include "platform/Interrupt.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"
#include "suite/uUtils.h"

#include <charconv>
#include <optional>

namespace engine {

using uUtils::its;

int32_t nextCounter(int32_t n) {
    return n % 100 > 4 ? (n / 100) * 100 + 101 : n + 1;
}

int32_t groupNumberFor(int32_t groupCounter) {
    const std::u16string groupKey = u"P01000" + its(groupCounter);
    return static_cast<int32_t>(uUtils::sti(groupKey.substr(groupKey.size() - 3), 0));
}

std::u16string itemKeyFor(int32_t groupCounter, int32_t positionCounter) {
    return u"P01" + its(groupCounter) + its(positionCounter);
}

bool isConvertedKey(const std::u16string& key) {
    return key.starts_with(u"P01");
}

std::u16string groupCaption(int row, int total, const std::u16string& description) {
    return u"Converting Group " + its(row) + u"/" + its(total) + u" (" + description + u")";
}

std::u16string productCaption(int row, int total, const std::u16string& posDescription) {
    return u"Converting Product " + its(row) + u"/" + its(total) + u" (" + posDescription + u")";
}

namespace {

// Rows of a repeated key are addressed by their row identity, so that two rows that also share
// the lowest till number can still be told apart.
constexpr const char16_t* kRepeatedKeys =
    u"select g.RDB$DB_KEY as ROW_ID, g.BUTTON, g.TILL_ID, g.PRODUCT_GROUP, g.SID "
    u"from TBL_PRODUCT_GLYPHS g "
    u"where g.BUTTON <> '' and g.BUTTON in (select BUTTON from TBL_PRODUCT_GLYPHS "
    u"group by BUTTON having count(*) > 1) order by g.BUTTON, g.TILL_ID";
// Keys already given by an earlier run.
constexpr const char16_t* kConvertedKeys =
    u"select distinct BUTTON from TBL_PRODUCT_GLYPHS where BUTTON starting with 'P01'";

constexpr const char16_t* kGroups =
    u"select * from TBL_PRODUCT_GROUPS where PRODUCT_GROUP in (select distinct PRODUCT_GROUP "
    u"from TBL_PRODUCT_GLYPHS where PRODUCT_GROUP > 0) order by PRODUCT_GROUP";
constexpr const char16_t* kUpdateGroup =
    u"update TBL_PRODUCT_GROUPS set PRODUCT_GROUP_NO = :PGN, BCOL = :COL1, FCOL = :COL2 "
    u"where PRODUCT_GROUP = :GRP";

constexpr const char16_t* kGroupProducts =
    u"select p.POS_DESC, g.* from TBL_PRODUCT_GLYPHS g join TBL_PRODUCTS p on p.SID = g.SID "
    u"and IS_ACTIVE = 'Y' left join TBL_BARCODES b on b.BAR_ID = p.STANDARD_BAR "
    u"where g.PRODUCT_GROUP = :GRP order by cast(b.BARCODE as Numeric(18,2)) nulls first, p.SKU";

// A statement cancelled on request fails like any other; the caller must see the stop.
[[noreturn]] void rethrowAsStopWhenRequested() {
    try {
        throw;
    } catch (const platform::Interrupted&) {
        throw;
    } catch (...) {
        if (platform::interruptRequested())
            throw platform::Interrupted(platform::interruptSignal());
        throw;
    }
}

constexpr const char* kNoTransaction =
    "The conversion runs only inside a transaction, and its transaction has already ended.";

// A value the run only passes on to its observer: a column the suite may hold as text must not
// fail the run, so anything that is not a whole number reads as 0.
int64_t wholeNumberOrZero(const data::Field& field) {
    const std::string text = platform::toUtf8(field.asText());
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// A collator ignores control characters, and takes every unpaired surrogate alike; yet in a store
// without a character set they stand for bytes the code page does not assign (kept as control
// characters, or as U+DC00 + byte), and two descriptions that differ in such a byte are two texts
// to the report's exact comparison. Each becomes a private-use character of its own, which the
// collator tells apart.
std::u16string withControlsTold(std::u16string text) {
    for (char16_t& c : text) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            c = static_cast<char16_t>(0xE000 + c);
        else if (c >= 0xDC00 && c <= 0xDCFF)
            c = static_cast<char16_t>(0xE100 + (c - 0xDC00));
    }
    return text;
}

// The suite's unconverted keys are whole numbers; reading the key as one gives the operator the
// message that names the key when it is not.
void requireWholeNumberKey(const data::Field& key) {
    static_cast<void>(key.asInteger());
}

GlyphRow glyphRow(const data::Query& q) {
    GlyphRow row;
    row.group = static_cast<int32_t>(wholeNumberOrZero(q.fieldByName(u"PRODUCT_GROUP")));
    row.till = q.fieldByName(u"TILL_ID").asInteger();
    row.product = wholeNumberOrZero(q.fieldByName(u"SID"));
    row.key = q.fieldByName(u"BUTTON").asText();
    return row;
}

} // namespace

ConversionRun::ConversionRun(data::Transaction& transaction, ConversionObserver& observer)
    : fTransaction(transaction), fObserver(observer), fRepeatedKeys(transaction),
      fRowChanges(transaction), fConvertedKeys(transaction), fGroups(transaction),
      fUpdateGroup(transaction), fGroupProducts(transaction), fRekeys(transaction) {
    fRepeatedKeys.setSQL(kRepeatedKeys);
    fConvertedKeys.setSQL(kConvertedKeys);
    // Read once, and nothing changes the keys while it is read. The other results are read whole:
    // the run changes their tables while it moves through them, and shows their totals.
    fConvertedKeys.setForwardOnly(true);
    fGroups.setSQL(kGroups);
    fUpdateGroup.setSQL(kUpdateGroup);
    fGroupProducts.setSQL(kGroupProducts);
}

ConversionSummary ConversionRun::execute() {
    // All or nothing rests on the one transaction: without it every statement would stand alone.
    if (!fTransaction.active())
        throw suite::Error(kNoTransaction);
    fSummary = {};
    fGroupCounter = kFirstCounter;
    fSeenDescriptions.clear();
    fTakenKeys.clear();

    try {
        fObserver.stepStarted(RunStep::RemovingRepeatedKeys);
        leaveOneRowPerKey();
        collectTakenKeys();
        convertGroups();
    } catch (...) {
        rethrowAsStopWhenRequested();
    }
    return fSummary;
}

template <typename Changes>
void ConversionRun::failAfter(Changes& queued) {
    const auto failure = std::current_exception();
    try {
        std::rethrow_exception(failure);
    } catch (const platform::Interrupted&) {
        throw; // a stop sends nothing more
    } catch (...) {
    }
    queued.flush();
    std::rethrow_exception(failure);
}

void ConversionRun::leaveOneRowPerKey() {
    auto& rows = fRepeatedKeys;
    rows.open();
    fObserver.repeatedKeyRowsFound(rows.recordCount());
    // The statement leaves out empty keys, so the first row always differs from this.
    std::u16string previousKey;
    try {
        for (; !rows.eof(); rows.next()) {
            platform::throwIfInterrupted();
            const GlyphRow row = glyphRow(rows);
            const bool keep = row.key != previousKey;
            const std::string rowId = rows.fieldByName(u"ROW_ID").asBytes();
            if (keep) {
                fRowChanges.keep(rowId);
                ++fSummary.duplicateKeysKept;
                previousKey = row.key;
            } else {
                fRowChanges.remove(rowId);
                ++fSummary.duplicateRowsDeleted;
            }
            fObserver.repeatedKeyRow(row, keep);
        }
    } catch (...) {
        failAfter(fRowChanges);
    }
    fRowChanges.flush();
    rows.close();
}

void ConversionRun::collectTakenKeys() {
    auto& keys = fConvertedKeys;
    for (keys.open(); !keys.eof(); keys.next())
        fTakenKeys.insert(keys.field(0).asText());
    keys.close();
}

void ConversionRun::convertGroups() {
    auto& groups = fGroups;
    groups.open();
    const int total = groups.recordCount();
    int row = 0;
    for (; !groups.eof(); groups.next()) {
        platform::throwIfInterrupted();
        const std::u16string description = groups.fieldByName(u"DESCRIPTION").asText();
        fObserver.groupProgress(++row, total, description);
        const auto group = static_cast<int32_t>(groups.fieldByName(u"PRODUCT_GROUP").asInteger());
        if (isConvertedKey(groups.fieldByName(u"GLYPH").asText())) {
            ++fSummary.groupsSkipped;
            fObserver.groupSkipped(group, description);
            continue;
        }
        const auto oldGroupNumber =
            static_cast<int32_t>(wholeNumberOrZero(groups.fieldByName(u"PRODUCT_GROUP_NO")));
        convertGroup(group, description, oldGroupNumber);
    }
    groups.close();
}

void ConversionRun::convertGroup(int32_t group, const std::u16string& description,
                                 int32_t oldGroupNumber) {
    const int32_t groupNumber = groupNumberFor(fGroupCounter);
    fUpdateGroup.paramAsInteger(0, groupNumber);
    fUpdateGroup.paramAsInteger(1, kButtonBackground);
    fUpdateGroup.paramAsInteger(2, kButtonForeground);
    fUpdateGroup.paramAsInteger(3, group);
    fUpdateGroup.execute();
    ++fSummary.groupsConverted;
    fObserver.groupConverted(group, description, oldGroupNumber, groupNumber);

    rekeyProducts(group);
    fGroupCounter = nextCounter(fGroupCounter);
}

void ConversionRun::rekeyProducts(int32_t group) {
    auto& products = fGroupProducts;
    products.paramAsInteger(0, group);
    products.open();
    const int total = products.recordCount();
    int32_t positionCounter = kFirstCounter;
    int row = 0;
    try {
        for (; !products.eof(); products.next()) {
            platform::throwIfInterrupted();
            GlyphRow glyph = glyphRow(products);
            glyph.posDescription = products.fieldByName(u"POS_DESC").asText();
            fObserver.productProgress(++row, total, glyph.posDescription);

            // The description is tested before the key: a repeated description skips even a
            // converted row, and a converted row records no description.
            std::string descriptionKey = fCollator.sortKey(withControlsTold(glyph.posDescription));
            if (fSeenDescriptions.contains(descriptionKey)) {
                ++fSummary.productsRepeatedDescription;
                fObserver.productSkipped(glyph, SkipReason::RepeatedDescription);
                continue;
            }
            if (isConvertedKey(glyph.key)) {
                ++fSummary.productsAlreadyConverted;
                fObserver.productSkipped(glyph, SkipReason::AlreadyConverted);
                continue;
            }
            fSeenDescriptions.insert(std::move(descriptionKey));
            requireWholeNumberKey(products.fieldByName(u"BUTTON"));
            rekeyProduct(glyph, positionCounter);
        }
    } catch (...) {
        failAfter(fRekeys);
    }
    // Sent before the next group is read: a key changes in whatever group holds it.
    fRekeys.flush();
    products.close();
}

void ConversionRun::rekeyProduct(const GlyphRow& row, int32_t& positionCounter) {
    std::u16string newKey = freeKey(positionCounter);
    fRekeys.add(row.key, newKey);
    fObserver.productRekeyed(row, newKey);
    fTakenKeys.insert(std::move(newKey));
    ++fSummary.productsRekeyed;
    positionCounter = nextCounter(positionCounter);
}

std::u16string ConversionRun::freeKey(int32_t& positionCounter) const {
    std::u16string key = itemKeyFor(fGroupCounter, positionCounter);
    while (fTakenKeys.contains(key)) {
        positionCounter = nextCounter(positionCounter);
        key = itemKeyFor(fGroupCounter, positionCounter);
    }
    return key;
}

namespace {

// The report after the commit reads in a transaction of its own, which it only reads in.
bool reportCommitted(data::Connection& connection, const DuplicateRowSink& report,
                     const ConversionSummary& summary) {
    try {
        data::Transaction reading(connection);
        return readDuplicateRows(reading, report);
    } catch (const suite::EAbort&) {
        throw;
    } catch (const platform::Interrupted& stop) {
        throw ReportInterrupted(stop.signal(), summary);
    } catch (const std::exception& failure) {
        // Any failure with a message, the library's (out of memory) as well as ours.
        throw ReportFailure(failure.what(), summary);
    }
}

} // namespace

ConversionOutcome convertAndReport(data::Transaction& transaction, ConversionObserver& observer,
                                   RunMode mode, const DuplicateRowSink& report,
                                   const BeforeCommit& beforeCommit) {
    ConversionOutcome outcome;
    // Taken right before the commit: from there on a stop cancels nothing, so that the commit and
    // the report of what it committed finish; the caller honours the stop afterwards.
    std::optional<data::Connection::CancelHold> finishing;
    try {
        ConversionRun run(transaction, observer);
        outcome.summary = run.execute();
        if (mode == RunMode::Preview) {
            // The descriptions as they will collide after the conversion.
            observer.stepStarted(RunStep::ListingRepeatedDescriptions);
            outcome.anyDuplicates = readDuplicateRows(transaction, report);
            transaction.rollback();
            return outcome;
        }
        if (beforeCommit)
            beforeCommit(transaction);
        finishing.emplace(transaction.connection());
        platform::throwIfInterrupted();
        observer.stepStarted(RunStep::Saving);
        transaction.commit();
    } catch (...) {
        if (transaction.active()) {
            try {
                transaction.rollback();
            } catch (...) {
                // The failure that ended the run is the one to pass on; the server discards a
                // transaction it could not roll back when the connection ends.
            }
        }
        rethrowAsStopWhenRequested();
    }
    observer.stepStarted(RunStep::ListingRepeatedDescriptions);
    outcome.anyDuplicates = reportCommitted(transaction.connection(), report, outcome.summary);
    return outcome;
}

} // namespace engine
