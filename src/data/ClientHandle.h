#pragma once

// Internal to the database layer: ownership of the client library's objects.

#include <memory>

namespace data::detail {

// Gives back the one reference a handle holds: release() for the client's reference-counted
// objects (attachment, transaction, statement, cursor, blob, metadata), dispose() for those that
// are not (the builders of parameter blocks).
struct ClientRelease {
    template <typename T>
    void operator()(T* object) const noexcept {
        static_assert(sizeof(T) > 0, "the client's interface must be declared in full here");
        if constexpr (requires { object->release(); })
            object->release();
        else
            object->dispose();
    }
};

// Holds one reference to a client object and gives it back when it goes (or on reset). A
// successful close, commit, rollback, free or detach has already released the object on the
// client's side: disown the handle after it, so the reference is not released twice. After a
// failed one the object is still held, and the handle releases it.
template <typename T>
using ClientHandle = std::unique_ptr<T, ClientRelease>;

// Forgets the object without releasing it: after a call that ended it successfully.
template <typename T>
void disown(ClientHandle<T>& handle) noexcept {
    static_cast<void>(handle.release());
}

// Holds object in place of the held one without releasing that: for a call that hands back the
// object to go on with (a statement's execute returns the transaction, the same or another one,
// or none once the statement ended it).
template <typename T>
void takeOver(ClientHandle<T>& handle, T* object) noexcept {
    disown(handle);
    handle.reset(object);
}

} // namespace data::detail
