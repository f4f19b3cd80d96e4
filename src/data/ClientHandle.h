#pragma once

// Internal to the database layer: ownership of the client library's reference-counted objects.

#include <utility>

namespace data::detail {

// Holds one reference to a client object (attachment, transaction, statement, cursor, blob,
// metadata) and releases it in the destructor. A successful close, commit, rollback, free or
// detach has already released the object on the client's side: call disown() after it, so
// the reference is not released twice. After a failed one the object is still held, and the
// destructor releases it.
template <typename T>
class ClientHandle {
public:
    ClientHandle() = default;
    explicit ClientHandle(T* object) : fObject(object) {}
    ~ClientHandle() { reset(); }
    ClientHandle(ClientHandle&& other) noexcept : fObject(std::exchange(other.fObject, nullptr)) {}
    ClientHandle& operator=(ClientHandle&& other) noexcept {
        if (this != &other) {
            reset();
            fObject = std::exchange(other.fObject, nullptr);
        }
        return *this;
    }
    ClientHandle(const ClientHandle&) = delete;
    ClientHandle& operator=(const ClientHandle&) = delete;

    T* get() const { return fObject; }
    T* operator->() const { return fObject; }
    explicit operator bool() const { return fObject != nullptr; }

    // Releases the held reference (if any) and holds object instead. (The client's builders
    // of parameter blocks are disposed of rather than released.)
    void reset(T* object = nullptr) noexcept {
        static_assert(sizeof(T) > 0, "the client's interface must be declared in full here");
        if (fObject) {
            if constexpr (requires(T * t) { t->release(); })
                fObject->release();
            else
                fObject->dispose();
        }
        fObject = object;
    }
    // Holds object in place of the held one without releasing that: for a call that hands
    // back the object to go on with (a statement's execute returns the transaction, the same
    // or another one, or none once the statement ended it).
    void takeOver(T* object) noexcept { fObject = object; }
    // Forgets the object without releasing it: after a call that ended it successfully.
    void disown() noexcept { fObject = nullptr; }

private:
    T* fObject = nullptr;
};

} // namespace data::detail
