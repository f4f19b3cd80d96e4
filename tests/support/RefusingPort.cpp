/*
 * Binds a TCP socket to a loopback port the system picks and holds it, without ever listening,
 * until the destructor closes it.
 */
#include "testsupport/RefusingPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

RefusingPort::RefusingPort() : fSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
    // The zeroed port asks the system for a free one, so getsockname has to read back which it
    // chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fSocket < 0 ||
        ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // A constructor that throws gets no destructor call, so the socket is closed here.
        if (fSocket >= 0)
            ::close(fSocket);
        throw std::runtime_error("cannot take a loopback port");
    }
    fPort = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
    ::close(fSocket);
}

} // namespace testsupport
