#pragma once
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The vemora executable beside the test program.
inline QString hostPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/vemora"); }

// The environment of a host on the Qt platform given ("offscreen", "xcb"),
// its log categories as given.
inline QProcessEnvironment hostEnvironment(const QString& platform, const QString& loggingRules)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
    return env;
}

// Ends the host as the system does, with SIGTERM, on which it closes its
// window: it must end normally, with status 0. What it writes on its error
// stream until then is added to log.
inline void terminateHost(QProcess& host, QString& log)
{
    host.terminate();
    const bool ended = host.waitForFinished(20000);
    log += QString::fromLocal8Bit(host.readAllStandardError());
    ASSERT_TRUE(ended) << log.toStdString();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << log.toStdString();
}

// Every step is in the host's log, each after the one before it.
inline void expectInOrder(const QString& log, const QStringList& steps)
{
    qsizetype previous = -1;
    for (const QString& step : steps) {
        const qsizetype at = log.indexOf(step);
        EXPECT_GT(at, previous) << '"' << step.toStdString() << "\" missing or out of order in\n" << log.toStdString();
        previous = at;
    }
}
