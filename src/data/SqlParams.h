#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace data {

// How a statement text marks its parameters. Named: ":BTN", translated to positional markers
// (the data module's convention). Positional: the text goes to the server as it is, every "?"
// a parameter; for statements whose own body uses ":variables" (an EXECUTE BLOCK).
enum class ParamStyle { Named, Positional };

// A statement text with its named parameters (":BTN") replaced by the client's positional
// markers. Parameters are numbered by the first appearance of their name (names compare
// without regard to ASCII letter case), so a name used twice is one parameter; an unnamed "?"
// already in the text is a parameter of its own. Quoted strings, quoted identifiers and
// comments are left alone. With ParamStyle::Positional only the "?" markers are parameters.
struct TranslatedSql {
    std::string sql;                   // UTF-8, with "?" for every parameter use
    std::vector<std::u16string> names; // one per parameter, in position order ("" if unnamed)
    std::vector<int> markers;          // for each "?" in sql, the parameter position it takes
};

TranslatedSql translateParams(std::u16string_view text, ParamStyle style = ParamStyle::Named);

} // namespace data
