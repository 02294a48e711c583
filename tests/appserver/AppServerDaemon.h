#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryFile>

// A `vemora-appserver serve` process on a store ("sqlite:FILE", or any
// other URI the daemon's --store takes; empty: none given, as when its
// configuration names it), listening on loopback. Every wait
// is bounded; the process is killed when the object goes.
class AppServerDaemon
{
public:
    explicit AppServerDaemon(const QString& storeUri);
    ~AppServerDaemon();

    // Starts the daemon on the port (0: one it chooses), with the further
    // flags, and waits until it says where it listens. Answers false, with
    // the reason in error(), when it does not.
    bool start(quint16 port = 0, const QStringList& flags = {});
    // Limits of the next start, soft and hard alike (0: the test's own).
    void setDescriptorLimit(int descriptors) { descriptors_ = descriptors; }
    void setAddressSpaceLimit(qint64 bytes) { addressSpace_ = bytes; }
    void kill();   // SIGKILL, as a crash would
    void pause();   // SIGSTOP, back once every thread is stopped: connected, but answering nothing
    void resume();
    void signal(int signo);   // SIGHUP, SIGTERM, ... as an operator sends them
    int waitForExit();   // the exit status once it ends; -1 when it does not end in time or crashes

    quint16 port() const { return port_; }
    qint64 processId() const { return process_.processId(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    QString error() const { return error_; }
    QString output() const;   // what it has written so far, both channels

private:
    QString store_;
    QProcess process_;
    quint16 port_ = 0;
    int descriptors_ = 0;
    qint64 addressSpace_ = 0;
    QString error_;
    QTemporaryFile log_;
    QTemporaryFile config_;
};

// A loopback port on which nothing listens at the moment of the call.
quint16 unusedLoopbackPort();
