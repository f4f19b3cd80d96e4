/*
 * Makes a shop database and fills it with invented rows, either a fixed small set built round the
 * conversion's special cases or a set of a chosen size drawn from a seed. The caller passes one
 * connection through the steps in order: createShopDatabase, one of the two fills, addExtras if
 * wanted, and finishShopDatabase last. Both fills run inside a single transaction and write
 * through a Writer, whose counts they return after the commit. addExtras works on rows that are
 * already there, so it has to follow the fill.
 */
#include "ShopGen.h"

#include "PosSchema.h"
#include "data/Connection.h"
#include "data/ConnectionSettings.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "loading/Loading.h"
#include "platform/TextConv.h"

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

namespace shopgen {
namespace {

using Text = std::optional<std::u16string>;
using Int = std::optional<std::int64_t>;

// Colours are stored as plain numbers. kNavy is 0x800000, that is 128 in the highest of the three
// bytes, which is navy only when that byte is the blue one; red is then the lowest, so 255 is pure
// red.
constexpr std::int64_t kWhite = 16777215;
constexpr std::int64_t kNavy = 8388608;

// The text must be UTF-8; it lets the tables below use ordinary string literals and
// std::to_string.
std::u16string u(const std::string& text) {
    return platform::fromUtf8(text);
}

// Inserts rows through one prepared statement per table, in the transaction it is given.
class Writer {
public:
    // The five queries are bound to the one transaction, so a rollback takes back the rows of
    // every table together. The transaction must outlive the Writer.
    explicit Writer(data::Transaction& transaction)
        : fDepartments(transaction), fBarcodes(transaction), fProducts(transaction),
          fGroups(transaction), fGlyphs(transaction) {
        // The methods below set parameters by position, counted from 0 in the order the names
        // stand in the statement. Moving a name here means changing the index in the matching
        // method too.
        fDepartments.setSQL(u"insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (:ID, :D)");
        fBarcodes.setSQL(u"insert into TBL_BARCODES (BAR_ID, BARCODE) values (:ID, :CODE)");
        fProducts.setSQL(u"insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC, IS_ACTIVE,"
                         u" RESALE_ITEM, STANDARD_BAR, DEPT_ID)"
                         u" values (:SID, :SKU, :D, :PD, :ACT, :RES, :BAR, :DEPT)");
        fGroups.setSQL(u"insert into TBL_PRODUCT_GROUPS (PRODUCT_GROUP, DESCRIPTION, GLYPH,"
                       u" PRODUCT_GROUP_NO, BCOL, FCOL) values (:GRP, :D, :GLYPH, :NO, :B, :F)");
        // GLYPH_ID is not among the columns given here, so its value is left to the table. The
        // scripts of addExtras calculate with it.
        fGlyphs.setSQL(u"insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID,"
                       u" BCOL, FCOL) values (:BTN, :TID, :GRP, :SID, :B, :F)");
    }

    void department(std::int64_t id, const std::u16string& description) {
        set(fDepartments, 0, Int(id));
        set(fDepartments, 1, Text(description));
        run(fDepartments, counts.departments);
    }
    void barcode(std::int64_t id, const std::u16string& code) {
        set(fBarcodes, 0, Int(id));
        set(fBarcodes, 1, Text(code));
        run(fBarcodes, counts.barcodes);
    }
    // An empty sku, posDesc, bar or dept is stored as null. The two flags become the texts Y and
    // N. Nothing here checks that bar or dept names an existing row, and the sample relies on that
    // for its missing barcode and department.
    void product(std::int64_t sid, Int sku, const std::u16string& description, const Text& posDesc,
                 bool active, bool resale, Int bar, Int dept) {
        set(fProducts, 0, Int(sid));
        set(fProducts, 1, sku);
        set(fProducts, 2, Text(description));
        set(fProducts, 3, posDesc);
        set(fProducts, 4, Text(active ? u"Y" : u"N"));
        set(fProducts, 5, Text(resale ? u"Y" : u"N"));
        set(fProducts, 6, bar);
        set(fProducts, 7, dept);
        run(fProducts, counts.products);
    }
    void group(std::int64_t id, const std::u16string& description, const Text& glyph, Int number,
               Int bcol, Int fcol) {
        set(fGroups, 0, Int(id));
        set(fGroups, 1, Text(description));
        set(fGroups, 2, glyph);
        set(fGroups, 3, number);
        set(fGroups, 4, bcol);
        set(fGroups, 5, fcol);
        run(fGroups, counts.groups);
    }
    // Every column may be null here, unlike the other tables, whose ids are required. That is how
    // the sample makes a button without a group.
    void glyph(const Text& button, Int till, Int group, Int sid, Int bcol, Int fcol) {
        set(fGlyphs, 0, button);
        set(fGlyphs, 1, till);
        set(fGlyphs, 2, group);
        set(fGlyphs, 3, sid);
        set(fGlyphs, 4, bcol);
        set(fGlyphs, 5, fcol);
        run(fGlyphs, counts.glyphs);
    }

    // Rows written so far, per table. They include rows not yet committed, so they are worth
    // reading only after the commit, as inTransaction does.
    Counts counts;

private:
    // An empty optional has to be set to null explicitly: the query is used again for the next
    // row, and a parameter left alone could still hold the previous row's value.
    static void set(data::Query& q, int i, const Int& v) {
        if (v)
            q.paramAsInteger(i, *v);
        else
            q.paramAsNull(i);
    }
    // Null and empty text are different here: Text() gives null, while a Text holding u"" is
    // passed on as a text.
    static void set(data::Query& q, int i, const Text& v) {
        if (v)
            q.paramAsText(i, *v);
        else
            q.paramAsNull(i);
    }
    // The count goes up after execute() has returned, so a statement that throws is not counted.
    static void run(data::Query& q, int& count) {
        q.execute();
        ++count;
    }

    data::Query fDepartments, fBarcodes, fProducts, fGroups, fGlyphs;
};

// Runs fill inside one transaction, rolled back if it fails.
template <typename Fill>
Counts inTransaction(data::Connection& conx, Fill fill) {
    // The transaction is declared before the writer, so the writer's queries are destroyed first,
    // while their transaction still exists.
    data::Transaction transaction(conx);
    Writer writer(transaction);
    fill(writer);
    // An exception from fill skips this line, and the transaction then ends without a commit. The
    // counts are therefore returned only for rows that were committed.
    transaction.commit();
    return writer.counts;
}

// Columns that a suite's tables carry beside those the conversion reads, of the types a real
// schema uses, with a value in every row.
constexpr const char* kWideColumns = R"(
alter table TBL_PRODUCTS add PRICE numeric(18,4), add COST double precision,
    add VAT_RATE decimal(9,2), add STOCK_QTY bigint, add REORDER_LEVEL smallint,
    add CREATED_AT timestamp, add LAST_SOLD date, add OPENS_AT time, add WEIGHT float,
    add SUPPLIER_CODE char(20), add NOTES varchar(200), add LONG_DESC blob sub_type text;
alter table TBL_PRODUCT_GLYPHS add CAPTION varchar(40), add FONT_NAME varchar(32),
    add FONT_SIZE smallint, add POS_X integer, add POS_Y integer, add SHADE double precision,
    add UPDATED_AT timestamp, add HINT varchar(120);
alter table TBL_PRODUCT_GROUPS add NOTES varchar(200), add SORT_ORDER smallint,
    add TAX_RATE numeric(9,3), add CREATED_AT timestamp, add VALID_FROM date;
alter table TBL_DEPARTMENTS add CODE char(8), add MARGIN numeric(9,2), add CREATED_AT timestamp;
alter table TBL_BARCODES add UNITS smallint, add ADDED_ON date, add SOURCE varchar(40);
update TBL_PRODUCTS set PRICE = SID * 0.37, COST = SID * 0.21, VAT_RATE = 20,
    STOCK_QTY = SID * 3, REORDER_LEVEL = mod(SID, 50),
    CREATED_AT = dateadd(SID second to timestamp '2020-01-01 00:00:00'),
    LAST_SOLD = dateadd(mod(SID, 900) day to date '2024-01-01'), OPENS_AT = time '07:30:00',
    WEIGHT = mod(SID, 1000) / 7.0, SUPPLIER_CODE = 'SUP' || mod(SID, 97),
    NOTES = 'Delivered weekly, shelf ' || mod(SID, 40) || ', ' || DESCRIPTION,
    LONG_DESC = 'Shelf label and web text of ' || DESCRIPTION || ', sold by the unit.';
update TBL_PRODUCT_GLYPHS set CAPTION = 'Button ' || BUTTON, FONT_NAME = 'Tahoma',
    FONT_SIZE = 10, POS_X = mod(GLYPH_ID, 5) * 120, POS_Y = mod(GLYPH_ID, 40) * 60,
    SHADE = 0.5, UPDATED_AT = timestamp '2024-06-01 12:00:00',
    HINT = 'Press for product ' || SID;
update TBL_PRODUCT_GROUPS set NOTES = 'Shown on every till: ' || DESCRIPTION,
    SORT_ORDER = mod(PRODUCT_GROUP, 100), TAX_RATE = 20.000,
    CREATED_AT = timestamp '2019-03-01 08:00:00', VALID_FROM = date '2019-03-01';
update TBL_DEPARTMENTS set CODE = 'D' || DEPT_ID, MARGIN = 25.5,
    CREATED_AT = timestamp '2018-01-01 00:00:00';
update TBL_BARCODES set UNITS = 1, ADDED_ON = date '2021-05-05', SOURCE = 'supplier feed';
)";

} // namespace

// Starts from any state of the connection, since it closes it first. The database's location stays
// set on the connection, so finishShopDatabase can open the same one again. On return the
// connection is open and the tables exist but are empty.
void createShopDatabase(data::Connection& connection, const std::u16string& location) {
    connection.close();
    connection.setParam(u"Database", location);
    // Needed through a server; the embedded engine takes any.
    connection.setParam(u"User_Name", data::connectionUserName());
    connection.setParam(u"Password", data::connectionPassword());
    // Loading writes many pages: without waiting for each to reach the disk it is several
    // times faster. finishShopDatabase() turns synchronous writes back on.
    connection.setParam(u"ForcedWrites", u"False");
    connection.createDatabase();
    // The setting was meant for the creation, so the connection does not carry the value False
    // into a later opening.
    connection.setParam(u"ForcedWrites", u"");
    loading::runSqlScript(connection, platform::fromUtf8(schema::posSchemaSql()));
}

// Call it last, after the fill and addExtras, or their writes lose the speed gained at creation.
// ForcedWrites is handed over when the connection opens, hence the close before it and the opening
// that does nothing else. The connection is left closed, so a caller that goes on must open it.
void finishShopDatabase(data::Connection& connection) {
    connection.close();
    connection.setParam(u"ForcedWrites", u"True");
    connection.open();
    connection.close();
    connection.setParam(u"ForcedWrites", u"");
}

// No random numbers are used, so the rows are the same in every run: 6 departments, 20 barcodes, 7
// groups, 29 products and 54 buttons. A test or picture that relies on these rows changes with
// them.
Counts fillSample(data::Connection& connection) {
    return inTransaction(connection, [](Writer& w) {
        // Id 99 must stay unused: product 702 names it as the department that is gone.
        const std::vector<std::pair<int, std::string>> departments = {
            {1, "Soft Drinks"}, {2, "Confectionery"}, {3, "Snacks"},
            {4, "Hot Food"},    {5, "Car Care"},      {6, "Newspapers & Magazines"}};
        for (const auto& [id, name] : departments)
            w.department(id, u(name));

        // The ids end at 20. Product 104 names barcode 99 as its missing one, so that id must not
        // be given out here.
        const std::vector<std::pair<int, std::string>> barcodes = {
            {1, "5449000000996"},  {2, "5449000131805"},  {3, "5000112637922"},
            {4, "9002490100070"},  {5, "5060337500401"},  {6, "7622210449283"},
            {7, "7622210449290"},  {8, "7622210995490"},  {9, "5000159461122"},
            {10, "5000328118093"}, {11, "5000328118109"}, {12, "5010477347811"},
            {13, "5060171060208"}, {14, "5011746011106"}, {15, "4008177150922"},
            {16, "5449000000439"}, {17, "5010477347804"}, {18, "8710398500113"},
            {19, "5000168211763"}, {20, "5000159407236"}};
        for (const auto& [id, code] : barcodes)
            w.barcode(id, u(code));

        // Groups: GLYPH beginning with "P01" marks a group converted already; one starting
        // with a lower-case p is not converted.
        w.group(10, u"Cold Drinks", u"DRINKS", 1, 255, kWhite);
        w.group(20, u"Chocolate", u"CHOC", 2, 65280, 0);
        w.group(30, u"Crisps & Snacks", u"SNACKS", 3, 65535, 0);
        w.group(40, u"Hot Food", u"p01HOT", 4, 33023, kWhite);
        // The number 105 appears again at the end of this glyph and inside the keys of the group's
        // two buttons further down, so change them together.
        w.group(50, u"Car Care", u"P01000105", 105, kWhite, kNavy);
        // Its two products, 601 and 602, are both inactive, so the group has buttons but nothing
        // active behind them.
        w.group(60, u"Coffee", u"COFFEE", 6, 4210752, kWhite);
        w.group(70, u"Newspapers", u"NEWS", 7, 12632256, 0); // no buttons

        // One row of the table below. A bar of 0 turns into null when the row is written, whereas
        // dept is written as it stands.
        struct P {
            int sid;
            int sku;
            const char* description;
            const char* posDesc;
            bool active;
            bool resale;
            int bar; // 0: none
            int dept;
        };
        // The descriptions in the fourth column decide which products collide. Besides the drinks
        // 101 and 102, the chocolates 201 and 203 also differ only in letter case, and 701 and 702
        // repeat the texts of 101 and 301 exactly. Editing one of these texts can remove the case
        // it was there for.
        const std::vector<P> products = {
            // Cold drinks: two descriptions equal but for letter case; one without a barcode,
            // one whose barcode row is missing, one inactive.
            {101, 1001, "Coca-Cola Original 500ml Bottle", "COCA COLA 500ML", true, true, 1, 1},
            {102, 1002, "Coca-Cola Original 500ml Single", "Coca Cola 500ml", true, true, 2, 1},
            {103, 1003, "Still Water 500ml", "STILL WATER 500ML", true, true, 0, 1},
            {104, 1004, "Sparkling Water 500ml", "SPARKLING WATER", true, true, 99, 1},
            {105, 1005, "Orange Juice 330ml", "ORANGE JUICE", false, true, 3, 1},
            {106, 1006, "Energy Drink 250ml Can", "ENERGY DRINK 250ML", true, true, 4, 1},
            {107, 1007, "Iced Tea Lemon 500ml", "ICED TEA", true, true, 5, 1},
            // Chocolate.
            {201, 2001, "Milk Chocolate Bar 45g", "MILK CHOC BAR", true, true, 6, 2},
            {202, 2002, "Dark Chocolate Bar 45g", "DARK CHOC BAR", true, true, 7, 2},
            {203, 2003, "Milk Chocolate Bar 45g Promotion Pack", "Milk Choc Bar", true, true, 8, 2},
            {204, 2004, "Caramel Wafer 4-pack", "CARAMEL WAFER", true, true, 0, 2},
            {205, 2005, "Peanut Bar", "PEANUT BAR", true, true, 9, 2},
            // Snacks: more than five, so their new keys run over two rows.
            {301, 3001, "Salted Crisps 50g", "SALTED CRISPS", true, true, 10, 3},
            {302, 3002, "Cheese & Onion Crisps 50g", "CHEESE ONION CRISPS", true, true, 11, 3},
            {303, 3003, "Salted Peanuts 100g", "SALTED PEANUTS", true, true, 12, 3},
            {304, 3004, "Beef Jerky 25g", "BEEF JERKY", true, true, 13, 3},
            {305, 3005, "Pretzels 75g", "PRETZELS", true, true, 17, 3},
            {306, 3006, "Sweet Popcorn 30g", "POPCORN", true, true, 18, 3},
            {307, 3007, "Tortilla Chips 150g", "TORTILLA CHIPS", true, true, 19, 3},
            // Hot food: made here, not resold.
            {401, 4001, "Hot Dog Regular", "HOT DOG", true, false, 0, 4},
            {402, 4002, "Sausage Roll", "SAUSAGE ROLL", true, false, 0, 4},
            {403, 4003, "Bacon Baguette", "BACON BAGUETTE", true, false, 0, 4},
            // Car care: its group is converted already.
            {501, 5001, "Screen Wash 5L", "SCREENWASH 5L", true, true, 14, 5},
            {502, 5002, "Engine Oil 5W30 1L", "ENGINE OIL 1L", true, true, 15, 5},
            // Coffee: no active product left.
            {601, 6001, "Filter Coffee Regular", "FILTER COFFEE", false, false, 0, 4},
            {602, 6002, "Cappuccino Regular", "CAPPUCCINO", false, false, 0, 4},
            // Without buttons: an old code colliding exactly with 101, a product whose
            // department is gone colliding with 301, a newspaper.
            {701, 7001, "Coca-Cola 500ml (old code)", "COCA COLA 500ML", true, true, 16, 1},
            {702, 7002, "Salted Crisps 50g (old code)", "SALTED CRISPS", true, true, 20, 99},
            {703, 7003, "Daily Newspaper", "NEWSPAPER", true, true, 0, 6},
        };
        for (const P& p : products)
            w.product(p.sid, p.sku, u(p.description), u(p.posDesc), p.active, p.resale,
                      p.bar ? Int(p.bar) : Int(), p.dept);

        // Buttons: keys are numeric texts; drinks are on three tills, chocolate and hot food
        // on two, the rest on one.
        auto buttons = [&](int group, std::initializer_list<int> sids,
                           std::initializer_list<int> tills) {
            // The key is ten times the product's id and does not depend on the till: product 101
            // has key 1010 on tills 1, 2 and 3. Inactive products get their buttons too.
            for (int till : tills)
                for (int sid : sids)
                    w.glyph(u(std::to_string(sid * 10)), till, group, sid, 12632256, 0);
        };
        // Seven products on three tills give 21 rows; the five calls together give 46.
        buttons(10, {101, 102, 103, 104, 105, 106, 107}, {1, 2, 3});
        buttons(20, {201, 202, 203, 204, 205}, {1, 2});
        buttons(30, {301, 302, 303, 304, 305, 306, 307}, {1});
        buttons(40, {401, 402, 403}, {1, 2});
        buttons(60, {601, 602}, {1});
        // A key held twice by one till: the rows differ in nothing the conversion reads.
        w.glyph(u"3010", 1, 30, 301, 12632256, 0);
        // Car care, converted already.
        w.glyph(u"P01105101", 0, 50, 501, kWhite, kNavy);
        // These two are the only sample buttons on till 0; the others use tills 1 to 3.
        w.glyph(u"P01105102", 0, 50, 502, kWhite, kNavy);
        // Buttons outside any converted group: group 0, no group, a group without a row;
        // empty keys are not item keys.
        w.glyph(u"7030", 1, 0, 703, 12632256, 0);
        w.glyph(u"", 1, Int(), 703, 12632256, 0);
        w.glyph(u"", 2, Int(), 703, 12632256, 0);
        // Group 80 must stay without a row of its own, just as product 999 below must stay without
        // one.
        w.glyph(u"7031", 1, 80, 703, 12632256, 0);
        // A button whose product no longer exists.
        w.glyph(u"9990", 1, 20, 999, 12632256, 0);
    });
}

// The order of the random draws is part of the result. Adding, removing or moving a draw changes
// what the same seed gives for everything after it. A products value of 0 or less gives
// departments and groups but no products or buttons.
Counts fillLarge(data::Connection& connection, const Options& o) {
    return inTransaction(connection, [&o](Writer& w) {
        // The standard fixes the numbers of mt19937 for a seed, but not how the distributions turn
        // them into values, so another standard library may make a different shop from the same
        // seed.
        std::mt19937 random(o.seed);
        std::uniform_real_distribution<double> share(0.0, 1.0);
        const std::vector<std::string> departments = {
            "Soft Drinks", "Confectionery", "Snacks", "Hot Food", "Car Care",  "Newspapers",
            "Tobacco",     "Grocery",       "Dairy",  "Bakery",   "Household", "Lottery"};
        for (size_t i = 0; i < departments.size(); ++i)
            w.department(static_cast<int>(i + 1), u(departments[i]));

        // At least one group is needed, because the buttons below take a remainder by this number.
        const int groups = std::max(1, o.groups);
        // Each group's background is a random 24-bit colour. Its glyph is G and the number, which
        // never begins with P01, so no group here counts as converted already.
        for (int g = 1; g <= groups; ++g)
            w.group(g, u("Group " + std::to_string(g)), u("G" + std::to_string(g)), g,
                    static_cast<int>(random() & 0xFFFFFF), 0);

        int sharedTaken = 0;
        // Holds the descriptions of the products before the current one, so at product i it has i
        // - 1 entries to repeat from.
        std::vector<std::u16string> posDescs;
        // A negative product count must be raised to 0 before the cast, or it would become a huge
        // size and reserve would throw.
        posDescs.reserve(static_cast<size_t>(std::max(0, o.products)));
        // Needs a 64-bit type, since thirteen-digit numbers do not fit in 32 bits.
        std::uniform_int_distribution<std::uint64_t> ean(1000000000000ULL, 9999999999999ULL);
        for (int i = 1; i <= o.products; ++i) {
            std::u16string posDesc;
            // Drawn only when asked for, so that stores without shared descriptions stay as
            // the same seed always made them.
            if (o.sharedShare > 0 && share(random) < o.sharedShare) {
                // Consecutive takers fill one description before the next begins. With a
                // sharedSize of 3 the takers 0, 1 and 2 get SHARED 0, and 3, 4 and 5 get SHARED 1.
                // A sharedSize below 1 counts as 1, which gives each taker its own text.
                posDesc = u("SHARED " + std::to_string(sharedTaken++ / std::max(1, o.sharedSize)));
            } else if (i > 1 && share(random) < o.collideShare) {
                // Repeat an earlier description, as written or in another letter case.
                posDesc =
                    posDescs[std::uniform_int_distribution<size_t>(0, posDescs.size() - 1)(random)];
                // 0 keeps the text, 1 makes it lower case and 2 upper case: ITEM 5 may come back
                // as item 5. Variant 2 leaves a text that is already in capitals unchanged, so
                // exact repeats come from it as well. The first product never gets here, as there
                // is nothing yet to repeat.
                const int variant = static_cast<int>(random() % 3);
                for (auto& c : posDesc) {
                    // Only the ASCII letters are changed, whose two cases lie 32 apart: A is 65
                    // and a is 97.
                    if (variant == 1 && c >= u'A' && c <= u'Z')
                        c = char16_t(c + 32);
                    else if (variant == 2 && c >= u'a' && c <= u'z')
                        c = char16_t(c - 32);
                }
            } else {
                // The product's number makes this text different from that of any other product
                // that takes this branch.
                posDesc = u("ITEM " + std::to_string(i));
            }
            // Repeated and shared texts are added too, so a later product may repeat a repeat, and
            // a SHARED text can end up on more products than sharedSize.
            posDescs.push_back(posDesc);

            // Stays null when the draw leaves the product without a barcode. Otherwise the barcode
            // row takes the product's own number as its id, so the ids have gaps.
            Int bar;
            if (share(random) >= o.noBarcodeShare) {
                w.barcode(i, u(std::to_string(ean(random))));
                bar = i;
            }
            // The draw is at least 0 and below 1, so a share of 0 makes every product active and a
            // share of 1 makes none active.
            const bool active = share(random) >= o.inactiveShare;
            const bool resale = share(random) >= 0.1;
            // Departments are given out in turn, not drawn: product 12 gets department 12 and
            // product 13 gets 1 again.
            w.product(i, kKeyBase + i, u("Product " + std::to_string(i)), posDesc, active, resale,
                      bar, 1 + (i - 1) % static_cast<int>(departments.size()));
        }

        const int tills = std::max(1, o.tills);
        // A second pass over the products, so the group draws come after all the product draws.
        // Each product gets one group and one key, repeated on every till: 1000 products on 3
        // tills make 3000 buttons.
        for (int i = 1; i <= o.products; ++i) {
            // The remainder runs from 0 to groups - 1, so adding 1 gives an existing group id.
            const int group = 1 + static_cast<int>(random() % static_cast<unsigned>(groups));
            // The same number as the product's SKU, unlike in the small sample, where keys come
            // from the id.
            const std::u16string key = u(std::to_string(kKeyBase + i));
            for (int till = 1; till <= tills; ++till)
                w.glyph(key, till, group, i, 12632256, 0);
        }
    });
}

// Runs once per database, after the fill: the columns can be added only once, and the updates give
// values to the rows present at that moment. It needs the connection open, so it comes before
// finishShopDatabase.
void addExtras(data::Connection& connection, const Extras& extras) {
    std::string script;
    if (extras.wideColumns)
        script += kWideColumns;
    if (extras.pictureBytes > 0) {
        // Sizes spread from half to one and a half times the average.
        const int average = std::min(extras.pictureBytes, 16000);
        // The length is worked out from GLYPH_ID, so it is the same each time for the same row.
        // With an average of 1000, id 1 gives 500 + 7919 mod 1001 = 1412 bytes and id 2 gives 500
        // + 15838 mod 1001 = 1323. The factor 7919 keeps neighbouring rows from having lengths
        // that simply count up. At the cap of 16000 the longest picture is 24000 bytes.
        script += "alter table TBL_PRODUCT_GLYPHS add PICTURE blob sub_type binary;\n"
                  "update TBL_PRODUCT_GLYPHS set PICTURE = cast(lpad('', " +
                  std::to_string(average / 2) + " + mod(GLYPH_ID * 7919, " +
                  std::to_string(average) + " + 1), 'P') as blob sub_type binary);\n";
    }
    // With neither extra asked for, the database is not touched.
    if (!script.empty())
        loading::runSqlScript(connection, u(script));
}

} // namespace shopgen
