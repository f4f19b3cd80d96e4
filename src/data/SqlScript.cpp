/*
 * Cuts a script at its semicolons by walking the lexer's spans and collecting text until a
 * statement is finished.
 */
#include "data/SqlScript.h"

#include "data/SqlLexer.h"
#include "platform/AsciiText.h"

namespace data {
namespace {

// What separates the words of a statement, line ends included.
constexpr std::u16string_view kSqlBlanks = u" \t\r\n";

bool isSqlBlank(char16_t c) {
    return kSqlBlanks.find(c) != std::u16string_view::npos;
}

} // namespace

std::vector<std::u16string> splitSqlScript(std::u16string_view script) {
    std::vector<std::u16string> statements;
    std::u16string current;
    bool hasCode = false; // the statement has something besides blanks and comments
    const size_t n = script.size();

    auto finish = [&] {
        // The text is trimmed here, so blanks inside a statement and comments next to its code are
        // kept.
        if (hasCode)
            statements.emplace_back(platform::trimmed(current, kSqlBlanks));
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
            if (!isSqlBlank(c))
                hasCode = true;
            current.push_back(c);
            ++i;
        }
    }
    // The last statement may come without a semicolon; after a final one this call adds nothing.
    finish();
    return statements;
}

} // namespace data
