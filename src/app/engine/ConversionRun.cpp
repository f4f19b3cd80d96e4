/*
 * Gives the till buttons of a product database new keys in three passes. The first reduces each
 * repeated key to one row, so that a later update by old key meets a single button. The second
 * walks the product groups in order and numbers them, and inside each group the third gives the
 * products their keys, built from a group counter and a position counter. All passes share the
 * data module's three queries, and each change is told to the observer right after its statement
 * has run. An exception leaves the work half done inside the caller's transaction.
 */
#include "app/engine/ConversionRun.h"

#include "data/dm_main.h"
#include "platform/LocaleCollation.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"
#include "suite/uUtils.h"

#include <string>
#include <unordered_set>

namespace app {

using uUtils::its;

// The last two digits are the column: 101 to 104 step by one, and 105 gives 1 * 100 + 101 = 201,
// the first column of the next row.
int32_t nextCounter(int32_t n) {
    return n % 100 > 4 ? (n / 100) * 100 + 101 : n + 1;
}

// Counter 101 makes the text P01000101 and returns 101. A four-digit counter keeps only its last
// three digits, so 1001 returns 1.
int32_t groupNumberFor(int32_t groupCounter) {
    const std::u16string groupKey = u"P01000" + its(groupCounter);
    return static_cast<int32_t>(uUtils::sti(groupKey.substr(groupKey.size() - 3), 0));
}

// Group counter 101 with position counter 203 gives P01101203.
std::u16string itemKeyFor(int32_t groupCounter, int32_t positionCounter) {
    return u"P01" + its(groupCounter) + its(positionCounter);
}

bool isConvertedKey(const std::u16string& key) {
    return key.starts_with(u"P01");
}

namespace {

// Rows of a repeated key are addressed by their row identity, so that two rows that also share
// the lowest till number can still be told apart.
constexpr const char16_t* kRepeatedKeys =
    u"select g.RDB$DB_KEY as ROW_ID, g.BUTTON, g.TILL_ID from TBL_PRODUCT_GLYPHS g "
    u"where g.BUTTON <> '' and g.BUTTON in (select BUTTON from TBL_PRODUCT_GLYPHS "
    u"group by BUTTON having count(*) > 1) order by g.BUTTON, g.TILL_ID";
constexpr const char16_t* kKeepRow =
    u"update TBL_PRODUCT_GLYPHS set TILL_ID = 0 where RDB$DB_KEY = :ROW_ID";
constexpr const char16_t* kDeleteRow = u"delete from TBL_PRODUCT_GLYPHS where RDB$DB_KEY = :ROW_ID";

constexpr const char16_t* kGroups =
    u"select * from TBL_PRODUCT_GROUPS where PRODUCT_GROUP in (select distinct PRODUCT_GROUP "
    u"from TBL_PRODUCT_GLYPHS where PRODUCT_GROUP > 0) order by PRODUCT_GROUP";
constexpr const char16_t* kUpdateGroup =
    u"update TBL_PRODUCT_GROUPS set PRODUCT_GROUP_NO = :PGN, BCOL = :COL1, FCOL = :COL2 "
    u"where PRODUCT_GROUP = :GRP";
// The order decides which product gets which position, and which of several equal descriptions
// comes first. The barcode table is joined only for sorting: products without a barcode are kept
// and lead the list, and SKU settles ties.
constexpr const char16_t* kGroupProducts =
    u"select p.POS_DESC, g.* from TBL_PRODUCT_GLYPHS g join TBL_PRODUCTS p on p.SID = g.SID "
    u"and IS_ACTIVE = 'Y' left join TBL_BARCODES b on b.BAR_ID = p.STANDARD_BAR "
    u"where g.PRODUCT_GROUP = :GRP order by cast(b.BARCODE as Numeric(18,2)) nulls first, p.SKU";
// The old key is matched as the exact text the row holds: a key written with leading zeros or a
// sign must still find its own row, and no row with a different key text.
constexpr const char16_t* kRekey =
    u"update TBL_PRODUCT_GLYPHS set BUTTON = :GL1, BCOL = :COL1, FCOL = :COL2, TILL_ID = :TID "
    u"where BUTTON = :BTN";
// Keys already given by an earlier run; a new key never repeats one of them.
constexpr const char16_t* kTakenKeys =
    u"select distinct BUTTON from TBL_PRODUCT_GLYPHS where BUTTON starting with 'P01'";

} // namespace

ConversionRun::ConversionRun(dm_main::Tdm& dm, ConversionObserver& observer)
    : fDm(dm), fObserver(observer) {}

ConversionSummary ConversionRun::execute() {
    ConversionSummary summary;
    // q1 stays open as the outer cursor while q2 and q3 are reused inside its loop. In the group
    // pass q2 first updates the group and then becomes the product cursor, so the key updates need
    // q3.
    auto& q1 = fDm.q1;
    auto& q2 = fDm.q2;
    auto& q3 = fDm.q3;

    // Pass 1: one row per key.
    q1.close();
    q1.setSQL(kRepeatedKeys);
    q1.open();
    std::u16string previousKey; // the statement leaves out empty keys, so the first row differs
    while (!q1.eof()) {
        const std::u16string key = q1.fieldByName(u"BUTTON").asText();
        const std::string rowId = q1.fieldByName(u"ROW_ID").asBytes();
        const auto till = static_cast<int32_t>(q1.fieldByName(u"TILL_ID").asInteger());
        // Rows arrive sorted by key and then till, so the first row of each key has its lowest
        // till and is the one kept. A key on tills 2, 5 and 7 keeps the row of till 2, now with
        // till 0, and loses the other two.
        const bool keep = key != previousKey;
        q2.close();
        q2.setSQL(keep ? kKeepRow : kDeleteRow);
        q2.paramAsBytes(0, rowId);
        q2.execute();
        q2.close();
        fObserver.repeatedKeyRow(key, till, keep);
        if (keep) {
            ++summary.duplicateKeysKept;
            previousKey = key;
        } else {
            ++summary.duplicateRowsDeleted;
        }
        q1.next();
    }
    q1.close();

    std::unordered_set<std::u16string> takenKeys;
    q3.close();
    q3.setSQL(kTakenKeys);
    q3.open();
    while (!q3.eof()) {
        takenKeys.insert(q3.field(0).asText());
        q3.next();
    }
    q3.close();

    // Descriptions are compared by their ignore-case sort keys: equal keys mean equal texts.
    platform::IgnoreCaseCollator collator;
    // Declared outside the group loop on purpose: a description used in one group also blocks the
    // same text in all later groups.
    std::unordered_set<std::string> seenDescriptions;

    // Pass 2: groups.
    q1.close();
    q1.setSQL(kGroups);
    q1.open();
    // The total already appears in the first caption, so the cursor visits the last row and
    // returns before the count is read.
    q1.last();
    q1.first();
    const int groupTotal = q1.recordCount();
    int32_t groupCounter = kFirstCounter;
    int groupRow = 0;
    while (!q1.eof()) {
        ++groupRow;
        fObserver.groupProgress(u"Converting Group " + its(groupRow) + u"/" + its(groupTotal) +
                                u" (" + q1.fieldByName(u"DESCRIPTION").asText() + u")");
        // A skipped group uses up no counter value and its products are not visited; the next
        // group converted takes the number this one would have had.
        if (isConvertedKey(q1.fieldByName(u"GLYPH").asText())) {
            ++summary.groupsSkipped;
            q1.next();
            continue;
        }
        const int32_t group = static_cast<int32_t>(q1.fieldByName(u"PRODUCT_GROUP").asInteger());
        q2.close();
        q2.setSQL(kUpdateGroup);
        // Parameters are bound by position, so these indexes must follow the order of the names in
        // the statement: PGN, COL1, COL2, GRP.
        q2.paramAsInteger(0, groupNumberFor(groupCounter));
        q2.paramAsInteger(1, kButtonBackground);
        q2.paramAsInteger(2, kButtonForeground);
        q2.paramAsInteger(3, group);
        q2.execute();
        q2.close();
        ++summary.groupsConverted;
        fObserver.groupConverted(group, q1.fieldByName(u"DESCRIPTION").asText(),
                                 groupNumberFor(groupCounter));

        // Pass 3: the group's active products.
        q2.setSQL(kGroupProducts);
        q2.paramAsInteger(0, group);
        q2.open();
        q2.last();
        q2.first();
        const int positionTotal = q2.recordCount();
        // Positions start again at 101 in each group; the group counter inside the key keeps the
        // groups apart.
        int32_t positionCounter = kFirstCounter;
        int positionRow = 0;
        while (!q2.eof()) {
            ++positionRow;
            const std::u16string description = q2.fieldByName(u"POS_DESC").asText();
            fObserver.productProgress(u"Converting Product " + its(positionRow) + u"/" +
                                      its(positionTotal) + u" (" + description + u")");
            std::string descriptionKey = collator.sortKey(description);
            // This test comes before the one for converted keys, so a row that meets both
            // conditions is counted as a repeated description.
            if (seenDescriptions.contains(descriptionKey)) {
                ++summary.productsRepeatedDescription;
                q2.next();
                continue;
            }
            const std::u16string oldKey = q2.fieldByName(u"BUTTON").asText();
            if (isConvertedKey(oldKey)) {
                ++summary.productsAlreadyConverted;
                q2.next();
                continue;
            }
            // Only rows that get past both tests record their description; a row skipped for its
            // converted key does not.
            seenDescriptions.insert(std::move(descriptionKey));
            // The old key must be a whole number; reading it as one fails the run otherwise.
            static_cast<void>(q2.fieldByName(u"BUTTON").asInteger());

            std::u16string newKey = itemKeyFor(groupCounter, positionCounter);
            // Group counters start at 101 in every run, so keys from an earlier run can be met
            // again. With P01101101 and P01101102 taken, the position moves on to 103 and the new
            // key is P01101103.
            while (takenKeys.contains(newKey)) {
                positionCounter = nextCounter(positionCounter);
                newKey = itemKeyFor(groupCounter, positionCounter);
            }
            q3.close();
            q3.setSQL(kRekey);
            q3.paramAsText(0, newKey);
            q3.paramAsInteger(1, kButtonBackground);
            q3.paramAsInteger(2, kButtonForeground);
            q3.paramAsInteger(3, 0);
            q3.paramAsText(4, oldKey);
            q3.execute();
            // The count belongs to the statement just executed, so it is read before the query is
            // closed. Zero means that no row holds the old key now, and the run stops instead of
            // reporting a change that did not happen.
            const auto changed = q3.rowsAffected();
            q3.close();
            if (changed == 0)
                throw suite::Error("The item key \"" + platform::toUtf8(oldKey) +
                                   "\" could not be changed: no button holds it any more.");
            fObserver.productRekeyed(group, description, oldKey, newKey);
            takenKeys.insert(std::move(newKey));
            ++summary.productsRekeyed;
            // The position advances only after a key has been given, so skipped products leave no
            // gaps in the layout.
            positionCounter = nextCounter(positionCounter);
            q2.next();
        }
        q2.close();
        groupCounter = nextCounter(groupCounter);
        q1.next();
    }
    q1.close();
    return summary;
}

} // namespace app
