#include "LogTimeStamp.h"
#include <QDateTime>
#include <cstdio>
#include <ctime>
#include <limits>

namespace appserver::admin {

namespace {

// "yyyy-MM-ddThh:mm:ss." of one second, and the second it is of. Plain
// characters: a line logged while the thread ends still finds them.
struct SecondText
{
    qint64 second = std::numeric_limits<qint64>::min();
    int size = 0;
    char text[32] = {};
};

void formatSecond(qint64 second, SecondText& out)
{
    const time_t t = time_t(second);
    tm local{};
    out.size = 0;
    if (localtime_r(&t, &local)) {
        const int n = std::snprintf(out.text, sizeof out.text, "%04d-%02d-%02dT%02d:%02d:%02d.", local.tm_year + 1900,
                                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        out.size = n > 0 && n < int(sizeof out.text) ? n : 0;
    }
    out.second = second;
}

QtMessageHandler qtHandler = nullptr;

void serveLogHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = LogTimeStamp::now() + QLatin1Char(' ') + QLatin1StringView(context.category)
                         + QLatin1StringView(": ") + message;
    qtHandler(type, context, line);
}

}   // namespace

QString LogTimeStamp::text(qint64 msecsSinceEpoch)
{
    // Floor division: an instant before 1970 still has its own second.
    qint64 second = msecsSinceEpoch / 1000;
    int millis = int(msecsSinceEpoch % 1000);
    if (millis < 0) {
        --second;
        millis += 1000;
    }
    thread_local SecondText cached;
    if (cached.second != second)
        formatSecond(second, cached);
    if (cached.size == 0)   // outside what the C library converts
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    QString out;
    out.reserve(cached.size + 3);
    out += QLatin1StringView(cached.text, cached.size);
    out += QLatin1Char(char('0' + millis / 100));
    out += QLatin1Char(char('0' + millis / 10 % 10));
    out += QLatin1Char(char('0' + millis % 10));
    return out;
}

QString LogTimeStamp::now() { return text(QDateTime::currentMSecsSinceEpoch()); }

void installServeLogHandler()
{
    // QT_MESSAGE_PATTERN wins over the program's own pattern: leave Qt the
    // whole line then.
    if (qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN")) {
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{category}: %{message}"));
        return;
    }
    // Qt formats the local time of each line through QDateTime::toString,
    // a cost on every call logged; the line is the same.
    qSetMessagePattern(QStringLiteral("%{message}"));
    qtHandler = qInstallMessageHandler(serveLogHandler);
}

}   // namespace appserver::admin
