#pragma once

namespace testsupport {

// A loopback port that refuses every connection for the object's life: a socket bound to it that
// never listens, so no other program can take the port meanwhile. For a Firebird server that is
// not there.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return fPort; }

private:
    int fSocket = -1;
    int fPort = 0;
};

} // namespace testsupport
