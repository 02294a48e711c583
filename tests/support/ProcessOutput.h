#pragma once
#include <QProcess>
#include <QString>

// Reads a running program's error stream into out until it holds text;
// false when the program ends, or writes nothing for idleMs, first.
inline bool waitForOutput(QProcess& p, QString& out, const QString& text, int idleMs = 20000)
{
    while (!out.contains(text)) {
        if (!p.waitForReadyRead(idleMs))
            return false;
        out += QString::fromLocal8Bit(p.readAllStandardError());
    }
    return true;
}
