#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// One `vemora-appserver` command run to its end, input given on its
// standard input: its exit status and both streams. The suite's target
// defines VEMORA_APPSERVER_BIN.
struct Outcome
{
    int code;
    QString out, err;
};

inline Outcome admin(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(VEMORA_APPSERVER_BIN, args);
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
