#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/types.h>

namespace grpc::experimental {
class ExternalConnectionAcceptor;
}

namespace appserver::wire {

struct ConnectionLimits
{
    int maxConnections = 0;   // open at once in all; 0: half the descriptors the process may open
    int maxPerPeer = 0;   // open at once from one address; 0: a quarter of maxConnections
};

// Raises the soft limit of open descriptors to the hard one; answers the
// limit now in force.
int raiseDescriptorLimit();

// The daemon's listening sockets, accepted here rather than by gRPC: an
// accept that fails for want of descriptors (EMFILE) stops gRPC's own
// listener for good, while this one closes the connection it cannot keep
// and goes on. A connection past the cap in all, or past its address's
// share, is closed at once; the others go to gRPC, which speaks HTTP/2 (and
// TLS) on them and closes them when they end.
class ConnectionListener
{
public:
    // Binds and listens on host:port (every address of a name such as
    // localhost; port 0 takes a free one). AppServerError when it cannot.
    ConnectionListener(const QString& host, quint16 port, const ConnectionLimits& limits);
    ~ConnectionListener();
    ConnectionListener(const ConnectionListener&) = delete;
    ConnectionListener& operator=(const ConnectionListener&) = delete;

    quint16 port() const { return port_; }
    int maxConnections() const { return maxConnections_; }
    int maxPerPeer() const { return maxPerPeer_; }

    // Accepts on a thread of its own, handing each connection to acceptor,
    // until stop().
    void start(grpc::experimental::ExternalConnectionAcceptor* acceptor);
    void stop();

private:
    struct Open
    {
        ino_t inode;
        QByteArray peer;
    };
    void run();
    void acceptFrom(int listener);
    void shed(int listener);
    bool admit(int fd, const QByteArray& peer);
    void forget(std::map<int, Open>::iterator it);
    void sweep();

    std::vector<int> listeners_;
    int wake_ = -1;   // an eventfd that ends the loop
    int spare_ = -1;   // held free so that a connection can be accepted and closed when none is left
    quint16 port_ = 0;
    int maxConnections_ = 0;
    int maxPerPeer_ = 0;
    grpc::experimental::ExternalConnectionAcceptor* acceptor_ = nullptr;
    // Connections handed over, by descriptor, with the inode that tells a
    // closed one from a new one that got its number.
    std::map<int, Open> open_;
    QHash<QByteArray, int> perPeer_;
    std::thread thread_;
};

}   // namespace appserver::wire
