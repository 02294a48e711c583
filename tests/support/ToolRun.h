#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One run of an outside program to its end, with nothing on its input.
struct ToolRun
{
    int status = -1;   // the exit code; -1 when it crashed, did not start or did not end
    QString out;   // standard output, UTF-8
    QString err;   // standard error
};

ToolRun runTool(const QString& program, const QStringList& args,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 120000);

// The standard output of a run that must succeed: one that does not end
// with status 0 fails the test, saying what the program wrote on its error
// stream.
QString toolOutput(const QString& program, const QStringList& args, int timeoutMs = 30000);
