#pragma once
#include "AppServerCoreExport.h"
#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

namespace appserver {

// Password checks in helper processes: argon2id maps, fills and unmaps tens
// of megabytes for every check, and inside the daemon each of those stalls
// every other thread of it on the lock of its address space (a flood of
// logins made other users' small fetches a hundred times slower), and counts
// against its memory. A helper (program with args, speaking on descriptor
// 3) checks one password at a time; one is started for each check running
// at once, kept for the next, and started anew if it dies.
class APPSERVER_CORE_EXPORT PasswordCheckProcess
{
public:
    PasswordCheckProcess(QString program, QStringList args);
    ~PasswordCheckProcess();
    PasswordCheckProcess(const PasswordCheckProcess&) = delete;
    PasswordCheckProcess& operator=(const PasswordCheckProcess&) = delete;

    // As verifyPassword: std::bad_alloc when the helper had no memory for
    // it; an AppServerError when no helper could answer.
    bool check(const QString& hash, const QString& password);

    // The helper's side: answers the checks asked on fd until it closes.
    static int serve(int fd);

private:
    struct Helper
    {
        int pid = -1;
        int fd = -1;
    };
    Helper start();
    static void stop(Helper& h);
    enum class Answer { Match, Mismatch, NoMemory, Failed };
    static Answer ask(const Helper& h, const QByteArray& hash, const QByteArray& password);

    const QString program_;
    const QStringList args_;
    std::mutex mutex_;
    std::vector<Helper> idle_;
};

}   // namespace appserver
