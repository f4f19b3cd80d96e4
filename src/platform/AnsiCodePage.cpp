#include "platform/AnsiCodePage.h"

#include "platform/AsciiText.h"
#include "platform/Failure.h"

#include <cctype>

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#include <unicode/ucnv.h>
#endif

namespace platform {

namespace {
// What the log and every other 8-bit text writes for a character its code page cannot show: the
// same on every system and under every locale, where the encodings' own choices differ (ASCII's
// is the control character SUB).
constexpr char kSubstitute[] = "?";
} // namespace

#ifdef _WIN32

namespace {

// "WIN1252", "CP1252", "windows-1252" or "1252": the code page's number, 0 when none. UTF-8
// by its names ("UTF-8", or Firebird's "UTF8"), whose digit is no code page number.
unsigned codePageNumber(const std::string& name) {
    const std::u16string name16(name.begin(), name.end());
    if (sameTextAscii(name16, u"UTF-8") || sameTextAscii(name16, u"UTF8"))
        return CP_UTF8;
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    if (digits == name.size() || name.size() - digits > 5)
        return 0;
    return static_cast<unsigned>(std::stoul(name.substr(digits)));
}

unsigned requireCodePage(const std::string& name) {
    const unsigned number = codePageNumber(name);
    CPINFO info;
    if (number == 0 || !GetCPInfo(number, &info))
        throw Failure("Unknown text encoding '" + name + "'");
    return number;
}

std::u16string decodeBytes(std::string_view bytes, const std::string& codePage) {
    const unsigned cp = requireCodePage(codePage);
    if (bytes.empty())
        return {};
    const int length = static_cast<int>(bytes.size());
    const int need = MultiByteToWideChar(cp, 0, bytes.data(), length, nullptr, 0);
    std::u16string out(need > 0 ? need : 0, u'\0');
    if (need > 0)
        MultiByteToWideChar(cp, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(out.data()),
                            need);
    return out;
}

std::string encodeText(std::u16string_view text, const std::string& codePage) {
    const unsigned cp = requireCodePage(codePage);
    if (text.empty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const int need = WideCharToMultiByte(cp, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(need > 0 ? need : 0, '\0');
    if (need > 0)
        WideCharToMultiByte(cp, 0, wide, length, out.data(), need, nullptr, nullptr);
    return out;
}

} // namespace

std::string ansiCodePageName() {
    return "CP" + std::to_string(GetACP());
}

std::string toAnsi(std::u16string_view text) {
    if (text.empty())
        return {};
    // "?" stands for what the code page cannot show, whatever its own default character is, and
    // never a look-alike letter (no best fit). The UTF code pages show everything and refuse both.
    const UINT codePage = GetACP();
    const bool utf = codePage == CP_UTF8 || codePage == CP_UTF7;
    std::u16string source(text);
    if (!utf) {
        // One "?" for a character outside the BMP, not one for each of its two code units; no
        // 8-bit code page has such characters.
        std::u16string single;
        for (std::size_t i = 0; i < source.size(); ++i) {
            const bool high = source[i] >= 0xD800 && source[i] <= 0xDBFF;
            if (high && i + 1 < source.size() && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF)
                ++i;
            single += (source[i] >= 0xD800 && source[i] <= 0xDFFF) ? u'?' : source[i];
        }
        source = std::move(single);
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(source.data());
    const int length = static_cast<int>(source.size());
    const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* stand = utf ? nullptr : kSubstitute;
    const int need = WideCharToMultiByte(CP_ACP, flags, wide, length, nullptr, 0, stand, nullptr);
    std::string out(need > 0 ? need : 0, '\0');
    if (need > 0)
        WideCharToMultiByte(CP_ACP, flags, wide, length, out.data(), need, stand, nullptr);
    return out;
}

#else

namespace {
struct Converter {
    UConverter* handle = nullptr;
    explicit Converter(const std::string& name) {
        UErrorCode status = U_ZERO_ERROR;
        handle = ucnv_open(name.c_str(), &status);
        if (U_FAILURE(status)) {
            handle = nullptr;
            throw Failure("Unknown text encoding '" + name + "'");
        }
    }
    ~Converter() { ucnv_close(handle); }
    // Encodings without "?" (UTF-16, EBCDIC) keep their own substitution.
    void substituteQuestionMark() {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setSubstChars(handle, kSubstitute, 1, &status);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};
} // namespace

namespace {

// ICU knows Windows code pages as "windows-1252"; Firebird calls them "WIN1252".
std::string icuName(const std::string& codePage) {
    if (codePage.size() > 3 &&
        (codePage.compare(0, 3, "WIN") == 0 || codePage.compare(0, 3, "win") == 0) &&
        std::isdigit(static_cast<unsigned char>(codePage[3])))
        return "windows-" + codePage.substr(3);
    return codePage;
}

std::u16string decodeBytes(std::string_view bytes, const std::string& codePage) {
    Converter converter(icuName(codePage));
    if (bytes.empty())
        return {};
    const auto length = static_cast<int32_t>(bytes.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t need = ucnv_toUChars(converter.handle, nullptr, 0, bytes.data(), length, &status);
    std::u16string out(static_cast<std::size_t>(need), u'\0');
    status = U_ZERO_ERROR;
    ucnv_toUChars(converter.handle, reinterpret_cast<UChar*>(out.data()), need, bytes.data(),
                  length, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        throw Failure("Cannot convert text from " + codePage);
    return out;
}

std::string encodeText(std::u16string_view text, const std::string& codePage) {
    return toCodePage(text, icuName(codePage));
}

} // namespace

std::string ansiCodePageName() {
    // The user's locale as the environment names it, read without touching the process's own
    // (global) locale, which the program never sets.
    std::string name = "ANSI_X3.4-1968";
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        if (const char* codeset = nl_langinfo_l(CODESET, locale); codeset && *codeset)
            name = codeset;
        freelocale(locale);
    }
    return name;
}

std::string toCodePage(std::u16string_view text, const std::string& codePage) {
    Converter converter(codePage);
    converter.substituteQuestionMark();
    if (text.empty())
        return {};
    // The converter substitutes what it cannot map, also an unpaired surrogate; so conversion of
    // any text succeeds.
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t need = ucnv_fromUChars(converter.handle, nullptr, 0, source, length, &status);
    std::string out(static_cast<std::size_t>(need), '\0');
    status = U_ZERO_ERROR;
    ucnv_fromUChars(converter.handle, out.data(), need, source, length, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        throw Failure("Cannot convert text to " + codePage);
    return out;
}

std::string toAnsi(std::u16string_view text) {
    try {
        return toCodePage(text, ansiCodePageName());
    } catch (const Failure&) {
        // A locale whose encoding ICU does not know: write what is plain ASCII at least.
        return toCodePage(text, "US-ASCII");
    }
}

#endif

namespace {

constexpr char16_t kKeptByte = 0xDC00;

bool isKeptByte(char16_t c) {
    return c >= kKeptByte + 0x80 && c <= kKeptByte + 0xFF;
}

bool isAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool holdsKeptBytes(std::u16string_view text) {
    for (const char16_t c : text)
        if (c >= 0xD800 && c <= 0xDFFF)
            return true;
    return false;
}

} // namespace

std::u16string decodeKeepingBytes(std::string_view bytes, const std::string& codePage) {
    if (isAscii(bytes))
        return std::u16string(bytes.begin(), bytes.end());
    std::u16string whole = decodeBytes(bytes, codePage);
    if (!holdsKeptBytes(whole) && encodeText(whole, codePage) == bytes)
        return whole;
    // Byte by byte: what a single byte of the code page means where it round-trips, else the
    // byte itself. A multi-byte character of such a text is kept as its bytes.
    std::u16string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(byte);
            continue;
        }
        const std::u16string one = decodeBytes(std::string_view(&c, 1), codePage);
        const bool exact = one.size() == 1 && !holdsKeptBytes(one) &&
                           encodeText(one, codePage) == std::string_view(&c, 1);
        text.push_back(exact ? one[0] : char16_t(kKeptByte + byte));
    }
    return text;
}

std::string encodeKeepingBytes(std::u16string_view text, const std::string& codePage) {
    std::string bytes;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isKeptByte(text[i]))
            continue;
        bytes += encodeText(text.substr(start, i - start), codePage);
        if (i < text.size())
            bytes.push_back(static_cast<char>(text[i] - kKeptByte));
        start = i + 1;
    }
    return bytes;
}

bool isKnownCodePage(const std::string& codePage) {
    try {
        decodeBytes("A", codePage);
        return true;
    } catch (const Failure&) {
        return false;
    }
}

} // namespace platform
