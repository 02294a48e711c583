#pragma once
#include <QString>
#include <QtGlobal>

namespace appserver::admin {

// The local time of a log line, as "yyyy-MM-ddThh:mm:ss.zzz" formats it.
// The date and second are formatted once a second on each thread; a line
// within the same second only appends its milliseconds.
class LogTimeStamp
{
public:
    static QString text(qint64 msecsSinceEpoch);
    static QString now();
};

// Serve's log lines: "<local time> <category>: <message>", written where
// Qt's own handler writes them (the console or the journal).
void installServeLogHandler();

}   // namespace appserver::admin
