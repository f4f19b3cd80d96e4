#include "suite/uUtils.h"

#include "platform/AppHost.h"
#include "suite/UtilsShared.h"
#include "suite/uOrvoReg.h"

#include <charconv>

namespace uUtils {

namespace {
suite::utils::UnitState gState;
}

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
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && text[i] == u'-') {
        negative = true;
        ++i;
    } else if (i < n && text[i] == u'+') {
        ++i;
    }

    // Unsigned arithmetic: the value wraps in 64 bits as two's complement instead of overflowing.
    uint64_t value = 0;
    std::size_t digits = 0;
    const auto asSigned = [&value] { return static_cast<int64_t>(value); };

    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        for (; i < n; ++i, ++digits) {
            const char16_t c = text[i];
            unsigned digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else
                break;
            // Up to sixteen significant digits fit the 64-bit pattern; a seventeenth does not.
            if (asSigned() < 0 || value > 0x0FFFFFFFFFFFFFFFull)
                break;
            value = value * 16 + digit;
        }
        if (negative)
            value = 0 - value;
    } else {
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
            if (asSigned() < 0 || value > 922337203685477580ull)
                break;
            value = value * 10 + static_cast<unsigned>(text[i] - u'0');
        }
        if (negative)
            value = 0 - value;
        // The last digit wrapped past the 64-bit range when the sign no longer matches.
        if (value != 0 && (asSigned() < 0) != negative)
            return fallback;
    }

    if (digits == 0 || i != n)
        return fallback;
    return asSigned();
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
