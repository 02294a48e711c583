#pragma once
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A TCP relay on loopback that forwards every connection to a port of the
// same host, each byte held back for a delay in either direction: a slow
// network between a client and the daemon.
class DelayingRelay
{
public:
    DelayingRelay(quint16 targetPort, std::chrono::milliseconds delay);
    ~DelayingRelay();
    DelayingRelay(const DelayingRelay&) = delete;
    DelayingRelay& operator=(const DelayingRelay&) = delete;

    quint16 port() const { return port_; }

private:
    struct Direction;
    void acceptLoop();

    const quint16 target_;
    const std::chrono::milliseconds delay_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::shared_ptr<Direction>> directions_;
    std::vector<int> sockets_;
    std::thread acceptor_;
};
