#pragma once

#include "data/Query.h"

#include <string>
#include <utility>
#include <vector>

namespace data {
class Connection;
}

namespace engine {

// The run's many small changes, queued in the order the run decides them and sent to the
// server many to a statement (an EXECUTE BLOCK with parameters), so that a shop behind a slow
// link pays one round trip for a block instead of one for each change.
namespace detail {

// Pass-1 changes, queued in the order they are decided and sent many to a statement: each row
// is either kept with till 0 or deleted, addressed by its row identity.
class RowChanges {
public:
    explicit RowChanges(data::Connection& connection);
    void keep(const std::string& rowId) { add(rowId, true); }
    void remove(const std::string& rowId) { add(rowId, false); }
    void flush();

private:
    void add(const std::string& rowId, bool keep);

    data::Query fBlock;
    std::vector<std::pair<std::string, bool>> fPending;
};

// Pass-3 changes: old key to new key with the new colours and till 0, many to a statement. A
// change that finds no row fails the run naming its key, and the changes after it do not run.
class Rekeys {
public:
    explicit Rekeys(data::Connection& connection);
    void add(const std::u16string& oldKey, const std::u16string& newKey);
    void flush();

private:
    data::Query fBlock;
    std::vector<std::pair<std::u16string, std::u16string>> fPending;
};

} // namespace detail

} // namespace engine
