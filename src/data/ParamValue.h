#pragma once

#include <cstdint>
#include <string>

namespace data::detail {

// A parameter value as a query holds it until the statement runs.
struct ParamValue {
    enum Kind { Unset, Null, Text, Bytes, Integer } kind = Unset;
    std::string text;    // UTF-8, or the raw bytes
    std::u16string wide; // a text as given, for a parameter written in the ANSI code page
    std::int64_t integer = 0;
};

} // namespace data::detail
