#include "ConnectionListener.h"
#include "AppServerService.h"
#include "AppServerTypes.h"
#include <QElapsedTimer>
#include <grpcpp/server_builder.h>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appserver::wire {

namespace {

constexpr int kBacklog = 1024;
constexpr int kSweepEveryMs = 1000;

// The address a connection comes from, without its port: the key of its
// share. An IPv4 address mapped into IPv6 is the IPv4 one.
QByteArray peerKey(const sockaddr_storage& a)
{
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        return QByteArray(reinterpret_cast<const char*>(&v4.sin_addr), sizeof v4.sin_addr);
    }
    if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            return QByteArray(reinterpret_cast<const char*>(&v6.sin6_addr) + 12, 4);
        return QByteArray(reinterpret_cast<const char*>(&v6.sin6_addr), sizeof v6.sin6_addr);
    }
    return {};
}

int openSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

}   // namespace

int raiseDescriptorLimit()
{
    rlimit l{};
    if (::getrlimit(RLIMIT_NOFILE, &l) != 0)
        return 1024;
    if (l.rlim_cur < l.rlim_max) {
        rlimit raised = l;
        raised.rlim_cur = l.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            l = raised;
    }
    return l.rlim_cur == RLIM_INFINITY || l.rlim_cur > rlim_t(1 << 30) ? (1 << 30) : int(l.rlim_cur);
}

ConnectionListener::ConnectionListener(const QString& host, quint16 port, const ConnectionLimits& limits)
{
    // Half the descriptors for the clients' connections; the rest for the
    // store, the files and gRPC's own. A cap asked above what the process
    // can hold is held below it: gRPC itself must never find no descriptor
    // free (it then stops serving connections it already took), so at
    // least a quarter stays for it whatever the cap.
    const int descriptors = raiseDescriptorLimit();
    const int room = std::max(8, descriptors - std::max(32, descriptors / 4));
    maxConnections_ = limits.maxConnections > 0 ? limits.maxConnections : std::max(8, descriptors / 2);
    if (maxConnections_ > room) {
        qCWarning(lcAppServerRpc).noquote()
            << QStringLiteral(
                   "El tope de %1 conexiones pasa de los descriptores del proceso (%2): se atienden a lo más %3.")
                   .arg(maxConnections_)
                   .arg(descriptors)
                   .arg(room);
        maxConnections_ = room;
    }
    maxPerPeer_ =
        limits.maxPerPeer > 0 ? std::min(limits.maxPerPeer, maxConnections_) : std::max(4, maxConnections_ / 4);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    const int rc = ::getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &found);
    if (rc != 0 || !found)
        throw AppServerError(
            QStringLiteral("No se puede escuchar en %1: %2.").arg(host, QString::fromUtf8(gai_strerror(rc))));
    int several = found->ai_next ? 1 : 0;
    QString lastError;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (a->ai_family == AF_INET6)
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &several, sizeof several);
        // Every address of a name on the port the first one took.
        if (port_ != 0) {
            if (a->ai_family == AF_INET)
                reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_port = htons(port_);
            else if (a->ai_family == AF_INET6)
                reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_port = htons(port_);
        }
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, kBacklog) != 0) {
            lastError = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        port_ = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                                 : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
        listeners_.push_back(fd);
    }
    ::freeaddrinfo(found);
    if (listeners_.empty())
        throw AppServerError(QStringLiteral("No se puede escuchar en %1:%2 (%3): ¿puerto en uso o dirección ajena a "
                                            "esta máquina?")
                                 .arg(host)
                                 .arg(port)
                                 .arg(lastError));
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    spare_ = openSpare();
}

ConnectionListener::~ConnectionListener()
{
    stop();
    for (int fd : listeners_)
        ::close(fd);
    if (wake_ >= 0)
        ::close(wake_);
    if (spare_ >= 0)
        ::close(spare_);
}

void ConnectionListener::start(grpc::experimental::ExternalConnectionAcceptor* acceptor)
{
    acceptor_ = acceptor;
    thread_ = std::thread([this] { run(); });
}

void ConnectionListener::stop()
{
    if (!thread_.joinable())
        return;
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
}

void ConnectionListener::run()
{
    std::vector<pollfd> fds;
    for (int fd : listeners_)
        fds.push_back({fd, POLLIN, 0});
    fds.push_back({wake_, POLLIN, 0});
    QElapsedTimer sinceSweep;
    sinceSweep.start();
    for (;;) {
        for (pollfd& p : fds)
            p.revents = 0;
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), kSweepEveryMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds.back().revents)
            return;
        // Connections gRPC closed give their places back.
        if (sinceSweep.elapsed() >= kSweepEveryMs) {
            sweep();
            sinceSweep.restart();
        }
        for (size_t i = 0; i + 1 < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                acceptFrom(fds[i].fd);
    }
}

void ConnectionListener::acceptFrom(int listener)
{
    // A bounded number at a time, so that the other listeners and the stop
    // are looked at between them.
    for (int n = 0; n < 64; ++n) {
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE)
                shed(listener);
            else if (errno != EAGAIN)
                ::usleep(10000);   // ENOBUFS, ENOMEM: a moment for memory to come back
            return;
        }
        if (!admit(fd, peerKey(from))) {
            ::close(fd);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        grpc::experimental::ExternalConnectionAcceptor::NewConnectionParameters p;
        p.listener_fd = listener;
        p.fd = fd;
        acceptor_->HandleNewConnection(&p);
    }
}

// No descriptor left for a new connection: the spare one is given up to
// take the connection off the queue and close it, else the queue stays
// full and the listener would spin on it.
void ConnectionListener::shed(int listener)
{
    sweep();
    if (spare_ >= 0) {
        ::close(spare_);
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        spare_ = openSpare();
    }
    if (spare_ < 0)
        ::usleep(10000);
    static std::atomic<qint64> lastLog{0};
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    const qint64 now = clock.elapsed();
    if (now - lastLog.load() >= 1000) {
        lastLog = now;
        qCWarning(lcAppServerRpc).noquote() << "Sin descriptores libres: se cierran conexiones nuevas hasta que se "
                                               "liberen ("
                                            << open_.size() << "conexiones abiertas).";
    }
}

bool ConnectionListener::admit(int fd, const QByteArray& peer)
{
    struct stat st
    {};
    if (::fstat(fd, &st) != 0)
        return false;
    // A number gRPC closed and this accept got again.
    if (auto it = open_.find(fd); it != open_.end())
        forget(it);
    if (int(open_.size()) >= maxConnections_ || perPeer_.value(peer) >= maxPerPeer_)
        sweep();
    if (int(open_.size()) >= maxConnections_ || perPeer_.value(peer) >= maxPerPeer_)
        return false;
    open_.emplace(fd, Open{st.st_ino, peer});
    ++perPeer_[peer];
    return true;
}

void ConnectionListener::forget(std::map<int, Open>::iterator it)
{
    auto count = perPeer_.find(it->second.peer);
    if (count != perPeer_.end() && --*count <= 0)
        perPeer_.erase(count);
    open_.erase(it);
}

// A connection is still open while its number still names the same socket.
void ConnectionListener::sweep()
{
    for (auto it = open_.begin(); it != open_.end();) {
        struct stat st
        {};
        const bool same = ::fstat(it->first, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == it->second.inode;
        if (same)
            ++it;
        else
            forget(it++);
    }
}

}   // namespace appserver::wire
