#include "data/ClientHandle.h"

#include "data/FbClient.h"

#include <firebird/Interface.h>

namespace data::detail {
namespace {

// Runs the closing call with a status of its own; after a failure (or a throw of the status
// set-up) the reference is given back instead.
template <typename T, typename Close>
void closeOrRelease(T* object, Close close) noexcept {
    try {
        fbclient::Status status;
        close(object, status.get());
        if (!status.failed())
            return; // ended, and released with it
    } catch (...) {
        // Released below.
    }
    object->release();
}

} // namespace

void endClientObject(Firebird::IAttachment* object) noexcept {
    closeOrRelease(object, [](auto* a, auto* s) { a->detach(s); });
}

void endClientObject(Firebird::ITransaction* object) noexcept {
    closeOrRelease(object, [](auto* t, auto* s) { t->rollback(s); });
}

void endClientObject(Firebird::IStatement* object) noexcept {
    closeOrRelease(object, [](auto* st, auto* s) { st->free(s); });
}

void endClientObject(Firebird::IResultSet* object) noexcept {
    closeOrRelease(object, [](auto* r, auto* s) { r->close(s); });
}

void endClientObject(Firebird::IBlob* object) noexcept {
    closeOrRelease(object, [](auto* b, auto* s) { b->close(s); });
}

} // namespace data::detail
