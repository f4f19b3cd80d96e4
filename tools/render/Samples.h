#pragma once

#include "engine/DuplicateReport.h"

#include <string>
#include <vector>

// What the pictures of the windows show: the same sample on both front ends, so that the Linux
// and the Windows pictures can be set side by side.
namespace render {

inline const std::u16string kSampleDatabase = u"localhost:/var/lib/orvo/SHOP1.FDB";

// The status lines during a run: group 3 of 12, product 17 of 40.
inline const std::u16string kSampleGroup = u"Hot Drinks";
inline const std::u16string kSampleProduct = u"CAPPUCCINO LARGE";

// A failure as the server words it, shown after the window's own first line.
inline const std::u16string kSampleFailure =
    u"lock conflict on no wait transaction - update conflicts with concurrent update";

// The rows of a duplicate-description report, as the conversion reads them.
inline std::vector<engine::DuplicateRow> sampleReportRows() {
    return {
        {u"Beverages", 400123, u"Coca-Cola Original PET 0,5 l", u"COCA COLA 0.5L"},
        {u"Beverages", 400125, u"Coca-Cola Zero Sugar PET 0,5 l", u"COCA COLA 0.5L"},
        {u"Bistro", 123, u"Coffee Crema large cup, freshly ground", u"COFFEE"},
        {u"Bistro", 124, u"Coffee Crema small cup", u"COFFEE"},
        {u"Fresh Food", 780011, u"Sandwich Ham & Cheese", u"SANDWICH"},
        {u"Fresh Food", 780012, u"Sandwich Tuna", u"SANDWICH"},
    };
}

} // namespace render
