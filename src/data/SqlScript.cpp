#include "data/SqlScript.h"

#include "data/SqlLexer.h"

namespace data {
namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

std::vector<std::u16string> splitSqlScript(std::u16string_view script) {
    std::vector<std::u16string> statements;
    std::u16string current;
    bool hasCode = false; // the statement has something besides blanks and comments
    const size_t n = script.size();

    auto finish = [&] {
        size_t b = 0, e = current.size();
        while (b < e && isBlank(current[b]))
            ++b;
        while (e > b && isBlank(current[e - 1]))
            --e;
        if (hasCode)
            statements.push_back(current.substr(b, e - b));
        current.clear();
        hasCode = false;
    };

    for (size_t i = 0; i < n;) {
        const char16_t c = script[i];
        const SqlSpan span = sqlSpanAt(script, i);
        if (span.kind != SqlSpanKind::Code) {
            current.append(script.substr(i, span.end - i));
            hasCode = hasCode || span.kind == SqlSpanKind::Quoted;
            i = span.end;
        } else if (c == u';') {
            finish();
            ++i;
        } else {
            if (!isBlank(c))
                hasCode = true;
            current.push_back(c);
            ++i;
        }
    }
    finish();
    return statements;
}

} // namespace data
