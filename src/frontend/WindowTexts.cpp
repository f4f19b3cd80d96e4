/*
 * Builds the window's texts and fits them to a pixel width that the front end measures.
 * databaseCaption relies on elidePath, which finds its cut with longestFittingStart; that search
 * calls the measuring function a logarithmic number of times. Nothing here keeps state between
 * calls.
 */
#include "frontend/WindowTexts.h"

#include "suite/uUtils.h"

#include <algorithm>

namespace frontend {

std::u16string stepCaption(engine::RunStep step) {
    switch (step) {
    case engine::RunStep::RemovingRepeatedKeys:
        return u"Removing repeated keys...";
    case engine::RunStep::Saving:
        return u"Saving...";
    case engine::RunStep::ListingRepeatedDescriptions:
        return u"Listing repeated descriptions...";
    }
    // A step without a case above gives an empty caption.
    return {};
}

const std::u16string kOpeningWarningsCaption = u"Opening the Warnings window...";

std::u16string waitCaption(int seconds) {
    return u"Waiting for the database... " + uUtils::its(seconds) + u" s";
}

const std::u16string kEllipsis = u"...";

namespace {

bool isDelimiter(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The longest start of text (not splitting a surrogate pair) for which fits holds; 0 when none.
std::size_t longestFittingStart(std::u16string_view text,
                                const std::function<bool(std::u16string_view)>& fits) {
    // Widths grow with the length, so a binary search finds the cut.
    std::size_t low = 0, high = text.size();
    while (low < high) {
        // Rounded up so that the range shrinks each time: with low 3 and high 4 the middle is 4,
        // while rounding down would give 3 and loop forever once 3 fits.
        const std::size_t middle = (low + high + 1) / 2;
        if (fits(text.substr(0, middle)))
            low = middle;
        else
            high = middle - 1;
    }
    // A low surrogate just after the cut means its high half was kept, so the cut moves back
    // before the pair. At the full length there is no cut and nothing to look at.
    while (low > 0 && low < text.size() && isLowSurrogate(text[low]))
        --low;
    return low;
}

} // namespace

std::u16string elidePath(const std::u16string& path, int width, const TextWidth& measure) {
    if (measure(path) <= width)
        return path;
    const auto lastDelimiter = std::find_if(path.rbegin(), path.rend(), isDelimiter);
    // The name keeps its delimiter: in "C:\a\b.txt" the difference is 5, nameStart is 4 and the
    // name is "\b.txt". Without a delimiter the whole path is the name.
    const std::size_t nameStart = lastDelimiter == path.rend()
                                      ? 0
                                      : static_cast<std::size_t>(path.rend() - lastDelimiter) - 1;
    const std::u16string_view start = std::u16string_view(path).substr(0, nameStart);
    const std::u16string name = path.substr(nameStart);

    if (!start.empty() && measure(kEllipsis + name) <= width) {
        const std::size_t kept = longestFittingStart(start, [&](std::u16string_view head) {
            return measure(std::u16string(head) + kEllipsis + name) <= width;
        });
        return std::u16string(start.substr(0, kept)) + kEllipsis + name;
    }
    // Not even the file name fits: what fits of it, cut at its end.
    const std::u16string lead = start.empty() ? std::u16string() : kEllipsis;
    // The lone ellipsis is the shortest answer and comes back even where it is wider than the
    // width.
    if (measure(lead + kEllipsis) > width)
        return kEllipsis;
    const std::size_t kept = longestFittingStart(name, [&](std::u16string_view head) {
        return measure(lead + std::u16string(head) + kEllipsis) <= width;
    });
    return lead + name.substr(0, kept) + kEllipsis;
}

DatabaseCaption databaseCaption(const std::u16string& path, int width, const TextWidth& measure) {
    const std::u16string shown = elidePath(path, width, measure);
    return {u"Database :\r\n" + shown, shown == path ? std::u16string() : path};
}

int statusWidth(int textWidth, int left, int clientWidth) {
    // With a text of 300, a left edge of 20 and a client width of 200 this gives 180; a left edge
    // beyond the client area gives 0, not a negative width.
    return std::max(0, std::min(textWidth, clientWidth - left));
}

} // namespace frontend
