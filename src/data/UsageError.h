#pragma once

#include <stdexcept>

namespace data {

// A fault of the calling code, not of the database or of anything an operator did: a statement
// on a transaction that has ended, a read past the end of its result or its transaction, a
// change while a forward-only read of the same transaction is open, an index that is not there.
// It is no platform::Failure, so no handler that shows failures to the operator takes it for one
// of theirs; what() says what the caller did wrong.
class UsageError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace data
