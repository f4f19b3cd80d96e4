#include "engine/ChangeBlocks.h"

#include "engine/ConversionRun.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"
#include "suite/uUtils.h"

namespace engine {

namespace {

using uUtils::its;

// Many pass-1 changes to a statement: N, then for each slot the row identity and 1 to keep the
// row (till 0) or 0 to delete it; the first N slots run, in order.
constexpr int kRowChangesPerBlock = 64;
constexpr const char16_t* kRowChangeParams =
    u"r{i} char(8) character set octets = ?, k{i} smallint = ?";
constexpr const char16_t* kRowChange =
    u"if (n >= {i}) then if (k{i} = 1) then "
    u"update TBL_PRODUCT_GLYPHS set TILL_ID = 0 where RDB$DB_KEY = :r{i}; "
    u"else delete from TBL_PRODUCT_GLYPHS where RDB$DB_KEY = :r{i};\n";
// Many pass-3 changes to a statement: N, the two colours, then for each slot the new key and
// the old one. The old key is matched as the exact text the row holds: a key written with
// leading zeros or a sign must still find its own row, and no row with a different key text.
// The first slot whose update changes no row is returned as FAILED and ends the block there.
constexpr int kRekeysPerBlock = 64;
constexpr const char16_t* kRekeyParams = u"g{i} type of column TBL_PRODUCT_GLYPHS.BUTTON = ?, "
                                         u"b{i} type of column TBL_PRODUCT_GLYPHS.BUTTON = ?";
constexpr const char16_t* kRekey =
    u"if (n >= {i}) then begin "
    u"update TBL_PRODUCT_GLYPHS set BUTTON = :g{i}, BCOL = :c1, FCOL = :c2, TILL_ID = 0 "
    u"where BUTTON = :b{i}; "
    u"if (row_count = 0) then begin failed = {i}; suspend; exit; end end\n";

// An EXECUTE BLOCK of `slots` copies of a change, "{i}" standing for the slot number from 1.
std::u16string changeBlock(const std::u16string& leadingParams, const char16_t* slotParams,
                           const std::u16string& returns, const char16_t* change,
                           const std::u16string& ending, int slots) {
    auto numbered = [](std::u16string text, int i) {
        const std::u16string number = its(i);
        for (std::size_t at; (at = text.find(u"{i}")) != std::u16string::npos;)
            text.replace(at, 3, number);
        return text;
    };
    std::u16string params = leadingParams;
    std::u16string body;
    for (int i = 1; i <= slots; ++i) {
        params += u", " + numbered(slotParams, i);
        body += numbered(change, i);
    }
    return u"execute block (" + params + u")" + returns + u"\nas\nbegin\n" + body + ending + u"end";
}

const std::u16string kRowChangesBlock =
    changeBlock(u"n integer = ?", kRowChangeParams, u"", kRowChange, u"", kRowChangesPerBlock);
const std::u16string kRekeysBlock =
    changeBlock(u"n integer = ?, c1 integer = ?, c2 integer = ?", kRekeyParams,
                u" returns (failed integer)", kRekey, u"failed = 0; suspend;\n", kRekeysPerBlock);

} // namespace

namespace detail {

RowChanges::RowChanges(data::Connection& connection) : fBlock(connection) {
    fBlock.setSQL(kRowChangesBlock, data::ParamStyle::Positional);
    fPending.reserve(kRowChangesPerBlock);
}

void RowChanges::add(const std::string& rowId, bool keep) {
    fPending.emplace_back(rowId, keep);
    if (fPending.size() == kRowChangesPerBlock)
        flush();
}

void RowChanges::flush() {
    if (fPending.empty())
        return;
    fBlock.paramAsInteger(0, static_cast<int64_t>(fPending.size()));
    for (int slot = 0; slot < kRowChangesPerBlock; ++slot) {
        const int at = 1 + 2 * slot;
        if (slot < static_cast<int>(fPending.size())) {
            fBlock.paramAsBytes(at, fPending[slot].first);
            fBlock.paramAsInteger(at + 1, fPending[slot].second ? 1 : 0);
        } else {
            fBlock.paramAsNull(at);
            fBlock.paramAsNull(at + 1);
        }
    }
    fPending.clear();
    fBlock.execute();
}

Rekeys::Rekeys(data::Connection& connection) : fBlock(connection) {
    fBlock.setSQL(kRekeysBlock, data::ParamStyle::Positional);
    fPending.reserve(kRekeysPerBlock);
}

void Rekeys::add(const std::u16string& oldKey, const std::u16string& newKey) {
    fPending.emplace_back(oldKey, newKey);
    if (fPending.size() == kRekeysPerBlock)
        flush();
}

void Rekeys::flush() {
    if (fPending.empty())
        return;
    fBlock.paramAsInteger(0, static_cast<int64_t>(fPending.size()));
    fBlock.paramAsInteger(1, kButtonBackground);
    fBlock.paramAsInteger(2, kButtonForeground);
    for (int slot = 0; slot < kRekeysPerBlock; ++slot) {
        const int at = 3 + 2 * slot;
        if (slot < static_cast<int>(fPending.size())) {
            fBlock.paramAsText(at, fPending[slot].second);
            fBlock.paramAsText(at + 1, fPending[slot].first);
        } else {
            fBlock.paramAsNull(at);
            fBlock.paramAsNull(at + 1);
        }
    }
    const auto pending = std::exchange(fPending, {});
    fPending.reserve(kRekeysPerBlock);
    fBlock.open();
    const int failed = fBlock.field(0).asInteger();
    fBlock.close();
    if (failed > 0)
        throw suite::Error("The item key \"" + platform::toUtf8(pending[failed - 1].first) +
                           "\" could not be changed: no button holds it any more.");
}

} // namespace detail

} // namespace engine
