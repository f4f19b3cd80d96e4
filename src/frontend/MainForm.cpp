/*
 * Works out the places of a check box's square and caption from measured sizes alone.
 */
#include "frontend/MainForm.h"

#include <algorithm>

namespace frontend {

CheckBoxParts checkBoxParts(int boxSide, FormSize caption, int lineHeight) {
    const int height = std::max(caption.height, boxSide);
    const int line = std::min(std::max(lineHeight, 0), height);
    // A box of 13 beside a line of 19 starts at (19 - 13) / 2 = 3.
    const int boxTop = line > boxSide ? (line - boxSide) / 2 : 0;
    const int captionTop = caption.height < boxSide ? (boxSide - caption.height) / 2 : 0;
    const int captionLeft = boxSide + kCheckGap;
    return {{0, boxTop, boxSide, boxSide},
            {captionLeft, captionTop, caption.width + 2, caption.height},
            {captionLeft + caption.width + 2, height}};
}

} // namespace frontend
