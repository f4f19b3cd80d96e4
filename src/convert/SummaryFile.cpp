/*
 * Appends one JSON object per line to a summary file for the databases of a call, and reads such
 * text back to find the databases that did not get done. Adding a result formats its record and
 * passes it to put, which writes and flushes it; the first problem is kept, stops later lines and
 * is returned by finish. In the other direction, unfinishedIn parses line by line with readObject,
 * keeps the last outcome of each database and filters with endedConverted. The two directions are
 * tied by the field names "database" and "outcome" and by the outcome words, which have to stay
 * the same on both sides.
 */
#include "convert/SummaryFile.h"

#include "convert/ConvertSummary.h"

#include "platform/TextConv.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace convert {

namespace {

std::string twoDigits(unsigned value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string failureStageName(FailureStage stage) {
    switch (stage) {
    case FailureStage::None:
        return "";
    case FailureStage::Connection:
        return "connection";
    case FailureStage::Transaction:
        return "transaction";
    case FailureStage::Check:
        return "converted-before check";
    case FailureStage::Conversion:
        return "conversion";
    case FailureStage::Report:
        return "report";
    case FailureStage::Closing:
        return "closing";
    }
    return "";
}

// The value must be JSON text already: strings go through jsonString first, numbers and null are
// passed as they are.
std::string field(const std::string& name, const std::string& jsonValue) {
    return jsonString(name) + ":" + jsonValue;
}

// A flat JSON object of one line, as summaryRecord writes it: its string fields (others kept as
// their text). Nothing when the line is not such an object.
std::optional<std::map<std::string, std::string>> readObject(std::string_view line) {
    std::map<std::string, std::string> fields;
    // The position is shared by both lambdas and the loop below; each step leaves it just past
    // what it has consumed.
    std::size_t i = 0;
    const auto skip = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
    };
    // Reads the quoted string that starts at i and undoes its escapes. Gives nothing when there is
    // no quote at i, an escape is cut short or the closing quote is missing.
    const auto string = [&]() -> std::optional<std::string> {
        if (i >= line.size() || line[i] != '"')
            return std::nullopt;
        std::string text;
        for (++i; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') {
                ++i;
                return text;
            }
            if (c != '\\') {
                text += c;
                continue;
            }
            if (++i >= line.size())
                return std::nullopt;
            switch (line[i]) {
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'u': {
                if (i + 4 >= line.size() || line.substr(i + 1, 4).find_first_not_of(
                                                "0123456789abcdefABCDEF") != std::string_view::npos)
                    return std::nullopt;
                const std::u16string unit(1, static_cast<char16_t>(std::stoul(
                                                 std::string(line.substr(i + 1, 4)), nullptr, 16)));
                text += platform::toUtf8(unit);
                i += 4;
                break;
            }
            default:
                // An escaped quote, backslash or slash stands for itself, and so does a character
                // with no case above.
                text += line[i];
            }
        }
        return std::nullopt;
    };
    skip();
    if (i >= line.size() || line[i++] != '{')
        return std::nullopt;
    for (;;) {
        skip();
        if (i < line.size() && line[i] == '}')
            return fields;
        const auto name = string();
        skip();
        if (!name || i >= line.size() || line[i++] != ':')
            return std::nullopt;
        skip();
        if (i < line.size() && line[i] == '"') {
            const auto value = string();
            if (!value)
                return std::nullopt;
            // When a name comes twice in the object, the later value wins.
            fields[*name] = *value;
        } else {
            // A number or null runs up to the next comma or brace and is kept as text: 5.042
            // becomes "5.042". This relies on the object being flat.
            const std::size_t end = line.find_first_of(",}", i);
            if (end == std::string_view::npos)
                return std::nullopt;
            fields[*name] = std::string(line.substr(i, end - i));
            i = end;
        }
        skip();
        if (i < line.size() && line[i] == ',') {
            ++i;
            continue;
        }
        if (i < line.size() && line[i] == '}')
            return fields;
        return std::nullopt;
    }
}

// Names the outcomes that leave a database to be done; other text, such as "previewed" or
// "converted, report failed", counts as ended. The words must match those that recordOutcome and
// notStartedRecord write.
bool endedConverted(const std::string& outcome) {
    return outcome != "failed" && outcome != "stopped" && outcome != "not started";
}

} // namespace

std::string isoUtc(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    // floor goes to the earlier second and day, also for times before 1970, so the time of day
    // left over is never negative. 18:15:00.900 is written as 18:15:00.
    const auto seconds = floor<std::chrono::seconds>(at);
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss time(seconds - day);
    return std::to_string(static_cast<int>(date.year())) + "-" +
           twoDigits(static_cast<unsigned>(date.month())) + "-" +
           twoDigits(static_cast<unsigned>(date.day())) + "T" +
           twoDigits(static_cast<unsigned>(time.hours().count())) + ":" +
           twoDigits(static_cast<unsigned>(time.minutes().count())) + ":" +
           twoDigits(static_cast<unsigned>(time.seconds().count())) + "Z";
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // char may be signed; without the cast the bytes of a UTF-8 sequence (0x80 and up) could
        // compare as below 0x20 and be escaped one by one. As it is, they pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            static const char* const kHex = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string recordOutcome(const Result& result) {
    // An interruption takes precedence over whatever outcome was stored, so the database is listed
    // by unfinishedIn.
    if (result.interruptedBy)
        return "stopped";
    switch (result.outcome) {
    case Outcome::Converted:
        return "converted";
    case Outcome::Previewed:
        return "previewed";
    case Outcome::Failed:
        return "failed";
    case Outcome::ReportFailed:
        return "converted, report failed";
    case Outcome::LeftAlone:
        return "left alone";
    case Outcome::Duplicate:
        return "duplicate";
    }
    // Reached only by a value outside the cases above; as "failed" it keeps the database among the
    // unfinished ones.
    return "failed";
}

std::string summaryRecord(const Result& r, std::chrono::system_clock::time_point callStart) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(r.duration).count();
    // The part after the point is padded to three digits by hand: 5042 ms gives 5 and 42, so one
    // zero is added for "5.042"; 7 ms gives "0.007".
    const std::string seconds =
        std::to_string(milliseconds / 1000) + "." +
        std::string(milliseconds % 1000 < 100 ? (milliseconds % 1000 < 10 ? "00" : "0") : "") +
        std::to_string(milliseconds % 1000);
    const auto& s = r.summary;
    // For other outcomes the counts are written as null, so that a reader can tell "not counted"
    // from a real 0.
    const bool counted = r.outcome == Outcome::Converted || r.outcome == Outcome::Previewed ||
                         r.outcome == Outcome::ReportFailed;
    const auto count = [counted](long long n) {
        return counted ? std::to_string(n) : std::string("null");
    };
    // ReportFailed is in both tests: such a record carries the counts of the conversion as well as
    // the failure fields.
    const bool failed = r.outcome == Outcome::Failed || r.outcome == Outcome::ReportFailed ||
                        r.outcome == Outcome::Duplicate;
    // The record has to stay on one line, because unfinishedIn splits at line ends. jsonString
    // sees to that by escaping the line breaks a label or a message may hold.
    std::string line =
        "{" + field("call", jsonString(isoUtc(callStart))) + "," +
        field("database", jsonString(r.target.label)) + "," +
        field("location", jsonString(platform::toUtf8(r.target.server))) + "," +
        field("outcome", jsonString(recordOutcome(r))) + "," +
        field("start", jsonString(isoUtc(r.started))) + "," + field("duration_s", seconds) + "," +
        field("rows_removed", count(s.duplicateRowsDeleted)) + "," +
        field("keys_kept", count(s.duplicateKeysKept)) + "," +
        field("groups_converted", count(s.groupsConverted)) + "," +
        field("groups_skipped", count(s.groupsSkipped)) + "," +
        field("products_rekeyed", count(s.productsRekeyed)) + "," +
        field("products_converted_before", count(s.productsAlreadyConverted)) + "," +
        field("products_repeated", count(s.productsRepeatedDescription)) + "," +
        field("report_rows",
              r.reportRows && counted ? std::to_string(*r.reportRows) : std::string("null")) +
        "," +
        field("failure_code", failed && r.failureStage != FailureStage::None
                                  ? jsonString(failureStageName(r.failureStage))
                                  : std::string("null")) +
        "," +
        field("engine_code",
              r.databaseCode != 0 ? std::to_string(r.databaseCode) : std::string("null")) +
        "," +
        field("failure",
              failed && !r.message.empty() ? jsonString(r.message) : std::string("null")) +
        "}";
    return line;
}

// Only the fields known before a run are written. unfinishedIn needs no more than "database" and
// "outcome", so it reads this short form like a full record.
std::string notStartedRecord(const Target& target,
                             std::chrono::system_clock::time_point callStart) {
    return "{" + field("call", jsonString(isoUtc(callStart))) + "," +
           field("database", jsonString(target.label)) + "," +
           field("location", jsonString(platform::toUtf8(target.server))) + "," +
           field("outcome", jsonString("not started")) + "}";
}

// Blank lines are skipped but still counted, so the number in a problem is the line's place in the
// text. The first line that is not a record ends the reading with a problem and no databases, as
// the list is filled only after the loop.
Unfinished unfinishedIn(std::string_view text) {
    // Each database's last record decides; the order is that of those records.
    std::vector<std::pair<std::string, std::string>> last; // database, outcome
    std::size_t start = 0;
    int number = 0;
    Unfinished result;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // After a last line without a line end, start lies one past the size, which ends the loop.
        start = end + 1;
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        const auto object = readObject(line);
        if (!object || !object->count("database") || !object->count("outcome")) {
            result.problem = "line " + std::to_string(number) +
                             " is not a record of a database (a JSON object with \"database\" "
                             "and \"outcome\")";
            return result;
        }
        const std::string& name = object->at("database");
        // Erasing before appending moves a database to the place of its newest record. After "A
        // failed", "B stopped", "A failed" the order is B, A; had the third been "A converted",
        // only B would be returned.
        std::erase_if(last, [&name](const auto& entry) { return entry.first == name; });
        last.emplace_back(name, object->at("outcome"));
    }
    for (const auto& [name, outcome] : last)
        if (!endedConverted(outcome))
            result.databases.push_back(name);
    return result;
}

// Opens for appending, so records of earlier calls stay in the file. A failed open does not throw:
// the reason is kept, add does nothing from then on and finish returns it.
SummaryFile::SummaryFile(std::string file, std::chrono::system_clock::time_point callStart)
    : fFile(std::move(file)), fCallStart(callStart) {
    const std::filesystem::path path(platform::fromUtf8(fFile));
#ifdef _WIN32
    fStream = _wfopen(path.c_str(), L"ab");
#else
    fStream = std::fopen(path.c_str(), "ab");
#endif
    if (fStream == nullptr)
        fProblem = "cannot open the summary file " + fFile + ": " + std::strerror(errno);
}

// finish sets the stream to null, so it is closed here only when finish was not called.
SummaryFile::~SummaryFile() {
    if (fStream != nullptr)
        std::fclose(fStream);
}

void SummaryFile::add(const Result& result) {
    put(summaryRecord(result, fCallStart));
}

void SummaryFile::addNotStarted(const Target& target) {
    put(notStartedRecord(target, fCallStart));
}

// Flushing after each line hands it to the system at once, so the records of databases already
// done are not lost from the buffer if the program ends early. After a problem nothing more is
// written, which also keeps the first message from being replaced.
void SummaryFile::put(const std::string& line) {
    if (fStream == nullptr || fProblem)
        return;
    const std::string text = line + "\n";
    if (std::fwrite(text.data(), 1, text.size(), fStream) != text.size() ||
        std::fflush(fStream) != 0)
        fProblem = "cannot write the summary file " + fFile + ": " + std::strerror(errno);
}

std::optional<std::string> SummaryFile::finish() {
    if (fStream != nullptr) {
        // Closing can be the step where a write error shows, so its result counts too, but it does
        // not replace an earlier problem.
        if (std::fclose(fStream) != 0 && !fProblem)
            fProblem = "cannot write the summary file " + fFile + ": " + std::strerror(errno);
        fStream = nullptr;
    }
    return fProblem;
}

} // namespace convert
