#pragma once

// Internal to the database layer (other layers see it only as a member's type): ownership of the
// client library's objects.

#include <utility>

namespace Firebird {
class IAttachment;
class IBlob;
class IResultSet;
class IStatement;
class ITransaction;
} // namespace Firebird

namespace data::detail {

// Ends an object its owner lets go of without having ended it: detaches an attachment, rolls
// back a transaction, frees a statement, closes a result set or a BLOB. The call releases the
// object when it succeeds; when it fails, the object's reference is given back all the same.
// Never throws. (ClientHandle.cpp)
void endClientObject(Firebird::IAttachment* object) noexcept;
void endClientObject(Firebird::ITransaction* object) noexcept;
void endClientObject(Firebird::IStatement* object) noexcept;
void endClientObject(Firebird::IResultSet* object) noexcept;
void endClientObject(Firebird::IBlob* object) noexcept;

// Gives back the one reference an owner holds, without a closing call: release() for the
// client's reference-counted objects, dispose() for those that are not (the builders of
// parameter blocks). For the kinds without a closing call it is how they end.
template <typename T>
void releaseClientObject(T* object) noexcept {
    static_assert(sizeof(T) > 0, "the client's interface must be declared in full here");
    if constexpr (requires { object->release(); })
        object->release();
    else
        object->dispose();
}

template <typename T>
void endClientObject(T* object) noexcept {
    releaseClientObject(object);
}

// Owns one client object and ends it when it goes (or is reset): with its closing call (see
// endClientObject), so that no path leaves an attachment, a transaction or a statement open on
// the server. The calls that end an object and report how it went (a commit, a detach whose
// failure is told) run through end(): the handle lets go of the object once such a call has
// released it, so no caller gives anything back by hand. There is deliberately no way to take
// the object out of the handle.
template <typename T>
class ClientHandle {
public:
    ClientHandle() noexcept = default;
    explicit ClientHandle(T* object) noexcept : fObject(object) {}
    ~ClientHandle() { reset(); }
    ClientHandle(ClientHandle&& other) noexcept : fObject(std::exchange(other.fObject, nullptr)) {}
    ClientHandle& operator=(ClientHandle&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.fObject, nullptr));
        return *this;
    }
    ClientHandle(const ClientHandle&) = delete;
    ClientHandle& operator=(const ClientHandle&) = delete;

    T* get() const noexcept { return fObject; }
    T* operator->() const noexcept { return fObject; }
    explicit operator bool() const noexcept { return fObject != nullptr; }

    // Ends the object held (if any) and holds object instead.
    void reset(T* object = nullptr) noexcept {
        if (T* old = std::exchange(fObject, object))
            endClientObject(old);
    }

    // Runs call(object, status.get()), a call that ends the object (commit, rollback, detach,
    // free, close, drop). Once it has succeeded the call has released the object and the handle
    // holds nothing: true. After a failure (in status) the handle still holds the object and
    // ends it when it goes: false, for the caller to report.
    template <typename Status, typename Call>
    bool end(Status& status, Call&& call) {
        call(fObject, status.get());
        if (status.failed())
            return false;
        fObject = nullptr;
        return true;
    }
    // The same for a call that throws on failure: the handle lets go once it has returned.
    template <typename Call>
    void end(Call&& call) {
        call(fObject);
        fObject = nullptr;
    }
    // As end(status, call), for a call after which the object is of no more use however it
    // went (a rollback, a detach): after a failure the handle gives back its reference without
    // another closing call, and holds nothing either way.
    template <typename Status, typename Call>
    bool endOrRelease(Status& status, Call&& call) {
        if (end(status, call))
            return true;
        releaseClientObject(std::exchange(fObject, nullptr));
        return false;
    }

    // Holds what a call handed back in place of the object held, whose reference that call took
    // (a statement's execute returns the transaction to go on with: the same, another one, or
    // none once the statement ended it).
    void takeOver(T* object) noexcept { fObject = object; }

private:
    T* fObject = nullptr;
};

} // namespace data::detail
