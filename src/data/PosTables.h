/*
 * Gives the conversion's table and column names as compile-time constants, one namespace for each
 * table with the table's own name under table. The namespaces let equal column names stand side by
 * side. The compiler cannot compare the texts with the database, so a misspelt one shows up when a
 * statement using it is prepared.
 */
#pragma once

#include <string_view>

// Names of the point-of-sale tables and of the columns the conversion reads and writes.
namespace data::pos {

namespace glyphs {
inline constexpr std::u16string_view table = u"TBL_PRODUCT_GLYPHS";
inline constexpr std::u16string_view BUTTON = u"BUTTON"; // item key, text
inline constexpr std::u16string_view TILL_ID = u"TILL_ID";
// Also a constant in groups, with the same text.
inline constexpr std::u16string_view PRODUCT_GROUP = u"PRODUCT_GROUP";
inline constexpr std::u16string_view SID = u"SID";
inline constexpr std::u16string_view BCOL = u"BCOL";
inline constexpr std::u16string_view FCOL = u"FCOL";
} // namespace glyphs

namespace groups {
inline constexpr std::u16string_view table = u"TBL_PRODUCT_GROUPS";
inline constexpr std::u16string_view PRODUCT_GROUP = u"PRODUCT_GROUP";
inline constexpr std::u16string_view DESCRIPTION = u"DESCRIPTION";
inline constexpr std::u16string_view GLYPH = u"GLYPH";
// Differs from PRODUCT_GROUP by its suffix alone, and the compiler accepts either in place of the
// other.
inline constexpr std::u16string_view PRODUCT_GROUP_NO = u"PRODUCT_GROUP_NO";
inline constexpr std::u16string_view BCOL = u"BCOL";
inline constexpr std::u16string_view FCOL = u"FCOL";
} // namespace groups

namespace products {
inline constexpr std::u16string_view table = u"TBL_PRODUCTS";
inline constexpr std::u16string_view SID = u"SID";
inline constexpr std::u16string_view IS_ACTIVE = u"IS_ACTIVE";
inline constexpr std::u16string_view RESALE_ITEM = u"RESALE_ITEM";
inline constexpr std::u16string_view STANDARD_BAR = u"STANDARD_BAR";
inline constexpr std::u16string_view SKU = u"SKU";
inline constexpr std::u16string_view POS_DESC = u"POS_DESC";
// groups and departments have a DESCRIPTION too, so a query over several of these tables must
// qualify the column.
inline constexpr std::u16string_view DESCRIPTION = u"DESCRIPTION";
inline constexpr std::u16string_view DEPT_ID = u"DEPT_ID";
} // namespace products

namespace barcodes {
inline constexpr std::u16string_view table = u"TBL_BARCODES";
inline constexpr std::u16string_view BAR_ID = u"BAR_ID";
inline constexpr std::u16string_view BARCODE = u"BARCODE";
} // namespace barcodes

namespace departments {
inline constexpr std::u16string_view table = u"TBL_DEPARTMENTS";
// The same text as products::DEPT_ID; a rename in the database has to be made in both.
inline constexpr std::u16string_view DEPT_ID = u"DEPT_ID";
inline constexpr std::u16string_view DESCRIPTION = u"DESCRIPTION";
} // namespace departments

// The flag value that means yes.
inline constexpr std::u16string_view YES = u"Y";

} // namespace data::pos
