/*
 * Turns SQL text into a prepared Firebird statement and packs parameter values into the binary
 * message it runs with. The constructor translates the parameter marks, prepares the text, then
 * reads the descriptions of the result and the parameters. For a run, bind picks a slot for each
 * marker through slotFor, has buildInputLayout make a new layout when a slot does not fit, and
 * lets writeValue copy the values in. The layout is kept between runs, so bind changes the object
 * and must not run twice at once on one statement.
 */
#include "data/Prepared.h"

#include "data/DatabaseError.h"
#include "data/FbClient.h"
#include "platform/AnsiCodePage.h"
#include "platform/TextConv.h"

#include <algorithm>
#include <cstring>

namespace data::detail {
namespace {

using fbclient::Status;

// UTF8 is the connection's character set; NONE and OCTETS pass bytes through unconverted.
constexpr unsigned kNone = 0;
constexpr unsigned kOctets = 1;
constexpr unsigned kUtf8 = 4;

// The slot a parameter's value needs, and whether the slot built for it (have) already is one.
struct SlotChoice {
    InputSlot slot;
    // False makes bind rebuild the layout of the whole message, not just this slot.
    bool fits;
};

// Keeps the existing slot when kind and capacity suit, else proposes a new one of at least 32
// bytes that doubles the old capacity. With a 32-byte slot, a 40-byte text gets max(40, 64, 32) =
// 64; a 20000-byte slot that is too small stops at 32765 instead of 40000.
SlotChoice slotFor(ParamValue::Kind kind, bool inCodePage, unsigned length, InputSlot have) {
    using Slot = InputSlot;
    using Kind = ParamValue::Kind;
    switch (kind) {
    case Kind::Text:
    case Kind::Bytes: {
        const auto slotKind = inCodePage           ? Slot::Ansi
                              : kind == Kind::Text ? Slot::Text
                                                   : Slot::Bytes;
        if (have.kind == slotKind && have.capacity >= length)
            return {have, true};
        // Room to grow, so that a longer value does not rebuild the layout every time.
        return {
            {slotKind, std::min(kMaxParameterLength, std::max({length, 2 * have.capacity, 32u}))},
            false};
    }
    case Kind::Integer:
        return {{Slot::Integer, 8}, have.kind == Slot::Integer};
    default:
        // A null fits any slot already built.
        return {have.kind == Slot::Null ? Slot{Slot::Null, 1} : have, true};
    }
}

// Writes a value into its field of the input message and its null flag; text and bytes as a
// length and the payload's bytes.
void writeValue(unsigned char* field, unsigned char* nullField, InputSlot::Kind slotKind,
                const ParamValue& v, const std::string& payload) {
    using Kind = ParamValue::Kind;
    // Zero means a value is present and -1 means null. An Unset parameter is sent as null too.
    const std::int16_t nullFlag =
        (v.kind == Kind::Text || v.kind == Kind::Bytes || v.kind == Kind::Integer) ? 0 : -1;
    std::memcpy(nullField, &nullFlag, sizeof nullFlag);
    if (nullFlag)
        return;
    if (slotKind == InputSlot::Integer) {
        std::memcpy(field, &v.integer, sizeof v.integer);
    } else {
        // A varying field is a 16-bit byte count followed by the bytes: "abc" is written as 3 and
        // then three bytes from offset 2.
        const auto len = static_cast<std::uint16_t>(payload.size());
        std::memcpy(field, &len, sizeof len);
        std::memcpy(field + 2, payload.data(), len);
    }
}

} // namespace

Prepared::Prepared(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                   const std::u16string& text, ParamStyle style, unsigned dialect)
    : fTranslated(translateParams(text, style)) {
    Status status;
    fStatement.reset(attachment->prepare(
        status.get(), transaction, static_cast<unsigned>(fTranslated.sql.size()),
        fTranslated.sql.c_str(), dialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    status.check();
    const unsigned type = fStatement->getType(status.get());
    status.check();
    fReturnsRows = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    // Everything else counts as a change, including DDL and procedure calls.
    fChangesData =
        !fReturnsRows && type != isc_info_sql_stmt_commit && type != isc_info_sql_stmt_rollback;
    describeResult();
    describeParameters();
}

// The statement's handle frees it.
Prepared::~Prepared() = default;

void Prepared::describeResult() {
    Status status;
    fOutMeta.reset(fStatement->getOutputMetadata(status.get()));
    status.check();
    const unsigned count = fOutMeta->getCount(status.get());
    fOutLength = fOutMeta->getMessageLength(status.get());
    status.check();
    for (unsigned i = 0; i < count; ++i) {
        Column c;
        c.name = platform::fromUtf8(fOutMeta->getAlias(status.get(), i));
        // The lowest bit of a type code says that the value may be null. Clearing it turns
        // SQL_VARYING + 1 into SQL_VARYING, so types compare equal whether nullable or not.
        c.type = fOutMeta->getType(status.get(), i) & ~1u;
        c.subType = fOutMeta->getSubType(status.get(), i);
        c.length = fOutMeta->getLength(status.get(), i);
        c.scale = fOutMeta->getScale(status.get(), i);
        c.charSet = fOutMeta->getCharSet(status.get(), i);
        c.offset = fOutMeta->getOffset(status.get(), i);
        c.nullOffset = fOutMeta->getNullOffset(status.get(), i);
        status.check();
        fColumns.push_back(std::move(c));
    }
}

void Prepared::describeParameters() {
    Status status;
    // Needed just for the count and character sets, so it is released on return; the messages sent
    // use the layout bind has built.
    ClientHandle<Firebird::IMessageMetadata> in(fStatement->getInputMetadata(status.get()));
    status.check();
    const unsigned count = in->getCount(status.get());
    status.check();
    for (unsigned i = 0; i < count; ++i) {
        const unsigned type = in->getType(status.get(), i) & ~1u;
        // The low byte is the character set and the collation sits above it: 0x0104 gives 4.
        const unsigned charSet = in->getCharSet(status.get(), i) & 0xFF;
        status.check();
        fInWithoutCharSet.push_back((type == SQL_TEXT || type == SQL_VARYING) &&
                                    (charSet == kNone || charSet == kOctets));
    }
    // The statement's own count of markers must be ours, or values would shift.
    if (count != fTranslated.markers.size())
        throw EDatabaseError("The statement has " + std::to_string(count) +
                             " parameter markers where " +
                             std::to_string(fTranslated.markers.size()) + " were expected");
}

Firebird::IMessageMetadata* Prepared::bind(const std::vector<ParamValue>& values,
                                           const std::string& codePage,
                                           std::vector<unsigned char>& buffer) {
    const auto& markers = fTranslated.markers;
    const size_t n = markers.size();
    if (n == 0)
        return nullptr;

    using Slot = InputSlot;
    using Kind = ParamValue::Kind;
    // What each parameter sends: a text for a parameter without a character set goes in the
    // code page, so that a key read from such a column matches its own bytes.
    std::vector<std::string> ansi(n);
    // Points into ansi or into values, which avoids copying texts. ansi has its full size from the
    // start, so these pointers stay valid.
    std::vector<const std::string*> payload(n);
    std::vector<Slot> wanted(n);
    bool rebuild = !fInMeta || fInSlots.size() != n;
    for (size_t k = 0; k < n; ++k) {
        // markers maps the k-th marker to a value's index, so one value can serve several markers:
        // {0, 1, 0} sends the first value twice. values must reach the highest index, as the
        // access is unchecked.
        const ParamValue& v = values[static_cast<size_t>(markers[k])];
        const bool inCodePage = v.kind == Kind::Text && fInWithoutCharSet[k];
        if (inCodePage)
            ansi[k] = platform::encodeKeepingBytes(v.wide, codePage);
        payload[k] = inCodePage ? &ansi[k] : &v.text;
        // Once the layout is rebuilt, no slot built before counts.
        const Slot have = rebuild ? Slot{} : fInSlots[k];
        const SlotChoice choice =
            slotFor(v.kind, inCodePage, static_cast<unsigned>(payload[k]->size()), have);
        wanted[k] = choice.slot;
        // Slots before the first misfit keep their size; those after it are sized afresh. With
        // three 64-byte text slots and texts of 10, 70 and 5 bytes, the new capacities are 64, 128
        // and 32.
        rebuild = rebuild || !choice.fits;
    }
    if (rebuild)
        buildInputLayout(wanted);

    // Must follow the rebuild, which sets fInLength and the offsets. Zeroing leaves no bytes of an
    // earlier run in null fields or behind shorter texts.
    buffer.assign(fInLength, 0);
    for (size_t k = 0; k < n; ++k)
        writeValue(buffer.data() + fInOffsets[k], buffer.data() + fInNullOffsets[k],
                   fInSlots[k].kind, values[static_cast<size_t>(markers[k])], *payload[k]);
    // Still owned by this object: a later bind that rebuilds the layout releases it.
    return fInMeta.get();
}

void Prepared::buildInputLayout(const std::vector<InputSlot>& slots) {
    const auto n = static_cast<unsigned>(slots.size());
    // Dropped first, so that if a step below throws, the next bind finds no layout and builds one
    // again.
    fInMeta.reset();
    Status status;
    ClientHandle<Firebird::IMetadataBuilder> builder(
        fbclient::master()->getMetadataBuilder(status.get(), n));
    status.check();
    for (unsigned k = 0; k < n; ++k) {
        const InputSlot& s = slots[k];
        if (s.kind == InputSlot::Integer) {
            // The added 1 makes the parameter nullable, so the same layout can carry a null on a
            // later run.
            builder->setType(status.get(), k, SQL_INT64 + 1);
            builder->setLength(status.get(), k, sizeof(std::int64_t));
            builder->setScale(status.get(), k, 0);
        } else {
            builder->setType(status.get(), k, SQL_VARYING + 1);
            builder->setLength(status.get(), k, s.capacity);
            // A Null slot falls to the last case and becomes a one-byte UTF-8 text.
            builder->setCharSet(status.get(), k,
                                s.kind == InputSlot::Bytes  ? kOctets
                                : s.kind == InputSlot::Ansi ? kNone
                                                            : kUtf8);
        }
        builder->setSubType(status.get(), k, 0);
    }
    status.check();
    ClientHandle<Firebird::IMessageMetadata> meta(builder->getMetadata(status.get()));
    status.check();
    std::vector<unsigned> offsets(n), nullOffsets(n);
    for (unsigned k = 0; k < n; ++k) {
        // The client library decides where fields lie, so the offsets are asked for rather than
        // computed from the lengths.
        offsets[k] = meta->getOffset(status.get(), k);
        nullOffsets[k] = meta->getNullOffset(status.get(), k);
    }
    const unsigned length = meta->getMessageLength(status.get());
    status.check();
    // Stored after the last check, so metadata, slots, offsets and length describe the same
    // layout.
    fInMeta = std::move(meta);
    fInSlots = slots;
    fInOffsets = std::move(offsets);
    fInNullOffsets = std::move(nullOffsets);
    fInLength = length;
}

} // namespace data::detail
