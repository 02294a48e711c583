/*
 * Runs an outside program to its end and collects its exit code and streams; toolOutput() builds
 * on runTool() and turns any status but 0 into a test failure.
 */
#include "ToolRun.h"
#include <QProcess>
#include <gtest/gtest.h>

ToolRun runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted()) {
        r.err = p.errorString();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        // The second wait lets the killed process end before p is destroyed; status stays -1.
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("%1 did not end within %2 ms").arg(program).arg(timeoutMs);
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // After a crash the exit code means nothing, so -1 is kept.
    if (p.exitStatus() == QProcess::NormalExit)
        r.status = p.exitCode();
    return r;
}

QString toolOutput(const QString& program, const QStringList& args, int timeoutMs)
{
    const ToolRun r = runTool(program, args, QProcessEnvironment::systemEnvironment(), timeoutMs);
    if (r.status != 0)
        ADD_FAILURE() << program.toStdString() << " failed (" << r.status << "): " << r.err.toStdString();
    return r.out;
}
