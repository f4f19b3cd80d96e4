/*
 * Turns facts about the machine into an ordered list of library files to try, and the failed tries
 * into one message. searchOrder stops at an override; otherwise it adds candidates from the most
 * specific to the most general, dropping repeats. Each place carries a source label from here to
 * notFoundMessage, where it tells the reader why that file was considered.
 */
#include "data/ClientLibrarySearch.h"

#include "platform/AsciiText.h"
#include "platform/TextConv.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace data::clientsearch {

namespace {

constexpr char16_t kDelimiter = u'\\';
const std::u16string kClientFile = u"fbclient.dll";
const std::u16string kInstallationPrefix = u"Firebird_";

const std::string kFromOverride = "VELLICOR_FBCLIENT";
const std::string kFromRegistry = "Firebird's default instance in the registry";
const std::string kFromProgramFiles = "a Firebird installation in Program Files";

// "C:\FB" and "C:\FB\" both give "C:\FB\fbclient.dll". An empty folder leaves the bare name,
// without a leading delimiter.
std::u16string inFolder(std::u16string folder, const std::u16string& name) {
    if (!folder.empty() && folder.back() != kDelimiter && folder.back() != u'/')
        folder += kDelimiter;
    return folder + name;
}

// Two spellings of one file: letter case and the kind or doubling of delimiters aside.
std::u16string comparable(std::u16string_view path) {
    // "C:/FB//fbclient.dll" becomes "C:\FB\FBCLIENT.DLL". The result serves only as a comparison
    // key; the place keeps the spelling it came with.
    std::u16string out;
    for (char16_t c : path) {
        const char16_t d = c == u'/' ? kDelimiter : c;
        if (d == kDelimiter && !out.empty() && out.back() == kDelimiter)
            continue;
        out += d;
    }
    return platform::upperAscii(std::move(out));
}

// "Firebird_4_0" -> {4, 0}; any other name is no installation folder.
std::optional<std::pair<unsigned long, unsigned long>>
installationVersion(std::u16string_view name) {
    if (!platform::startsWithAscii(name, kInstallationPrefix))
        return std::nullopt;
    name.remove_prefix(kInstallationPrefix.size());
    unsigned long parts[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        std::size_t digits = 0;
        // At most nine digits are read, so the largest number, 999999999, fits a 32-bit unsigned
        // long. A tenth digit stays in the name and fails the checks that follow.
        while (digits < name.size() && digits < 9 && name[digits] >= u'0' && name[digits] <= u'9')
            parts[i] = parts[i] * 10 + (name[digits++] - u'0');
        if (digits == 0)
            return std::nullopt;
        name.remove_prefix(digits);
        if (i == 0) {
            if (name.empty() || name.front() != u'_')
                return std::nullopt;
            name.remove_prefix(1);
        }
    }
    // Anything left over rejects the name: "Firebird_3_0_9" still holds "_9" here.
    if (!name.empty())
        return std::nullopt;
    return std::pair(parts[0], parts[1]);
}

} // namespace

std::vector<Place> searchOrder(const SearchFacts& facts) {
    if (!facts.overrideFile.empty())
        return {{facts.overrideFile, kFromOverride}};

    std::vector<Place> places;
    // The first source to name a file keeps it, so a registered instance that also lies in Program
    // Files is listed under the registry. The key is taken before the file is moved into the list.
    const auto add = [&places](std::u16string file, const std::string& source) {
        const std::u16string key = comparable(file);
        for (const auto& p : places)
            if (comparable(p.file) == key)
                return;
        places.push_back({std::move(file), source});
    };

    if (!facts.registeredInstance.empty())
        add(inFolder(facts.registeredInstance, kClientFile), kFromRegistry);

    if (!facts.programFiles.empty()) {
        std::vector<std::pair<std::pair<unsigned long, unsigned long>, std::u16string>> found;
        for (const auto& name : facts.firebirdFolders)
            if (const auto version = installationVersion(name))
                found.emplace_back(*version, name);
        // Versions compare as numbers, major first: {10, 0} comes before {5, 0}, which a sort of
        // the names as text would reverse. Equal versions, such as "Firebird_4_0" and
        // "Firebird_04_0", keep the order in which they were given.
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        const std::u16string root = inFolder(facts.programFiles, u"Firebird");
        for (const auto& [version, name] : found)
            add(inFolder(inFolder(root, name), kClientFile), kFromProgramFiles);
    }

    // Added whatever the other facts hold, so the list is never empty.
    add(facts.standardName, facts.standardSearch);
    return places;
}

std::string notFoundMessage(const std::vector<Attempt>& attempts) {
    std::string text = "The Firebird client library could not be loaded. Looked for it here:";
    for (const auto& a : attempts)
        text += "\n- " + platform::toUtf8(a.place.file) + " (" + a.place.source + "): " + a.outcome;
    return text;
}

} // namespace data::clientsearch
