#include "engine/UndoRecord.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace engine {

namespace {

constexpr std::string_view kFirstLine = "Vellicor undo record\t1";
constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string unescaped(std::string_view text, int line) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            throw UndoRecordError("line " + std::to_string(line) + ": a text ends in \\");
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        default:
            throw UndoRecordError("line " + std::to_string(line) + ": unknown escape \\" + text[i]);
        }
    }
    return out;
}

std::string valueField(const RecordedValue& value) {
    switch (value.kind) {
    case RecordedValue::Kind::Null:
        return "~";
    case RecordedValue::Kind::Text:
        return "t" + escaped(value.data);
    case RecordedValue::Kind::Bytes:
        return "b" + base64(value.data);
    }
    return "~";
}

RecordedValue parseValue(std::string_view field, int line) {
    if (field == "~")
        return {};
    if (field.starts_with('t'))
        return RecordedValue::text(unescaped(field.substr(1), line));
    if (field.starts_with('b')) {
        try {
            return RecordedValue::bytes(fromBase64(field.substr(1)));
        } catch (const UndoRecordError& e) {
            throw UndoRecordError("line " + std::to_string(line) + ": " + e.what());
        }
    }
    throw UndoRecordError("line " + std::to_string(line) +
                          ": not a value: " + std::string(field.substr(0, 20)));
}

constexpr std::array<std::pair<ColumnKind, std::string_view>, 4> kKinds = {{
    {ColumnKind::Value, "value"},
    {ColumnKind::Bytes, "bytes"},
    {ColumnKind::TextBlob, "text-blob"},
    {ColumnKind::BytesBlob, "bytes-blob"},
}};

std::string_view kindName(ColumnKind kind) {
    for (const auto& [k, name] : kKinds)
        if (k == kind)
            return name;
    return "value";
}

std::string hex(std::uint64_t value, int digits) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%0*llx", digits, static_cast<unsigned long long>(value));
    return buffer;
}

std::uint64_t parseHex(std::string_view text, int line) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw UndoRecordError("line " + std::to_string(line) + ": not a hexadecimal number");
    return value;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            return out;
        start = tab + 1;
    }
}

class Writer {
public:
    void line(std::initializer_list<std::string_view> parts) {
        bool first = true;
        for (const auto part : parts) {
            if (!first)
                fText += '\t';
            fText += part;
            first = false;
        }
        fText += '\n';
        ++fLines;
    }
    void line(const std::vector<std::string>& parts) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                fText += '\t';
            fText += parts[i];
        }
        fText += '\n';
        ++fLines;
    }
    std::string finish() {
        const std::string count = std::to_string(fLines);
        const std::string sum = hex(crc32(fText), 8);
        fText += "end\t" + count + "\t" + sum + "\n";
        return std::move(fText);
    }

private:
    std::string fText;
    int fLines = 0;
};

} // namespace

std::string recordText(const UndoRecord& record) {
    Writer w;
    w.line({kFirstLine});
    w.line({"# Puts back what one conversion changed: vellicor-convert --undo THIS-FILE "
            "(--dry-run first shows it)."});
    w.line({"database", escaped(record.database)});
    w.line({"location", escaped(record.location)});
    w.line({"created", escaped(record.created)});
    w.line({"written", escaped(record.written)});
    for (const auto& table : record.tables) {
        w.line({"table", escaped(table.name)});
        std::vector<std::string> key{"key"};
        for (const auto& k : table.key)
            key.push_back(escaped(k));
        w.line(key);
        std::vector<std::string> columns{"columns"}, kinds{"kinds"};
        for (const auto& c : table.columns) {
            columns.push_back(escaped(c.name));
            kinds.emplace_back(kindName(c.kind));
        }
        w.line(columns);
        w.line(kinds);
        for (const auto& row : table.removed) {
            std::vector<std::string> line{"removed"};
            for (const auto& v : row.values)
                line.push_back(valueField(v));
            w.line(line);
        }
        for (const auto& row : table.changed) {
            std::vector<std::string> line{"changed"};
            for (const auto& v : row.key)
                line.push_back(valueField(v));
            line.push_back(hex(row.digest, 16));
            for (const auto& [column, value] : row.before) {
                line.push_back(escaped(column));
                line.push_back(valueField(value));
            }
            w.line(line);
        }
    }
    return w.finish();
}

UndoRecord parseRecord(std::string_view text) {
    // The last line holds the count and the sum of those before it.
    if (!text.ends_with('\n'))
        throw UndoRecordError("the record is cut short: it does not end with its closing line");
    const std::size_t lastStart = text.rfind('\n', text.size() - 2);
    const std::size_t bodyEnd = lastStart == std::string_view::npos ? 0 : lastStart + 1;
    const auto last = fields(text.substr(bodyEnd, text.size() - 1 - bodyEnd));
    if (last.size() != 3 || last[0] != "end")
        throw UndoRecordError("the record is cut short: it does not end with its closing line");
    const std::string_view body = text.substr(0, bodyEnd);
    if (parseHex(last[2], 0) != crc32(body))
        throw UndoRecordError("the record is damaged: its check sum does not match its lines");

    UndoRecord record;
    RecordedTable* table = nullptr;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < body.size()) {
        const std::size_t end = body.find('\n', start);
        const std::string_view line = body.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kFirstLine)
                throw UndoRecordError("not an undo record of this program (line 1)");
            continue;
        }
        if (line.starts_with('#'))
            continue;
        const auto f = fields(line);
        const std::string_view what = f[0];
        const auto need = [&](std::size_t count) {
            if (f.size() < count)
                throw UndoRecordError("line " + std::to_string(lineNumber) + ": too few fields");
        };
        const auto needTable = [&] {
            if (!table)
                throw UndoRecordError("line " + std::to_string(lineNumber) +
                                      ": a row before its table");
        };
        if (what == "database" || what == "location" || what == "created" || what == "written") {
            need(2);
            std::string value = unescaped(f[1], lineNumber);
            (what == "database"   ? record.database
             : what == "location" ? record.location
             : what == "created"  ? record.created
                                  : record.written) = std::move(value);
        } else if (what == "table") {
            need(2);
            table = &record.tables.emplace_back();
            table->name = unescaped(f[1], lineNumber);
        } else if (what == "key") {
            needTable();
            for (std::size_t i = 1; i < f.size(); ++i)
                table->key.push_back(unescaped(f[i], lineNumber));
        } else if (what == "columns") {
            needTable();
            for (std::size_t i = 1; i < f.size(); ++i)
                table->columns.push_back({unescaped(f[i], lineNumber), ColumnKind::Value});
        } else if (what == "kinds") {
            needTable();
            if (f.size() != table->columns.size() + 1)
                throw UndoRecordError("line " + std::to_string(lineNumber) +
                                      ": not one kind for each column");
            for (std::size_t i = 1; i < f.size(); ++i) {
                bool known = false;
                for (const auto& [kind, name] : kKinds)
                    if (f[i] == name) {
                        table->columns[i - 1].kind = kind;
                        known = true;
                    }
                if (!known)
                    throw UndoRecordError("line " + std::to_string(lineNumber) +
                                          ": unknown column kind " + std::string(f[i]));
            }
        } else if (what == "removed") {
            needTable();
            if (f.size() != table->columns.size() + 1)
                throw UndoRecordError("line " + std::to_string(lineNumber) +
                                      ": not one value for each column");
            RemovedRow& row = table->removed.emplace_back();
            for (std::size_t i = 1; i < f.size(); ++i)
                row.values.push_back(parseValue(f[i], lineNumber));
        } else if (what == "changed") {
            needTable();
            const std::size_t keys = table->key.size();
            if (f.size() < keys + 2 || (f.size() - keys - 2) % 2 != 0)
                throw UndoRecordError("line " + std::to_string(lineNumber) +
                                      ": a changed row needs its key, digest and columns");
            ChangedRow& row = table->changed.emplace_back();
            for (std::size_t i = 1; i <= keys; ++i)
                row.key.push_back(parseValue(f[i], lineNumber));
            row.digest = parseHex(f[keys + 1], lineNumber);
            for (std::size_t i = keys + 2; i < f.size(); i += 2)
                row.before.emplace_back(unescaped(f[i], lineNumber),
                                        parseValue(f[i + 1], lineNumber));
        } else {
            throw UndoRecordError("line " + std::to_string(lineNumber) + ": unknown line \"" +
                                  std::string(what.substr(0, 20)) + "\"");
        }
    }
    if (std::to_string(lineNumber) != last[1])
        throw UndoRecordError("the record's line count does not match its closing line");
    if (lineNumber == 0)
        throw UndoRecordError("not an undo record of this program (line 1)");
    return record;
}

std::uint64_t rowDigest(const std::vector<RecordedValue>& values) {
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](unsigned char byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    for (const auto& v : values) {
        mix(static_cast<unsigned char>(v.kind));
        for (int shift = 0; shift < 64; shift += 8)
            mix(static_cast<unsigned char>(static_cast<std::uint64_t>(v.data.size()) >> shift));
        for (const char c : v.data)
            mix(static_cast<unsigned char>(c));
    }
    return h;
}

std::string keyText(const std::vector<std::string>& columns,
                    const std::vector<RecordedValue>& values) {
    std::string text;
    for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        if (i > 0)
            text += ", ";
        const auto& v = values[i];
        text += columns[i] + "=" +
                (v.isNull() ? std::string("null")
                 : v.kind == RecordedValue::Kind::Bytes
                     ? "0x" +
                           [&] {
                               std::string h;
                               for (const char c : v.data)
                                   h += hex(static_cast<unsigned char>(c), 2);
                               return h;
                           }()
                     : v.data);
    }
    return text;
}

std::string base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += kBase64[n & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string fromBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        throw UndoRecordError("not base64: its length is not a multiple of 4");
    const auto digit = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int d[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=' && last && j >= 2) {
                d[j] = 0;
                ++padding;
                continue;
            }
            d[j] = padding > 0 ? -1 : digit(c);
            if (d[j] < 0)
                throw UndoRecordError("not base64: a character outside its alphabet");
        }
        const std::uint32_t n = (d[0] << 18) | (d[1] << 12) | (d[2] << 6) | d[3];
        out += static_cast<char>(n >> 16);
        if (padding < 2)
            out += static_cast<char>((n >> 8) & 255);
        if (padding < 1)
            out += static_cast<char>(n & 255);
    }
    return out;
}

std::uint32_t crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace engine
