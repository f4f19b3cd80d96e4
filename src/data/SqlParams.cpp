#include "data/SqlParams.h"

#include "platform/AsciiText.h"
#include "platform/TextConv.h"

namespace data {
namespace {

bool isNameChar(char16_t c) {
    return platform::isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

char16_t closingQuote(char16_t open) {
    switch (open) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    case u'<':
        return u'>';
    default:
        return open;
    }
}

} // namespace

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
        if (c == u'\'' || c == u'"') {
            // Quoted text or identifier; a doubled quote stands for itself.
            size_t j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            copyUntil(std::min(j, n));
        } else if ((c == u'q' || c == u'Q') && i + 2 < n && text[i + 1] == u'\'' &&
                   (i == 0 || !isNameChar(text[i - 1]))) {
            // q'<delimiter>...<delimiter>' literal: nothing inside is a parameter.
            const char16_t close = closingQuote(text[i + 2]);
            size_t j = i + 3;
            while (j + 1 < n && !(text[j] == close && text[j + 1] == u'\''))
                ++j;
            copyUntil(std::min(j + 2, n));
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            size_t j = text.find(u'\n', i);
            copyUntil(j == std::u16string_view::npos ? n : j);
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            size_t j = text.find(u"*/", i + 2);
            copyUntil(j == std::u16string_view::npos ? n : j + 2);
        } else if (c == u'?') {
            result.markers.push_back(static_cast<int>(result.names.size()));
            result.names.emplace_back();
            out.push_back(u'?');
            ++i;
        } else if (style == ParamStyle::Named && c == u':' && i + 1 < n &&
                   isNameChar(text[i + 1])) {
            size_t j = i + 1;
            while (j < n && isNameChar(text[j]))
                ++j;
            const std::u16string_view name = text.substr(i + 1, j - i - 1);
            int position = -1;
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
            out.push_back(c);
            ++i;
        }
    }
    result.sql = platform::toUtf8(out);
    return result;
}

} // namespace data
