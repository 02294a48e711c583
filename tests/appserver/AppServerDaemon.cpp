#include "AppServerDaemon.h"
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kStartLimitMs = 20000;
}

AppServerDaemon::AppServerDaemon(const QString& storeUri) : store_(storeUri)
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Gone with this program, also when it crashes or is killed.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

AppServerDaemon::~AppServerDaemon()
{
    kill();
}

bool AppServerDaemon::start(quint16 port, const QStringList& flags)
{
    kill();
    error_.clear();
    // The daemon logs every call: into a file, which nobody has to drain,
    // not a pipe, which fills between the test's reads and then blocks it.
    if (!log_.isOpen() && !log_.open()) {
        error_ = "no log file for the daemon: " + log_.errorString();
        return false;
    }
    process_.setStandardOutputFile(log_.fileName());
    process_.start(VEMORA_APPSERVER_BIN, QStringList{"serve", "--store", store_, "--listen",
                                                     QStringLiteral("127.0.0.1:%1").arg(port)}
                                             + flags);
    if (!process_.waitForStarted(kStartLimitMs)) {
        error_ = process_.errorString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("escuchando en [^\\s]*:(\\d+)"));
    QDeadlineTimer deadline(kStartLimitMs);
    while (!deadline.hasExpired()) {
        const bool ended = process_.waitForFinished(20);
        const QRegularExpressionMatch m = listening.match(output());
        if (m.hasMatch()) {
            port_ = m.captured(1).toUShort();
            return true;
        }
        if (ended || process_.state() != QProcess::Running)
            break;
    }
    error_ = "the daemon did not say where it listens: " + output();
    kill();
    return false;
}

QString AppServerDaemon::output() const
{
    QFile log(log_.fileName());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

void AppServerDaemon::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process_.processId()), SIGKILL);
    process_.waitForFinished(kStartLimitMs);
}

void AppServerDaemon::pause()
{
    ::kill(pid_t(process_.processId()), SIGSTOP);
}

void AppServerDaemon::resume()
{
    ::kill(pid_t(process_.processId()), SIGCONT);
}

quint16 unusedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}
