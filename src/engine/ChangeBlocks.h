#pragma once

#include "data/Query.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace data {
class Transaction;
}

namespace engine {

// The run's many small changes, queued in the order the run decides them and sent to the
// server many to a statement (an EXECUTE BLOCK with parameters), so that a shop behind a slow
// link pays one round trip for a block instead of one for each change.
namespace detail {

// A parameter of a change block, by its name in the block, its SQL type and, as Value, what the
// run binds to it: std::int64_t, std::u16string (text) or std::string (raw bytes). A slot's
// parameter is repeated in every slot, "{i}" in its name standing for the slot number from 1.
template <typename Value>
struct LeadingParam {
    std::u16string_view name;
    std::u16string_view type;
};
template <typename Value>
struct SlotParam {
    std::u16string_view name;
    std::u16string_view type;
};

// An EXECUTE BLOCK of numbered copies of one change, described once: the parameters that lead
// it, those of each slot, and the text around them. The statement text and the position of every
// parameter are both computed from this description, so that they cannot disagree.
class BlockLayout {
public:
    struct Declaration {
        std::u16string_view name;
        std::u16string_view type;
    };
    template <typename Value>
    static Declaration declared(const LeadingParam<Value>& param) {
        return {param.name, param.type};
    }
    template <typename Value>
    static Declaration declared(const SlotParam<Value>& param) {
        return {param.name, param.type};
    }

    // change is one slot's statements, ending is what follows the last slot; returns is the
    // block's RETURNS clause with its leading blank, or empty.
    BlockLayout(std::vector<Declaration> leading, std::vector<Declaration> perSlot, int slotCount,
                std::u16string_view returns, std::u16string_view change,
                std::u16string_view ending);

    int slotCount() const { return fSlots; }
    // Every parameter declared "name type = ?", leading ones first, then slot after slot.
    const std::u16string& text() const { return fText; }
    // Positions as the statement numbers its parameters (from 0); slot counts from 0. A name the
    // layout does not declare is a programming error: std::logic_error.
    int position(std::u16string_view leadingName) const;
    int position(std::u16string_view slotName, int slot) const;
    int parameterCount() const;
    const std::vector<Declaration>& perSlot() const { return fPerSlot; }

private:
    std::vector<Declaration> fLeading;
    std::vector<Declaration> fPerSlot;
    int fSlots;
    std::u16string fText;
};

// A change block's statement, made from the run's transaction, its parameters set at the
// positions its layout gives; a value of another kind than the parameter's does not compile.
class BlockStatement {
public:
    BlockStatement(data::Transaction& transaction, const BlockLayout& layout);

    template <typename Value>
    void set(const LeadingParam<Value>& param, const std::type_identity_t<Value>& value) {
        bind(fLayout.position(param.name), value);
    }
    template <typename Value>
    void set(const SlotParam<Value>& param, int slot, const std::type_identity_t<Value>& value) {
        bind(fLayout.position(param.name, slot), value);
    }
    // Every parameter of an unused slot null.
    void clear(int slot);

    void execute() { fQuery.execute(); }
    data::Query& query() { return fQuery; }

private:
    void bind(int position, std::int64_t value) { fQuery.paramAsInteger(position, value); }
    void bind(int position, const std::u16string& value) { fQuery.paramAsText(position, value); }
    void bind(int position, const std::string& value) { fQuery.paramAsBytes(position, value); }

    const BlockLayout& fLayout;
    data::Query fQuery;
};

// Pass-1 changes, queued in the order they are decided and sent many to a statement: each row
// is either kept with till 0 or deleted, addressed by its row identity.
class RowChanges {
public:
    explicit RowChanges(data::Transaction& transaction);
    void keep(const std::string& rowId) { add(rowId, true); }
    void remove(const std::string& rowId) { add(rowId, false); }
    void flush();

private:
    void add(const std::string& rowId, bool keep);

    BlockStatement fBlock;
    std::vector<std::pair<std::string, bool>> fPending;
};

// Pass-3 changes: old key to new key with the new colours and till 0, many to a statement. A
// change that finds no row fails the run naming its key, and the changes after it do not run.
class Rekeys {
public:
    explicit Rekeys(data::Transaction& transaction);
    void add(const std::u16string& oldKey, const std::u16string& newKey);
    void flush();

private:
    BlockStatement fBlock;
    std::vector<std::pair<std::u16string, std::u16string>> fPending;
};

} // namespace detail

} // namespace engine
