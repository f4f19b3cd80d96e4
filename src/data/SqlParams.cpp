/*
 * Rewrites named parameters to "?" in one pass over the text and records which parameter each
 * marker takes. The lexer's spans decide what is copied untouched, and the result is converted to
 * UTF-8 at the end. For "a = :BTN or b = :btn or c = ?" the names are "BTN" and "", and the
 * markers 0, 0, 1.
 */
#include "data/SqlParams.h"

#include "data/SqlLexer.h"
#include "platform/AsciiText.h"
#include "platform/TextConv.h"

namespace data {

TranslatedSql translateParams(std::u16string_view text, ParamStyle style) {
    TranslatedSql result;
    std::u16string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;

    auto copyUntil = [&](size_t end) {
        out.append(text.substr(i, end - i));
        i = end;
    };

    while (i < n) {
        const char16_t c = text[i];
        const SqlSpan span = sqlSpanAt(text, i);
        if (span.kind != SqlSpanKind::Code) {
            // Nothing inside quotes or a comment is a parameter.
            copyUntil(span.end);
        } else if (c == u'?') {
            // The marker is recorded before the name is added, while the size of names is still
            // the new parameter's position.
            result.markers.push_back(static_cast<int>(result.names.size()));
            result.names.emplace_back();
            out.push_back(u'?');
            ++i;
        } else if (style == ParamStyle::Named && c == u':' && i + 1 < n &&
                   isSqlNameChar(text[i + 1])) {
            size_t j = i + 1;
            while (j < n && isSqlNameChar(text[j]))
                ++j;
            const std::u16string_view name = text.substr(i + 1, j - i - 1);
            int position = -1;
            // Unnamed parameters hold an empty name and are passed over. The first spelling found
            // is the one kept, so :BTN and :btn share a position.
            for (size_t k = 0; k < result.names.size(); ++k)
                if (!result.names[k].empty() && platform::sameTextAscii(result.names[k], name)) {
                    position = static_cast<int>(k);
                    break;
                }
            if (position < 0) {
                position = static_cast<int>(result.names.size());
                result.names.emplace_back(name);
            }
            result.markers.push_back(position);
            out.push_back(u'?');
            i = j;
        } else {
            // With the positional style a colon ends up here too, which leaves the variables of a
            // block's body as written.
            out.push_back(c);
            ++i;
        }
    }
    result.sql = platform::toUtf8(out);
    return result;
}

} // namespace data
