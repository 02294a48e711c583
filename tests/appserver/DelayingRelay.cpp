/*
 * Forwards loopback TCP connections to one port and holds back what passes in either direction for
 * a fixed delay. An acceptor thread pairs each accepted client with a new connection to the target
 * and starts two Directions on the pair, one per way. In each, a reader thread stamps what it
 * receives with a due time and queues it, and a writer thread sends it once that time comes.
 * Teardown ends the acceptor first, then the Directions, and closes the sockets last, because the
 * threads use them until they are joined.
 */
#include "DelayingRelay.h"
#include <QByteArray>
#include <arpa/inet.h>
#include <condition_variable>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// One way of one connection: what is read from `from` is written to `to`
// once its delay is over, in order; the end of `from` ends `to` as well.
struct DelayingRelay::Direction
{
    Direction(int from, int to, std::chrono::milliseconds delay) : from(from), to(to), delay(delay)
    {
        // Both threads start in the body, once the mutex, the queue and the stop flag are
        // constructed, since they use them at once.
        reader = std::thread([this] { read(); });
        writer = std::thread([this] { write(); });
    }
    ~Direction()
    {
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        changed.notify_all();
        ::shutdown(from, SHUT_RDWR);
        // The shutdown above makes a recv blocked on `from` return, which ends the reader. The
        // writer leaves its wait on the stop flag, and chunks not yet due are dropped.
        reader.join();
        writer.join();
    }

    void read()
    {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            std::lock_guard lock(mutex);
            // An empty chunk stands for the end.
            chunks.push_back({std::chrono::steady_clock::now() + delay, n > 0 ? QByteArray(buffer, n) : QByteArray()});
            changed.notify_all();
            if (n <= 0)
                return;
        }
    }

    void write()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopped || !chunks.empty(); });
            if (stopped)
                return;
            // One reader adds the same delay to a steady clock, so due times never decrease along
            // the queue and the front is the next one due. With a delay of 50 ms, chunks read at 0
            // and 10 ms leave at 50 and 60 ms.
            const auto due = chunks.front().first;
            // The predicate looks at the stop flag alone: a new chunk wakes the wait without
            // ending it, true means stop, and false means the chunk is due.
            if (changed.wait_until(lock, due, [this] { return stopped; }))
                return;
            const QByteArray bytes = std::move(chunks.front().second);
            chunks.pop_front();
            if (bytes.isEmpty()) {
                ::shutdown(to, SHUT_WR);
                return;
            }
            // Sending without the lock lets the reader go on queueing while the receiver is slow
            // to take the bytes.
            lock.unlock();
            for (qsizetype sent = 0; sent < bytes.size();) {
                const ssize_t w = ::send(to, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (w <= 0)
                    break;
                sent += w;
            }
            lock.lock();
        }
    }

    const int from, to;
    const std::chrono::milliseconds delay;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<std::chrono::steady_clock::time_point, QByteArray>> chunks;
    bool stopped = false;
    std::thread reader, writer;
};

DelayingRelay::DelayingRelay(quint16 targetPort, std::chrono::milliseconds delay) : target_(targetPort), delay_(delay)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 64);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    // Bound with port 0, the socket got a free port from the system, and getsockname has just read
    // it back.
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

DelayingRelay::~DelayingRelay()
{
    stop_ = true;
    // The acceptor sees the flag within one 50 ms poll. It must be gone before the Directions are
    // cleared, or it could still add a pair.
    acceptor_.join();
    directions_.clear();
    for (int fd : sockets_)
        ::close(fd);
    ::close(listener_);
}

void DelayingRelay::acceptLoop()
{
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(target_);
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(client);
            ::close(server);
            continue;
        }
        // Without this, small writes could wait to be gathered into larger segments and add to the
        // chosen delay.
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        sockets_.push_back(server);
        directions_.push_back(std::make_shared<Direction>(client, server, delay_));
        directions_.push_back(std::make_shared<Direction>(server, client, delay_));
    }
}
