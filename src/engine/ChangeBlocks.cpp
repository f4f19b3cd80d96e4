/*
 * Sends many small changes to TBL_PRODUCT_GLYPHS as few EXECUTE BLOCK statements. A BlockLayout
 * builds the statement text once, with a fixed number of numbered slots, and computes where each
 * parameter sits; a BlockStatement binds values by those positions. RowChanges and Rekeys collect
 * changes in add(), send a block when 64 are waiting, and need flush() for the remainder. The
 * count bound as n tells the block how many slots to run, so one text serves full and partly
 * filled blocks.
 */
#include "engine/ChangeBlocks.h"

#include "engine/ConversionRun.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"
#include "suite/uUtils.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {

using detail::BlockLayout;
using detail::LeadingParam;
using detail::SlotParam;

// Many pass-1 changes to a statement: N, then for each slot the row identity and 1 to keep the
// row (till 0) or 0 to delete it; the first N slots run, in order.
constexpr int kRowChangesPerBlock = 64;
constexpr LeadingParam<std::int64_t> kRowChangeCount{u"n", u"integer"};
constexpr SlotParam<std::string> kRowId{u"r{i}", u"char(8) character set octets"};
constexpr SlotParam<std::int64_t> kKeepRow{u"k{i}", u"smallint"};
// A slot beyond n fails the first test, so its NULL parameters are never used.
constexpr std::u16string_view kRowChange =
    u"if (n >= {i}) then if (k{i} = 1) then "
    u"update TBL_PRODUCT_GLYPHS set TILL_ID = 0 where RDB$DB_KEY = :r{i}; "
    u"else delete from TBL_PRODUCT_GLYPHS where RDB$DB_KEY = :r{i};\n";

// Many pass-3 changes to a statement: N, the two colours, then for each slot the new key and
// the old one. The old key is matched as the exact text the row holds: a key written with
// leading zeros or a sign must still find its own row, and no row with a different key text.
// The first slot whose update changes no row is returned as FAILED and ends the block there.
constexpr int kRekeysPerBlock = 64;
constexpr LeadingParam<std::int64_t> kRekeyCount{u"n", u"integer"};
constexpr LeadingParam<std::int64_t> kBackground{u"c1", u"integer"};
constexpr LeadingParam<std::int64_t> kForeground{u"c2", u"integer"};
constexpr SlotParam<std::u16string> kNewKey{u"g{i}", u"type of column TBL_PRODUCT_GLYPHS.BUTTON"};
constexpr SlotParam<std::u16string> kOldKey{u"b{i}", u"type of column TBL_PRODUCT_GLYPHS.BUTTON"};
// The slots run in order and see each other's results. To turn B into C and A into B, B's change
// has to come first; otherwise its update could also match the row just renamed to B.
constexpr std::u16string_view kRekey =
    u"if (n >= {i}) then begin "
    u"update TBL_PRODUCT_GLYPHS set BUTTON = :g{i}, BCOL = :c1, FCOL = :c2, TILL_ID = 0 "
    u"where BUTTON = :b{i}; "
    u"if (row_count = 0) then begin failed = {i}; suspend; exit; end end\n";

const BlockLayout kRowChangesLayout({BlockLayout::declared(kRowChangeCount)},
                                    {BlockLayout::declared(kRowId),
                                     BlockLayout::declared(kKeepRow)},
                                    kRowChangesPerBlock, u"", kRowChange, u"");
// The ending is reached only when no slot has left the block early, so the block returns one row
// either way: 0 for success or the number of the failing slot.
const BlockLayout
    kRekeysLayout({BlockLayout::declared(kRekeyCount), BlockLayout::declared(kBackground),
                   BlockLayout::declared(kForeground)},
                  {BlockLayout::declared(kNewKey), BlockLayout::declared(kOldKey)}, kRekeysPerBlock,
                  u" returns (failed integer)", kRekey, u"failed = 0; suspend;\n");

// text with "{i}" standing for the slot number.
std::u16string numbered(std::u16string_view text, int slot) {
    std::u16string result(text);
    const std::u16string number = uUtils::its(slot);
    for (std::size_t at; (at = result.find(u"{i}")) != std::u16string::npos;)
        result.replace(at, 3, number);
    return result;
}

// Looks for the name as declared, for slot parameters with the placeholder still in it ("r{i}",
// not "r1"). An unknown name is a programming error, hence logic_error.
int indexOf(const std::vector<BlockLayout::Declaration>& declarations, std::u16string_view name) {
    const auto it = std::find_if(declarations.begin(), declarations.end(),
                                 [name](const auto& declared) { return declared.name == name; });
    if (it == declarations.end())
        throw std::logic_error("The change block declares no parameter " +
                               platform::toUtf8(std::u16string(name)));
    return static_cast<int>(it - declarations.begin());
}

} // namespace

namespace detail {

BlockLayout::BlockLayout(std::vector<Declaration> leading, std::vector<Declaration> perSlot,
                         int slotCount, std::u16string_view returns, std::u16string_view change,
                         std::u16string_view ending)
    : fLeading(std::move(leading)), fPerSlot(std::move(perSlot)), fSlots(slotCount) {
    std::u16string params;
    // Each parameter is declared with a "?", and values are bound by the order of these marks. The
    // leading ones come first, then slot 1's, slot 2's and so on; position() relies on exactly
    // this order.
    auto declare = [&params](const Declaration& declared, std::u16string_view name) {
        if (!params.empty())
            params += u", ";
        params.append(name).append(u" ").append(declared.type).append(u" = ?");
    };
    for (const Declaration& declared : fLeading)
        declare(declared, declared.name);
    std::u16string body;
    // Slots are numbered from 1 in the SQL text but from 0 in position() and clear().
    for (int slot = 1; slot <= fSlots; ++slot) {
        for (const Declaration& declared : fPerSlot)
            declare(declared, numbered(declared.name, slot));
        body += numbered(change, slot);
    }
    fText = u"execute block (" + params + u")" + std::u16string(returns) + u"\nas\nbegin\n" + body +
            std::u16string(ending) + u"end";
}

int BlockLayout::position(std::u16string_view leadingName) const {
    return indexOf(fLeading, leadingName);
}

int BlockLayout::position(std::u16string_view slotName, int slot) const {
    if (slot < 0 || slot >= fSlots)
        throw std::logic_error("The change block has no slot " + std::to_string(slot));
    // Positions count from 0. In the re-key block, with three leading parameters and two per slot,
    // the old key of slot 2 is at 3 + 2 * 2 + 1 = 8.
    return static_cast<int>(fLeading.size() + slot * fPerSlot.size()) + indexOf(fPerSlot, slotName);
}

int BlockLayout::parameterCount() const {
    // For 64 slots this makes 1 + 64 * 2 = 129 parameters for row changes and 3 + 64 * 2 = 131 for
    // re-keys.
    return static_cast<int>(fLeading.size() + fSlots * fPerSlot.size());
}

BlockStatement::BlockStatement(data::Transaction& transaction, const BlockLayout& layout)
    : fLayout(layout), fQuery(transaction) {
    fQuery.setSQL(layout.text(), data::ParamStyle::Positional);
}

// The statement is used again for block after block, so an unused slot is set to NULL instead of
// keeping the values of an earlier, fuller block.
void BlockStatement::clear(int slot) {
    for (const BlockLayout::Declaration& declared : fLayout.perSlot())
        fQuery.paramAsNull(fLayout.position(declared.name, slot));
}

RowChanges::RowChanges(data::Transaction& transaction) : fBlock(transaction, kRowChangesLayout) {
    fPending.reserve(kRowChangesPerBlock);
}

// Nothing reaches the database until the 64th change arrives or flush() is called, so the caller
// has to flush after the last one.
void RowChanges::add(const std::string& rowId, bool keep) {
    fPending.emplace_back(rowId, keep);
    if (fPending.size() == kRowChangesPerBlock)
        flush();
}

void RowChanges::flush() {
    if (fPending.empty())
        return;
    fBlock.set(kRowChangeCount, static_cast<std::int64_t>(fPending.size()));
    // All 64 slots are bound each time, since the text declares them all. With 10 changes waiting,
    // slots 0 to 9 get values and 10 to 63 NULL.
    for (int slot = 0; slot < kRowChangesPerBlock; ++slot) {
        if (slot < static_cast<int>(fPending.size())) {
            fBlock.set(kRowId, slot, fPending[slot].first);
            fBlock.set(kKeepRow, slot, fPending[slot].second ? 1 : 0);
        } else {
            fBlock.clear(slot);
        }
    }
    // The values are bound by now. Emptying the list before the statement runs means a failing
    // block is not sent again by the next flush().
    fPending.clear();
    fBlock.execute();
}

Rekeys::Rekeys(data::Transaction& transaction) : fBlock(transaction, kRekeysLayout) {
    fPending.reserve(kRekeysPerBlock);
}

// Changes take effect in the order they are added. A missing old key is reported when its block is
// sent, which can be many calls later.
void Rekeys::add(const std::u16string& oldKey, const std::u16string& newKey) {
    fPending.emplace_back(oldKey, newKey);
    if (fPending.size() == kRekeysPerBlock)
        flush();
}

void Rekeys::flush() {
    if (fPending.empty())
        return;
    fBlock.set(kRekeyCount, static_cast<std::int64_t>(fPending.size()));
    fBlock.set(kBackground, kButtonBackground);
    fBlock.set(kForeground, kButtonForeground);
    for (int slot = 0; slot < kRekeysPerBlock; ++slot) {
        if (slot < static_cast<int>(fPending.size())) {
            fBlock.set(kNewKey, slot, fPending[slot].second);
            fBlock.set(kOldKey, slot, fPending[slot].first);
        } else {
            fBlock.clear(slot);
        }
    }
    // The changes move to a local list: the member is empty even if the block fails, while the old
    // keys stay at hand for the error message. The moved-from list has given up its storage, so
    // room is reserved anew.
    const auto pending = std::exchange(fPending, {});
    fPending.reserve(kRekeysPerBlock);
    data::Query& block = fBlock.query();
    // The block returns a row, so it is opened as a query and not just executed; reading that row
    // is what brings the outcome back.
    block.open();
    const int failed = block.field(0).asInteger();
    block.close();
    // The number counts from 1: a result of 3 names pending[2]. By then slots 1 and 2 have made
    // their updates in the transaction and the later slots have not run, so the caller must decide
    // what becomes of the transaction.
    if (failed > 0)
        throw suite::Error("The item key \"" + platform::toUtf8(pending[failed - 1].first) +
                           "\" could not be changed: no button holds it any more.");
}

} // namespace detail

} // namespace engine
