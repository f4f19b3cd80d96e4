/*
 * Holds the captions the run last gave and passes each change of a line to the front end through
 * one callback. A step or a wait covers those captions without overwriting both, so that restore
 * and quiet(0) can bring back the right words.
 */
#include "frontend/StatusLines.h"

#include "frontend/WindowTexts.h"

#include <utility>

namespace frontend {

const std::u16string kNoStatus = u"   ";

StatusLines::StatusLines(Show show)
    : fShow(std::move(show)), fGroup(kNoStatus), fProduct(kNoStatus),
      fSecond(kNoStatus), fShown{kNoStatus, kNoStatus} {}

void StatusLines::set(StatusLine line, const std::u16string& text, bool now) {
    // Stored before the callback runs, so text() already gives the new words inside it.
    fShown[static_cast<int>(line)] = text;
    fShow(line, text, now);
}

void StatusLines::group(const std::u16string& caption) {
    fGroup = caption;
    set(StatusLine::Group, caption);
}

void StatusLines::product(const std::u16string& caption) {
    fProduct = fSecond = caption;
    fQuietSeconds = 0;
    set(StatusLine::Product, caption);
}

void StatusLines::step(const std::u16string& caption) {
    fSecond = kNoStatus;
    fQuietSeconds = 0;
    set(StatusLine::Group, caption);
    set(StatusLine::Product, kNoStatus, true);
}

void StatusLines::quiet(int seconds) {
    // Repeated reports of the same second cause no repaint, and a 0 without a wait before it
    // leaves the line alone.
    if (seconds == fQuietSeconds)
        return;
    fQuietSeconds = seconds;
    set(StatusLine::Product, seconds > 0 ? waitCaption(seconds) : fSecond);
}

void StatusLines::restore() {
    fSecond = fProduct;
    fQuietSeconds = 0;
    set(StatusLine::Group, fGroup);
    set(StatusLine::Product, fProduct);
}

const std::u16string& StatusLines::text(StatusLine line) const {
    return fShown[static_cast<int>(line)];
}

} // namespace frontend
