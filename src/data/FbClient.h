#pragma once

// Internal to the database layer: the loaded client library and status handling of its
// interfaces. Nothing outside src/data includes the client's headers.

#include <firebird/Interface.h>

namespace data::fbclient {

// The client's master interface, loading the library when needed. Throws EDatabaseError
// naming the library when it cannot be loaded or lacks its entry point.
Firebird::IMaster* master();
Firebird::IUtil* util();

// A status object for one or more client calls. check() turns a failure into an
// EDatabaseError with the server's message, engine code and SQLSTATE, and clears the status.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* get() { return &fWrap; }
    bool failed() const;
    void check();
    [[noreturn]] void raise();
    void clear() { fWrap.init(); }

private:
    Firebird::IStatus* fStatus;
    Firebird::CheckStatusWrapper fWrap;
    void (*fSqlState)(char*, const ISC_STATUS*);
};

} // namespace data::fbclient
