#include "AppServerDaemon.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kStartLimitMs = 20000;

// Every thread of the process in the stopped state ('T' in its stat, after
// the command name in parentheses).
bool allThreadsStopped(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return false;
    for (const QString& id : ids) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0 || close + 2 >= text.size() || (text[close + 2] != 'T' && text[close + 2] != 't'))
            return false;
    }
    return true;
}
}

AppServerDaemon::AppServerDaemon(const QString& storeUri) : store_(storeUri)
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

AppServerDaemon::~AppServerDaemon() { kill(); }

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
    // Gone with this program, also when it crashes or is killed.
    process_.setChildProcessModifier([descriptors = descriptors_, addressSpace = addressSpace_] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (descriptors > 0) {
            const rlimit l{rlim_t(descriptors), rlim_t(descriptors)};
            ::setrlimit(RLIMIT_NOFILE, &l);
        }
        if (addressSpace > 0) {
            const rlimit l{rlim_t(addressSpace), rlim_t(addressSpace)};
            ::setrlimit(RLIMIT_AS, &l);
        }
    });
    QStringList args{"serve", "--listen", QStringLiteral("127.0.0.1:%1").arg(port)};
    if (!store_.isEmpty())
        args += {"--store", store_};
    // Not the machine's /etc/vemora/appserver.conf: an empty one of its own,
    // unless the test gives one.
    if (!flags.contains("--config")) {
        if (!config_.isOpen() && !config_.open()) {
            error_ = "no configuration file for the daemon: " + config_.errorString();
            return false;
        }
        args += {"--config", config_.fileName()};
    }
    process_.start(VEMORA_APPSERVER_BIN, args + flags);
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

// The stop reaches each thread of the daemon in its own time: until every
// one is stopped, a call sent at once may still be answered.
void AppServerDaemon::pause()
{
    const qint64 pid = process_.processId();
    ::kill(pid_t(pid), SIGSTOP);
    QDeadlineTimer deadline(kStartLimitMs);
    while (!deadline.hasExpired() && !allThreadsStopped(pid))
        QThread::msleep(1);
}

void AppServerDaemon::resume() { ::kill(pid_t(process_.processId()), SIGCONT); }

void AppServerDaemon::signal(int signo) { ::kill(pid_t(process_.processId()), signo); }

int AppServerDaemon::waitForExit()
{
    if (!process_.waitForFinished(kStartLimitMs))
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

quint16 unusedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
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
