#include "data/Query.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/FbClient.h"
#include "data/Prepared.h"
#include "platform/AnsiCodePage.h"
#include "platform/TextConv.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace data {
namespace {

using fbclient::Status;

// UTF8 is the connection's character set; a column of another set arrives in it too, except
// NONE and OCTETS, which are passed through byte for byte.
constexpr unsigned kUtf8 = 4;
constexpr unsigned kOctets = 1;
constexpr unsigned kNone = 0;
constexpr unsigned kMaxVarying = 32765;

bool withoutCharSet(unsigned charSet) {
    return (charSet & 0xFF) == kNone || (charSet & 0xFF) == kOctets;
}

unsigned bytesPerChar(unsigned charSet) {
    switch (charSet & 0xFF) {
    case 4: // UTF8
        return 4;
    case 3: // UNICODE_FSS
        return 3;
    default:
        return 1;
    }
}

template <typename T>
T load(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::string scaledText(std::int64_t value, int scale) {
    if (scale >= 0) {
        std::string text = std::to_string(value);
        if (value != 0)
            text.append(static_cast<size_t>(scale), '0');
        return text;
    }
    const bool negative = value < 0;
    // Digits of the magnitude, computed unsigned so the smallest value has one too.
    std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(value) : std::uint64_t(value);
    std::string digits = std::to_string(magnitude);
    const size_t decimals = static_cast<size_t>(-scale);
    if (digits.size() <= decimals)
        digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, 1, '.');
    return negative ? "-" + digits : digits;
}

std::int64_t scaledInteger(std::int64_t value, int scale, const std::u16string& name) {
    if (scale == 0)
        return value;
    if (scale > 0) {
        std::int64_t result = value;
        for (int i = 0; i < scale; ++i) {
            if (result > std::numeric_limits<std::int64_t>::max() / 10 ||
                result < std::numeric_limits<std::int64_t>::min() / 10)
                throw suite::Error("The value of field " + platform::toUtf8(name) +
                                   " is too large for an integer");
            result *= 10;
        }
        return result;
    }
    std::int64_t divisor = 1;
    for (int i = 0; i < -scale && i < 18; ++i)
        divisor *= 10;
    if (-scale > 18)
        return 0;
    std::int64_t quotient = value / divisor;
    std::int64_t remainder = value % divisor;
    // Half away from zero.
    if (remainder >= 0 ? remainder * 2 >= divisor : -remainder * 2 >= divisor)
        quotient += value < 0 ? -1 : 1;
    return quotient;
}

std::string doubleText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

std::string two(unsigned v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

std::string dateText(ISC_DATE date) {
    unsigned y = 0, m = 0, d = 0;
    fbclient::util()->decodeDate(date, &y, &m, &d);
    std::string year = std::to_string(y);
    if (year.size() < 4)
        year.insert(0, 4 - year.size(), '0');
    return year + "-" + two(m) + "-" + two(d);
}

std::string timeText(ISC_TIME time) {
    unsigned h = 0, m = 0, s = 0, f = 0;
    fbclient::util()->decodeTime(time, &h, &m, &s, &f);
    std::string text = two(h) + ":" + two(m) + ":" + two(s);
    if (f != 0) {
        std::string frac = std::to_string(f);
        frac.insert(0, 4 - std::min<size_t>(4, frac.size()), '0');
        text += "." + frac;
    }
    return text;
}

// Strict decimal: an optional sign and digits, nothing else.
bool parseInteger(const std::string& text, std::int64_t& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end || (*begin == '-' && begin + 1 == end))
        return false;
    auto [ptr, ec] = std::from_chars(begin, end, out);
    return ec == std::errc() && ptr == end;
}

std::u16string upperAscii(std::u16string text) {
    for (auto& c : text)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    return text;
}

} // namespace

// ---- Field ------------------------------------------------------------------------------

const detail::Column& Field::column() const {
    return fQuery->fColumns[static_cast<size_t>(fIndex)];
}

const std::u16string& Field::name() const {
    return column().name;
}

const unsigned char* Field::data() const {
    fQuery->requireActive();
    if (fQuery->fRowCount == 0)
        return nullptr;
    return fQuery->fRows.data() + static_cast<size_t>(fQuery->fRow) * fQuery->fRowLength;
}

const unsigned char* Field::value() const {
    const unsigned char* row = data();
    const detail::Column& c = column();
    if (!row || load<std::int16_t>(row + c.nullOffset) != 0)
        return nullptr;
    return row + c.offset;
}

bool Field::isNull() const {
    return !value();
}

std::u16string Field::asText() const {
    const unsigned char* p = value();
    if (!p)
        return {};
    const detail::Column& c = column();
    switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
        if (withoutCharSet(c.charSet))
            return platform::decodeKeepingBytes(asBytes(), fQuery->fConnection.ansiCodePage());
        break;
    default:
        break;
    }
    switch (c.type) {
    case SQL_TEXT: {
        std::u16string text =
            platform::fromUtf8(std::string_view(reinterpret_cast<const char*>(p), c.length));
        // A multi-byte CHAR(n) arrives padded to its byte size: keep its n characters.
        const unsigned bpc = bytesPerChar(c.charSet);
        if (bpc > 1) {
            size_t chars = c.length / bpc, i = 0;
            for (size_t k = 0; k < chars && i < text.size(); ++k)
                i += (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
            text.resize(i);
        }
        return text;
    }
    case SQL_VARYING: {
        const auto len = load<std::uint16_t>(p);
        return platform::fromUtf8(std::string_view(reinterpret_cast<const char*>(p + 2), len));
    }
    case SQL_SHORT:
        return platform::fromUtf8(scaledText(load<std::int16_t>(p), c.scale));
    case SQL_LONG:
        return platform::fromUtf8(scaledText(load<std::int32_t>(p), c.scale));
    case SQL_INT64:
        return platform::fromUtf8(scaledText(load<std::int64_t>(p), c.scale));
    case SQL_FLOAT:
        return platform::fromUtf8(doubleText(load<float>(p)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return platform::fromUtf8(doubleText(load<double>(p)));
    case SQL_TYPE_DATE:
        return platform::fromUtf8(dateText(load<ISC_DATE>(p)));
    case SQL_TYPE_TIME:
        return platform::fromUtf8(timeText(load<ISC_TIME>(p)));
    case SQL_TIMESTAMP: {
        const auto ts = load<ISC_TIMESTAMP>(p);
        return platform::fromUtf8(dateText(ts.timestamp_date) + " " + timeText(ts.timestamp_time));
    }
    case SQL_BOOLEAN:
        return *p ? u"True" : u"False";
    case SQL_BLOB:
        return platform::fromUtf8(fQuery->fBlobs[load<std::uint64_t>(p)]);
    case SQL_NULL:
        return {};
    default:
        throw suite::Error("Field " + platform::toUtf8(c.name) + " has a type (" +
                           std::to_string(c.type) + ") that cannot be read");
    }
}

std::string Field::asBytes() const {
    const unsigned char* p = value();
    if (!p)
        return {};
    const detail::Column& c = column();
    switch (c.type) {
    case SQL_TEXT:
        return std::string(reinterpret_cast<const char*>(p), c.length);
    case SQL_VARYING:
        return std::string(reinterpret_cast<const char*>(p + 2), load<std::uint16_t>(p));
    case SQL_BLOB:
        return fQuery->fBlobs[load<std::uint64_t>(p)];
    default:
        return platform::toUtf8(asText());
    }
}

std::int64_t Field::asLargeInt() const {
    const detail::Column& c = column();
    const unsigned char* p = value();
    const bool null = !p;
    switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: {
        // Converted from the text: a null text is the empty text, which is no number.
        const std::string text = null ? std::string() : platform::toUtf8(asText());
        std::int64_t value = 0;
        if (!parseInteger(text, value))
            throw suite::Error("'" + text + "' is not a valid integer value (field " +
                               platform::toUtf8(c.name) + ")");
        return value;
    }
    default:
        break;
    }
    if (null)
        return 0;
    switch (c.type) {
    case SQL_SHORT:
        return scaledInteger(load<std::int16_t>(p), c.scale, c.name);
    case SQL_LONG:
        return scaledInteger(load<std::int32_t>(p), c.scale, c.name);
    case SQL_INT64:
        return scaledInteger(load<std::int64_t>(p), c.scale, c.name);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        const double d = c.type == SQL_FLOAT ? load<float>(p) : load<double>(p);
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            throw suite::Error("The value of field " + platform::toUtf8(c.name) +
                               " is too large for an integer");
        return std::llround(d);
    }
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    case SQL_NULL:
        return 0;
    default:
        throw suite::Error("Field " + platform::toUtf8(c.name) + " cannot be read as an integer");
    }
}

std::int32_t Field::asInteger() const {
    const std::int64_t value = asLargeInt();
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        const detail::Column& c = column();
        if (c.type == SQL_TEXT || c.type == SQL_VARYING || c.type == SQL_BLOB)
            throw suite::Error("'" + std::to_string(value) +
                               "' is not a valid integer value (field " + platform::toUtf8(c.name) +
                               ")");
        throw suite::Error("The value " + std::to_string(value) + " of field " +
                           platform::toUtf8(c.name) + " is out of the integer range");
    }
    return static_cast<std::int32_t>(value);
}

// ---- Query ------------------------------------------------------------------------------

Query::Query(Connection& connection) : fConnection(connection) {}

Query::~Query() = default;

void Query::close() {
    fActive = false;
    fEof = true;
    fRowCount = 0;
    fRow = 0;
    fRowLength = 0;
    fColumns.clear();
    fRows.clear();
    fRows.shrink_to_fit();
    fBlobs.clear();
}

void Query::setSQL(const std::u16string& text, ParamStyle style) {
    close();
    fSql = text;
    fStyle = style;
    fParamNames = translateParams(text, style).names;
    fValues.assign(fParamNames.size(), Value{});
    fRowsAffected = 0;
}

void Query::checkParamIndex(int index) const {
    if (index < 0 || index >= paramCount())
        throw suite::Error("Parameter index " + std::to_string(index) +
                           " out of range: the statement has " + std::to_string(paramCount()) +
                           " parameters");
}

const std::u16string& Query::paramName(int index) const {
    checkParamIndex(index);
    return fParamNames[static_cast<size_t>(index)];
}

void Query::paramAsText(int index, const std::u16string& value) {
    checkParamIndex(index);
    // Checked before it is stored: a refused value must not reach the input message.
    std::string text = platform::toUtf8(value);
    if (text.size() > kMaxVarying)
        throw suite::Error("The text for parameter " + std::to_string(index) + " is too long");
    Value& v = fValues[static_cast<size_t>(index)];
    v.kind = Value::Text;
    v.text = std::move(text);
    v.wide = value;
}

void Query::paramAsInteger(int index, std::int64_t value) {
    checkParamIndex(index);
    Value& v = fValues[static_cast<size_t>(index)];
    v.kind = Value::Integer;
    v.integer = value;
    v.text.clear();
}

void Query::paramAsBytes(int index, const std::string& value) {
    checkParamIndex(index);
    if (value.size() > kMaxVarying)
        throw suite::Error("The value for parameter " + std::to_string(index) + " is too long");
    Value& v = fValues[static_cast<size_t>(index)];
    v.kind = Value::Bytes;
    v.text = value;
}

void Query::paramAsNull(int index) {
    checkParamIndex(index);
    fValues[static_cast<size_t>(index)] = Value{Value::Null, {}, {}, 0};
}

void Query::requireActive() const {
    if (!fActive)
        throw suite::Error("The query is not open");
}

void Query::open() {
    run(true);
}

void Query::execute() {
    run(false);
}

namespace {

// Builds (when the shape changed) and fills the input message of a prepared statement.
template <typename Values>
void bindInput(detail::Prepared& p, const Values& values, const std::string& codePage,
               std::vector<unsigned char>& buffer) {
    const auto& markers = p.translated.markers;
    const size_t n = markers.size();
    if (n == 0)
        return;

    using Slot = detail::InputSlot;
    using Kind = std::remove_cvref_t<decltype(values[0].kind)>;
    // What each parameter sends: a text for a parameter without a character set goes in the
    // code page, so that a key read from such a column matches its own bytes.
    std::vector<std::string> ansi(n);
    std::vector<const std::string*> payload(n);
    std::vector<Slot> wanted(n);
    bool rebuild = !p.inMeta || p.inSlots.size() != n;
    for (size_t k = 0; k < n; ++k) {
        const auto& v = values[static_cast<size_t>(markers[k])];
        const bool inCodePage =
            v.kind == Kind::Text && k < p.inWithoutCharSet.size() && p.inWithoutCharSet[k];
        if (inCodePage)
            ansi[k] = platform::encodeKeepingBytes(v.wide, codePage);
        payload[k] = inCodePage ? &ansi[k] : &v.text;
        Slot have = rebuild ? Slot{} : p.inSlots[k];
        switch (v.kind) {
        case Kind::Text:
        case Kind::Bytes: {
            const auto len = static_cast<unsigned>(payload[k]->size());
            const auto kind = inCodePage             ? Slot::Ansi
                              : v.kind == Kind::Text ? Slot::Text
                                                     : Slot::Bytes;
            if (have.kind == kind && have.capacity >= len) {
                wanted[k] = have;
            } else {
                wanted[k] = {kind, std::min(kMaxVarying, std::max(len, 2 * have.capacity))};
                wanted[k].capacity = std::max(wanted[k].capacity, std::max(len, 32u));
                wanted[k].capacity = std::min(wanted[k].capacity, kMaxVarying);
                rebuild = true;
            }
            break;
        }
        case Kind::Integer:
            wanted[k] = {Slot::Integer, 8};
            rebuild = rebuild || have.kind != Slot::Integer;
            break;
        default:
            // A null fits any slot already built.
            wanted[k] = rebuild || have.kind == Slot::Null ? Slot{Slot::Null, 1} : have;
            break;
        }
    }

    if (rebuild) {
        if (p.inMeta) {
            p.inMeta->release();
            p.inMeta = nullptr;
        }
        Status status;
        Firebird::IMetadataBuilder* builder =
            fbclient::master()->getMetadataBuilder(status.get(), static_cast<unsigned>(n));
        status.check();
        for (unsigned k = 0; k < n; ++k) {
            const Slot& s = wanted[k];
            if (s.kind == Slot::Integer) {
                builder->setType(status.get(), k, SQL_INT64 + 1);
                builder->setLength(status.get(), k, sizeof(std::int64_t));
                builder->setScale(status.get(), k, 0);
            } else {
                builder->setType(status.get(), k, SQL_VARYING + 1);
                builder->setLength(status.get(), k, s.capacity);
                builder->setCharSet(status.get(), k,
                                    s.kind == Slot::Bytes  ? kOctets
                                    : s.kind == Slot::Ansi ? kNone
                                                           : kUtf8);
            }
            builder->setSubType(status.get(), k, 0);
        }
        Firebird::IMessageMetadata* meta = nullptr;
        if (!status.failed())
            meta = builder->getMetadata(status.get());
        builder->release();
        if (status.failed()) {
            if (meta)
                meta->release();
            status.raise();
        }
        p.inMeta = meta;
        p.inSlots = wanted;
        p.inOffsets.assign(n, 0);
        p.inNullOffsets.assign(n, 0);
        for (unsigned k = 0; k < n; ++k) {
            p.inOffsets[k] = meta->getOffset(status.get(), k);
            p.inNullOffsets[k] = meta->getNullOffset(status.get(), k);
        }
        p.inLength = meta->getMessageLength(status.get());
        status.check();
    }

    buffer.assign(p.inLength, 0);
    for (size_t k = 0; k < n; ++k) {
        const auto& v = values[static_cast<size_t>(markers[k])];
        unsigned char* field = buffer.data() + p.inOffsets[k];
        const std::int16_t nullFlag =
            (v.kind == Kind::Text || v.kind == Kind::Bytes || v.kind == Kind::Integer) ? 0 : -1;
        std::memcpy(buffer.data() + p.inNullOffsets[k], &nullFlag, sizeof nullFlag);
        if (nullFlag)
            continue;
        if (p.inSlots[k].kind == detail::InputSlot::Integer) {
            std::memcpy(field, &v.integer, sizeof v.integer);
        } else {
            const auto len = static_cast<std::uint16_t>(payload[k]->size());
            std::memcpy(field, &len, sizeof len);
            std::memcpy(field + 2, payload[k]->data(), len);
        }
    }
}

std::string readBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                     ISC_QUAD id) {
    Status status;
    Firebird::IBlob* blob = attachment->openBlob(status.get(), transaction, &id, 0, nullptr);
    if (status.failed() || !blob) {
        if (blob)
            blob->release();
        status.raise();
    }
    std::string content;
    char chunk[16384];
    for (;;) {
        unsigned got = 0;
        const int result = blob->getSegment(status.get(), sizeof chunk, chunk, &got);
        if (result == Firebird::IStatus::RESULT_OK || result == Firebird::IStatus::RESULT_SEGMENT)
            content.append(chunk, got);
        else
            break;
    }
    if (status.failed()) {
        blob->release();
        status.raise();
    }
    blob->close(status.get());
    if (status.failed()) {
        blob->release();
        status.raise();
    }
    return content;
}

} // namespace

void Query::run(bool wantRows) {
    close();
    fRowsAffected = 0;
    if (fSql.empty())
        throw suite::Error("The query has no statement text");

    Connection& conx = fConnection;
    const bool own = conx.needsOwnTransaction(fOwnTransaction ? OwnTransaction::WhenNoneActive
                                                              : OwnTransaction::No);
    conx.open();
    if (own)
        conx.fTransaction = conx.beginTransaction();
    try {
        detail::Prepared& p = conx.prepared(fSql, fStyle);
        if (wantRows && !p.returnsRows && p.columns.empty())
            throw suite::Error("The statement returns no result set");
        bindInput(p, fValues, conx.ansiCodePage(), fInput);
        Firebird::IMessageMetadata* inMeta = p.translated.markers.empty() ? nullptr : p.inMeta;
        unsigned char* inBuffer = p.translated.markers.empty() ? nullptr : fInput.data();

        std::vector<size_t> blobColumns;
        for (size_t i = 0; i < p.columns.size(); ++i)
            if (p.columns[i].type == SQL_BLOB)
                blobColumns.push_back(i);
        auto keepBlobs = [&](unsigned char* row) {
            for (size_t i : blobColumns) {
                const detail::Column& c = p.columns[i];
                if (load<std::int16_t>(row + c.nullOffset) != 0)
                    continue;
                fBlobs.push_back(readBlob(conx.attachment(), conx.transaction(),
                                          load<ISC_QUAD>(row + c.offset)));
                const std::uint64_t index = fBlobs.size() - 1;
                std::memcpy(row + c.offset, &index, sizeof index);
            }
        };

        Status status;
        std::vector<unsigned char> rows;
        int rowCount = 0;
        ++conx.fExecuteCount;
        if (p.returnsRows) {
            Firebird::IResultSet* cursor = p.statement->openCursor(status.get(), conx.transaction(),
                                                                   inMeta, inBuffer, p.outMeta, 0);
            if (status.failed() || !cursor) {
                if (cursor)
                    cursor->release();
                status.raise();
            }
            try {
                for (;;) {
                    rows.resize(rows.size() + p.outLength);
                    unsigned char* row = rows.data() + rows.size() - p.outLength;
                    const int result = cursor->fetchNext(status.get(), row);
                    if (result != Firebird::IStatus::RESULT_OK) {
                        rows.resize(rows.size() - p.outLength);
                        status.check();
                        break;
                    }
                    keepBlobs(row);
                    ++rowCount;
                }
                cursor->close(status.get());
                status.check();
            } catch (...) {
                cursor->release();
                throw;
            }
        } else {
            rows.assign(p.outLength, 0);
            Firebird::ITransaction* after = p.statement->execute(
                status.get(), conx.transaction(), inMeta, inBuffer,
                p.columns.empty() ? nullptr : p.outMeta, p.columns.empty() ? nullptr : rows.data());
            // On failure the transaction is untouched and stays usable.
            status.check();
            conx.adoptTransaction(after);
            fRowsAffected =
                static_cast<std::int64_t>(p.statement->getAffectedRecords(status.get()));
            status.check();
            if (p.columns.empty()) {
                rows.clear();
            } else {
                keepBlobs(rows.data());
                rowCount = 1;
            }
        }

        if (own && conx.inTransaction())
            conx.commit();

        if (wantRows) {
            fColumns = p.columns;
            fRowLength = p.outLength;
            fRows = std::move(rows);
            fRowCount = rowCount;
            fRow = 0;
            fEof = rowCount == 0;
            fActive = true;
        } else {
            fBlobs.clear();
        }
    } catch (...) {
        if (own)
            conx.rollbackQuietly();
        close();
        throw;
    }
}

void Query::first() {
    requireActive();
    fRow = 0;
    fEof = fRowCount == 0;
}

void Query::last() {
    requireActive();
    fRow = fRowCount > 0 ? fRowCount - 1 : 0;
    fEof = true;
}

void Query::next() {
    requireActive();
    if (fRow + 1 < fRowCount) {
        ++fRow;
        fEof = false;
    } else {
        fEof = true;
    }
}

int Query::fieldCount() const {
    return fActive ? static_cast<int>(fColumns.size()) : 0;
}

Field Query::field(int index) const {
    requireActive();
    if (index < 0 || index >= fieldCount())
        throw suite::Error("Field index " + std::to_string(index) +
                           " out of range: the result has " + std::to_string(fieldCount()) +
                           " fields");
    return Field(this, index);
}

std::optional<Field> Query::findField(const std::u16string& name) const {
    if (!fActive)
        return std::nullopt;
    const std::u16string wanted = upperAscii(name);
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (upperAscii(fColumns[i].name) == wanted)
            return Field(this, static_cast<int>(i));
    return std::nullopt;
}

Field Query::fieldByName(const std::u16string& name) const {
    if (auto f = findField(name))
        return *f;
    throw suite::Error("Field '" + platform::toUtf8(name) + "' not found");
}

} // namespace data
