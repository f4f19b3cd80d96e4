/*
 * Reduces a database to a short text that tests compare by string equality, and supplies
 * repeatable delays. The text comes from the queries above, run in fixed order in one transaction
 * and joined. The delays are independent of it and depend only on the seed and the calls made so
 * far.
 */
#ifndef _WIN32

#include "FaultSupport.h"

#include "data/Connection.h"
#include "data/ConnectionSettings.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "platform/TextConv.h"
#include "support/FileText.h"

namespace faults {

namespace {

// Row count and a sum of row hashes: equal fingerprints mean equal tables in practice, in any
// row order.
const char16_t* const kFingerprintSql[] = {
    u"select count(*), sum(mod(hash(coalesce(BUTTON, '~') || '|' || coalesce(TILL_ID, -9) || "
    u"'|' || coalesce(PRODUCT_GROUP, -9) || '|' || coalesce(SID, -9) || '|' || "
    u"coalesce(BCOL, -9) || '|' || coalesce(FCOL, -9) || '|' || GLYPH_ID), 1000000007)) "
    u"from TBL_PRODUCT_GLYPHS",
    u"select count(*), sum(mod(hash(PRODUCT_GROUP || '|' || coalesce(GLYPH, '~') || '|' || "
    u"coalesce(PRODUCT_GROUP_NO, -9) || '|' || coalesce(BCOL, -9) || '|' || "
    u"coalesce(FCOL, -9)), 1000000007)) from TBL_PRODUCT_GROUPS",
    u"select count(*), sum(mod(hash(SID || '|' || coalesce(POS_DESC, '~') || '|' || "
    u"coalesce(IS_ACTIVE, '~')), 1000000007)) from TBL_PRODUCTS"};

} // namespace

std::string fingerprint(const std::u16string& location) {
    data::Connection conx;
    conx.setParam(u"Database", location);
    conx.setParam(u"User_Name", data::connectionUserName());
    conx.setParam(u"Password", data::connectionPassword());
    std::string text;
    data::Transaction transaction(conx);
    for (const char16_t* sql : kFingerprintSql) {
        data::Query q(transaction);
        q.setSQL(sql);
        q.open();
        // An empty table gives "0/-;" because a sum over no rows is null. A row whose uncoalesced
        // column is null, such as GLYPH_ID, is counted but adds nothing to the sum.
        text += platform::toUtf8(q.field(0).asText()) + "/" +
                (q.field(1).isNull() ? std::string("-") : platform::toUtf8(q.field(1).asText())) +
                ";";
        q.close();
    }
    // The queries only read, so there is nothing to commit.
    transaction.rollback();
    conx.close();
    return text;
}

// Seeds 0 and 1 give the same sequence.
Delays::Delays(unsigned seed) : fState(seed ? seed : 1) {}

std::chrono::milliseconds Delays::next(int maximumMs) {
    // A small linear congruential generator: the same tries in every run, on every machine.
    fState = fState * 1103515245u + 12345u;
    // The shift drops the low bits, which repeat quickly in such a generator. Seed 1 with maximum
    // 9: state 1103527590, shifted 4310654, modulo 10 gives 4 ms. A maximum of 0 or less gives 0
    // but still advances the state.
    return std::chrono::milliseconds(maximumMs > 0 ? (fState >> 8) % (maximumMs + 1) : 0);
}

} // namespace faults

#endif
