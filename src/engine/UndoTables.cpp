/*
 * Reads a table's columns and primary key from the Firebird system tables, and turns column values
 * into recorded values and back. tableShape gives each column a kind; readValue uses that kind to
 * choose between text and raw bytes, while bindValue needs only the kind stored in the recorded
 * value. Queries run in the caller's transaction, and apart from the constant list of written
 * tables nothing is kept between calls.
 */
#include "engine/UndoTables.h"

#include "data/Transaction.h"
#include "platform/TextConv.h"

namespace engine::undo {

namespace {

// Stored columns in their order, with what their type asks of the record: field types 14
// (CHAR), 37 (VARCHAR), 261 (BLOB); character sets 0 (NONE) and 1 (OCTETS); BLOB sub-type 1 is
// text.
constexpr const char16_t* kColumns =
    u"select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, coalesce(f.RDB$FIELD_SUB_TYPE, 0), "
    u"coalesce(f.RDB$CHARACTER_SET_ID, 0), iif(f.RDB$COMPUTED_BLR is null, 0, 1) "
    u"from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
    u"where rf.RDB$RELATION_NAME = :T order by rf.RDB$FIELD_POSITION";
// Ordered by position in the index, so TableShape::key lists a compound key's columns in the order
// eachRow selects and records them.
constexpr const char16_t* kPrimaryKey =
    u"select trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS c "
    u"join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
    u"where c.RDB$RELATION_NAME = :T and c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
    u"order by s.RDB$FIELD_POSITION";
constexpr const char16_t* kIdentity = u"select MON$CREATION_DATE from MON$DATABASE";

// Character data in sets 0 and 1 has no encoding to convert from, so it is kept as bytes. A
// VARCHAR (37) with set 1 gives Bytes, with set 4 Value; a BLOB of sub-type 1 with set 0 gives
// BytesBlob.
ColumnKind kindOf(int type, int subType, int charSet) {
    const bool raw = charSet == 0 || charSet == 1;
    if (type == 261)
        return subType == 1 && !raw ? ColumnKind::TextBlob : ColumnKind::BytesBlob;
    if ((type == 14 || type == 37) && raw)
        return ColumnKind::Bytes;
    return ColumnKind::Value;
}

} // namespace

const std::vector<WrittenTable>& writtenTables() {
    static const std::vector<WrittenTable> tables = {
        {"TBL_PRODUCT_GLYPHS", {"BUTTON", "TILL_ID", "BCOL", "FCOL"}},
        {"TBL_PRODUCT_GROUPS", {"PRODUCT_GROUP_NO", "BCOL", "FCOL"}},
    };
    return tables;
}

TableShape tableShape(data::Transaction& transaction, const std::string& table) {
    TableShape shape;
    shape.name = table;
    data::Query q(transaction);
    q.setSQL(kColumns);
    q.paramAsText(0, platform::fromUtf8(table));
    for (q.open(); !q.eof(); q.next()) {
        // A computed column cannot be written back, so it is left out of the shape.
        if (q.field(4).asInteger() != 0)
            continue;
        shape.columns.push_back(
            {platform::toUtf8(q.field(0).asText()),
             kindOf(q.field(1).asInteger(), q.field(2).asInteger(), q.field(3).asInteger())});
    }
    q.close();
    // An unknown table name makes the query return no rows rather than fail, so the empty list is
    // the sign of it.
    if (shape.columns.empty())
        throw UndoRecordError("the database has no table " + table);
    q.setSQL(kPrimaryKey);
    q.paramAsText(0, platform::fromUtf8(table));
    for (q.open(); !q.eof(); q.next())
        shape.key.push_back(platform::toUtf8(q.field(0).asText()));
    q.close();
    if (shape.key.empty())
        throw UndoRecordError("the table " + table +
                              " has no primary key: an undo record could not find its rows "
                              "again");
    return shape;
}

std::string databaseIdentity(data::Transaction& transaction) {
    data::Query q(transaction);
    q.setSQL(kIdentity);
    // MON$DATABASE holds a single row, so its field is read without testing eof.
    q.open();
    std::string created = platform::toUtf8(q.field(0).asText());
    q.close();
    return created;
}

std::u16string quotedName(const std::string& name) {
    std::u16string out = u"\"";
    for (const char16_t c : platform::fromUtf8(name)) {
        // A quote inside the name is doubled, so that it does not end the identifier: A"B becomes
        // "A""B".
        if (c == u'"')
            out += u'"';
        out += c;
    }
    return out + u"\"";
}

RecordedValue readValue(const data::Field& field, ColumnKind kind) {
    if (field.isNull())
        return {};
    if (kind == ColumnKind::Bytes || kind == ColumnKind::BytesBlob)
        return RecordedValue::bytes(field.asBytes());
    // Value columns take this path as well as text BLOBs, so a number or a date is recorded in its
    // text form.
    return RecordedValue::text(platform::toUtf8(field.asText()));
}

// Each part is written as kind digit, length, colon and data. The length keeps the keys (ab, c)
// and (a, bc) apart, as 2:ab and 1:c differ from 1:a and 2:bc; the digit keeps a null apart from
// an empty text.
std::string keyOf(const std::vector<RecordedValue>& key) {
    std::string out;
    for (const auto& v : key) {
        out += static_cast<char>('0' + static_cast<int>(v.kind));
        out += std::to_string(v.data.size());
        out += ':';
        out += v.data;
    }
    return out;
}

void bindValue(data::Query& query, int position, const RecordedValue& value) {
    switch (value.kind) {
    case RecordedValue::Kind::Null:
        query.paramAsNull(position);
        break;
    case RecordedValue::Kind::Text:
        query.paramAsText(position, platform::fromUtf8(value.data));
        break;
    case RecordedValue::Kind::Bytes:
        query.paramAsBytes(position, value.data);
        break;
    }
}

std::vector<RecordedValue> pieces(const RecordedValue& value) {
    // 70000 bytes give pieces of 30000, 30000 and 10000.
    if (value.kind == RecordedValue::Kind::Bytes && value.data.size() > kPieceBytes) {
        std::vector<RecordedValue> out;
        for (std::size_t i = 0; i < value.data.size(); i += kPieceBytes)
            out.push_back(RecordedValue::bytes(value.data.substr(i, kPieceBytes)));
        return out;
    }
    // The limit is tested in UTF-8 bytes but the cut is made in UTF-16 units, so that no
    // character's bytes are split. 30001 ASCII characters give four pieces of 7000 and one of
    // 2001.
    if (value.kind == RecordedValue::Kind::Text && value.data.size() > kPieceBytes) {
        const std::u16string text = platform::fromUtf8(value.data);
        std::vector<RecordedValue> out;
        std::size_t i = 0;
        while (i < text.size()) {
            // A piece that stops short of the end starts at 7000 units, so giving one back leaves
            // 6999 and the loop still moves on.
            std::size_t n = std::min(kPieceUnits, text.size() - i);
            // Never between the two halves of a surrogate pair.
            if (i + n < text.size() && text[i + n - 1] >= 0xD800 && text[i + n - 1] <= 0xDBFF)
                --n;
            out.push_back(RecordedValue::text(platform::toUtf8(text.substr(i, n))));
            i += n;
        }
        return out;
    }
    // A null, an empty value or one of exactly 30000 bytes comes back whole, as one piece.
    return {value};
}

} // namespace engine::undo
