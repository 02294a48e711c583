#include "PasswordCheckProcess.h"
#include "AppServerTypes.h"
#include "PasswordHash.h"
#include <sodium.h>
#include <cerrno>
#include <csignal>
#include <new>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace appserver {

namespace {

constexpr int kHelperFd = 3;
constexpr quint32 kMaxField = 64 * 1024;   // far more than a hash or a password

bool writeAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

bool readAll(int fd, char* data, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::read(fd, data, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        data += r;
        n -= size_t(r);
    }
    return true;
}

bool writeField(int fd, const QByteArray& bytes)
{
    const quint32 n = quint32(bytes.size());
    return writeAll(fd, reinterpret_cast<const char*>(&n), sizeof n) && writeAll(fd, bytes.constData(), n);
}

bool readField(int fd, QByteArray& bytes)
{
    quint32 n = 0;
    if (!readAll(fd, reinterpret_cast<char*>(&n), sizeof n) || n > kMaxField)
        return false;
    bytes.resize(qsizetype(n));
    return readAll(fd, bytes.data(), n);
}

const QString kUnavailable = QStringLiteral("Servidor ocupado: no se pudo comprobar la contraseña; intente de nuevo "
                                            "en un momento.");

}   // namespace

PasswordCheckProcess::PasswordCheckProcess(QString program, QStringList args)
    : program_(std::move(program)), args_(std::move(args))
{}

PasswordCheckProcess::~PasswordCheckProcess()
{
    for (Helper& h : idle_)
        stop(h);
}

PasswordCheckProcess::Helper PasswordCheckProcess::start()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw AppServerError(kUnavailable);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kHelperFd);   // without close-on-exec there
    const QByteArray program = program_.toLocal8Bit();
    std::vector<QByteArray> args{program};
    for (const QString& a : args_)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (rc != 0) {
        ::close(pair[0]);
        throw AppServerError(kUnavailable);
    }
    return {pid, pair[0]};
}

void PasswordCheckProcess::stop(Helper& h)
{
    if (h.fd >= 0)
        ::close(h.fd);   // the helper ends at the end of its input
    if (h.pid > 0) {
        ::kill(h.pid, SIGKILL);
        ::waitpid(h.pid, nullptr, 0);
    }
    h = {};
}

PasswordCheckProcess::Answer PasswordCheckProcess::ask(const Helper& h, const QByteArray& hash,
                                                       const QByteArray& password)
{
    char answer = 0;
    if (!writeField(h.fd, hash) || !writeField(h.fd, password) || !readAll(h.fd, &answer, 1))
        return Answer::Failed;
    switch (answer) {
    case '1': return Answer::Match;
    case '0': return Answer::Mismatch;
    case 'M': return Answer::NoMemory;
    default: return Answer::Failed;
    }
}

bool PasswordCheckProcess::check(const QString& hash, const QString& password)
{
    const QByteArray h = hash.toLatin1();
    QByteArray pw = password.toUtf8();
    Answer answer = Answer::Failed;
    // A helper kept from before may have died since: one more, new.
    for (int attempt = 0; attempt < 2 && answer == Answer::Failed; ++attempt) {
        Helper helper;
        {
            std::lock_guard lock(mutex_);
            if (attempt == 0 && !idle_.empty()) {
                helper = idle_.back();
                idle_.pop_back();
            }
        }
        if (helper.fd < 0)
            helper = start();
        answer = ask(helper, h, pw);
        if (answer == Answer::Failed) {
            stop(helper);
        } else {
            std::lock_guard lock(mutex_);
            idle_.push_back(helper);
        }
    }
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (answer == Answer::NoMemory)
        throw std::bad_alloc();
    if (answer == Answer::Failed)
        throw AppServerError(kUnavailable);
    return answer == Answer::Match;
}

int PasswordCheckProcess::serve(int fd)
{
    // The calls of the sessions open come first: a check takes the CPU they
    // leave, so that a flood of logins does not slow the users at work.
    ::setpriority(PRIO_PROCESS, 0, 19);
    // Gone with the daemon: at the end of its input, or at the answer it
    // cannot write. (Not by PR_SET_PDEATHSIG, whose signal comes when the
    // thread that started the helper ends, and gRPC ends its threads
    // whenever it has more than it needs: every check started a helper.)
    QByteArray hash, password;
    while (readField(fd, hash) && readField(fd, password)) {
        char answer = '0';
        try {
            answer = verifyPassword(QString::fromLatin1(hash), QString::fromUtf8(password)) ? '1' : '0';
        } catch (const std::bad_alloc&) {
            answer = 'M';
        }
        sodium_memzero(password.data(), size_t(password.size()));
        if (!writeAll(fd, &answer, 1))
            break;
    }
    return 0;
}

}   // namespace appserver
