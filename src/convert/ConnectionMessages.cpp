/*
 * Words the one line an operator reads when a database connection fails. connectionFailure takes
 * the engine codes from the exception, if it carries any, and connectionReason chooses the text by
 * them. Its tests run in a fixed order: refused login, failure without codes, file error, and last
 * the plain joined status lines.
 */
#include "convert/ConnectionMessages.h"

#include "data/ConnectionSettings.h"
#include "data/DatabaseError.h"
#include "platform/TextConv.h"

#include <algorithm>

namespace convert {

namespace {

// Splits at each CR or LF, so a CR LF leaves an empty piece between the two, which is dropped like
// any line made up only of blanks, tabs and dashes. "-No such file" comes out as "No such file".
std::vector<std::string> statusLines(std::string_view message) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= message.size()) {
        std::size_t end = message.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = message.size();
        std::string line(message.substr(start, end - start));
        const std::size_t first = line.find_first_not_of(" -\t");
        if (first != std::string::npos)
            lines.push_back(line.substr(first));
        start = end + 1;
    }
    return lines;
}

bool has(const std::vector<std::intptr_t>& codes, std::intptr_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

std::string connectionReason(std::string_view message, const std::vector<std::intptr_t>& codes,
                             std::string_view userName) {
    // Tested first, so a refused login decides the text even when other codes come with it.
    if (has(codes, kLoginRefusedCode))
        return "the server refused the user name or password (user \"" + std::string(userName) +
               "\"): " + data::kCredentialsHint;
    // A failure of this program's own (no engine code) is already written for the operator.
    if (codes.empty())
        return std::string(message);
    std::vector<std::string> lines = statusLines(message);
    // With a single status line there would be nothing left after the erase, so that case falls
    // through to the plain join below.
    if (has(codes, kFileIoCode) && lines.size() > 1) {
        // "I/O error during "open" operation for file "..."" repeats the location; what follows
        // says why ("No such file or directory").
        lines.erase(lines.begin());
        std::string reason = "the database file cannot be opened";
        for (const auto& line : lines)
            if (line != "Error while trying to open file")
                reason += ": " + line;
        return reason;
    }
    std::string joined;
    for (const auto& line : lines)
        joined += (joined.empty() ? "" : "; ") + line;
    return joined;
}

std::string connectionFailure(const std::string& location, const std::exception& e) {
    std::vector<std::intptr_t> codes;
    // Any other exception type leaves codes empty, which makes connectionReason return its message
    // unchanged.
    if (const auto* failure = dynamic_cast<const data::EDatabaseError*>(&e))
        codes = failure->errorCodes();
    return "cannot connect to the database at " + location + ": " +
           connectionReason(e.what(), codes, platform::toUtf8(data::connectionUserName()));
}

} // namespace convert
