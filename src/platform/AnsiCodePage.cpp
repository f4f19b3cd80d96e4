#include "platform/AnsiCodePage.h"

#include <stdexcept>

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
            throw std::runtime_error("Unknown text encoding '" + name + "'");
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
        throw std::runtime_error("Cannot convert text to " + codePage);
    return out;
}

std::string toAnsi(std::u16string_view text) {
    try {
        return toCodePage(text, ansiCodePageName());
    } catch (const std::runtime_error&) {
        // A locale whose encoding ICU does not know: write what is plain ASCII at least.
        return toCodePage(text, "US-ASCII");
    }
}

#endif

} // namespace platform
