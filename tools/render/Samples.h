#pragma once

#include <string>

// What the pictures of the windows show: the same sample on both front ends, so that the Linux
// and the Windows pictures can be set side by side.
namespace render {

inline const std::u16string kSampleDatabase = u"localhost:/var/lib/orvo/SHOP1.FDB";

// The status lines during a run: group 3 of 12, product 17 of 40.
inline const std::u16string kSampleGroup = u"Hot Drinks";
inline const std::u16string kSampleProduct = u"CAPPUCCINO LARGE";

// A failure as the server words it, shown after the window's own first line (the error dialog
// with a long message; a real run's failure is in SampleRuns.h).
inline const std::u16string kSampleFailure =
    u"lock conflict on no wait transaction - update conflicts with concurrent update";

} // namespace render
