#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// A TCP proxy on 127.0.0.1 in front of a loopback port that holds back every piece of data
// for a fixed delay in each direction, as a link to a shop far away does. Data keeps flowing
// while earlier pieces wait (a latency, not a lower bandwidth). Runs on its own threads from
// construction until destruction.
class DelayProxy {
public:
    DelayProxy(int targetPort, std::chrono::microseconds delayEachWay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int port() const { return fPort; }

private:
    struct Link;
    void acceptLoop();

    int fTargetPort;
    std::chrono::microseconds fDelay;
    int fListener = -1;
    int fPort = 0;
    std::thread fAcceptor;
    std::mutex fMutex;
    std::vector<std::unique_ptr<Link>> fLinks;
    bool fStopping = false;
};

} // namespace bench
