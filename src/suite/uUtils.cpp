#include "suite/uUtils.h"

#include "platform/AppHost.h"
#include "platform/AsciiText.h"
#include "suite/UtilsShared.h"
#include "suite/uOrvoReg.h"

#include <charconv>

namespace uUtils {

namespace {
suite::utils::UnitState gState;

// Where a number's digits start: past leading blanks, a sign and a hexadecimal mark ("$", "x" or
// "0x", any case).
struct NumberStart {
    std::size_t at = 0;
    bool negative = false;
    bool hex = false;
};

NumberStart numberStart(std::u16string_view text) {
    NumberStart start;
    std::size_t& i = start.at;
    const std::size_t n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        start.negative = text[i] == u'-';
        ++i;
    }
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        start.hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        start.hex = true;
        i += 2;
    }
    return start;
}

// The digits read from a start: their value without the sign, where they end and how many.
// Unsigned arithmetic: the value wraps in 64 bits as two's complement instead of overflowing.
struct ReadDigits {
    uint64_t value = 0;
    std::size_t end = 0;
    std::size_t count = 0;
};

ReadDigits readHexDigits(std::u16string_view text, std::size_t at) {
    ReadDigits read{0, at, 0};
    for (; read.end < text.size(); ++read.end, ++read.count) {
        const int digit = platform::hexDigitValue(text[read.end]);
        // Up to sixteen significant digits fit the 64-bit pattern; a seventeenth does not.
        if (digit < 0 || static_cast<int64_t>(read.value) < 0 || read.value > 0x0FFFFFFFFFFFFFFFull)
            break;
        read.value = read.value * 16 + static_cast<unsigned>(digit);
    }
    return read;
}

ReadDigits readDecimalDigits(std::u16string_view text, std::size_t at) {
    ReadDigits read{0, at, 0};
    for (; read.end < text.size() && text[read.end] >= u'0' && text[read.end] <= u'9';
         ++read.end, ++read.count) {
        if (static_cast<int64_t>(read.value) < 0 || read.value > 922337203685477580ull)
            break;
        read.value = read.value * 10 + static_cast<unsigned>(text[read.end] - u'0');
    }
    return read;
}

} // namespace

std::u16string lpad(std::u16string text, int32_t width, char16_t pad, bool truncate) {
    const auto target = static_cast<std::size_t>(width > 0 ? width : 0);
    if (truncate && target < text.size())
        text.resize(target);
    if (text.size() < target)
        text.insert(std::size_t{0}, target - text.size(), pad);
    return text;
}

std::u16string rpad(std::u16string text, int32_t width, char16_t pad, bool truncate) {
    const auto target = static_cast<std::size_t>(width > 0 ? width : 0);
    if (text.size() < target)
        text.append(target - text.size(), pad);
    if (truncate && target < text.size())
        text.resize(target);
    return text;
}

std::u16string its(int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::u16string(digits, end);
}

int64_t sti(std::u16string_view text, int64_t fallback) {
    const NumberStart start = numberStart(text);
    ReadDigits read = start.hex ? readHexDigits(text, start.at) : readDecimalDigits(text, start.at);
    if (start.negative)
        read.value = 0 - read.value;
    const auto result = static_cast<int64_t>(read.value);
    // A decimal's last digit wrapped past the 64-bit range when the sign no longer matches.
    if (!start.hex && read.value != 0 && (result < 0) != start.negative)
        return fallback;
    if (read.count == 0 || read.end != text.size())
        return fallback;
    return result;
}

std::u16string mkFolder(std::u16string path, bool create) {
    return suite::utils::makeFolder(std::move(path), create, suite::utils::FolderCreation::Always);
}

std::u16string clientRoot() {
    return gState.clientRoot;
}

const std::vector<std::u16string>& areaNames() {
    return gState.areaNames;
}

std::u16string uu_getModuleName() {
    return platform::appHost().exeName();
}

void InitUUtils() {
    suite::utils::initUnit<uOrvoReg::TOrvoReg>(gState, uu_getModuleName(),
                                               suite::utils::FolderCreation::Always);
}

void FinalizeUUtils() {
    suite::utils::finalizeUnit(gState);
}

} // namespace uUtils
