#include "data/SqlScript.h"

#include "data/Connection.h"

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
        if (c == u'\'' || c == u'"') {
            size_t j = i + 1;
            while (j < n) {
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            current.append(script.substr(i, j - i));
            hasCode = true;
            i = j;
        } else if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            size_t j = script.find(u'\n', i);
            j = j == std::u16string_view::npos ? n : j;
            current.append(script.substr(i, j - i));
            i = j;
        } else if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            size_t j = script.find(u"*/", i + 2);
            j = j == std::u16string_view::npos ? n : j + 2;
            current.append(script.substr(i, j - i));
            i = j;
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

void runSqlScript(Connection& connection, std::u16string_view script) {
    for (const auto& statement : splitSqlScript(script))
        connection.executeImmediate(statement, OwnTransaction::WhenNoneActive);
}

} // namespace data
