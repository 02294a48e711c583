#include "LogTimeStamp.h"
#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <ctime>
#include <thread>
#include <vector>

using appserver::admin::LogTimeStamp;

namespace {

// What Qt's message pattern wrote for an instant: the text the stamp keeps.
QString qtText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
}

qint64 utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

void useZone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

}   // namespace

// The same text as Qt's formatting, in zones with and without daylight
// time, for instants one after another as a log meets them: within one
// second, across a second, a day, a year and each change of daylight time.
TEST(LogTimeStamp, WritesWhatQtWroteForEachInstant)
{
    const QByteArray saved = qgetenv("TZ");
    const std::vector<const char*> instants{
        "2026-03-29T00:59:59.998Z", "2026-03-29T00:59:59.999Z", "2026-03-29T01:00:00.000Z", "2026-03-29T01:00:00.001Z",
        "2026-04-05T02:59:59.500Z", "2026-04-05T03:00:00.000Z", "2026-09-06T03:59:59.999Z", "2026-09-06T04:00:00.000Z",
        "2026-10-25T00:59:59.999Z", "2026-10-25T01:00:00.000Z", "2026-10-25T01:00:00.010Z", "2026-12-31T22:59:59.999Z",
        "2026-12-31T23:00:00.000Z", "2026-12-31T23:59:59.999Z", "2027-01-01T00:00:00.000Z", "2027-01-01T00:00:00.000Z",
        "2027-01-03T15:33:06.099Z", "1969-12-31T23:59:59.999Z", "1970-01-01T00:00:00.000Z", "2038-01-19T03:14:08.000Z"};
    for (const char* zone : {"Europe/Madrid", "America/Santiago", "Asia/Kolkata", "UTC"}) {
        useZone(zone);
        for (const char* instant : instants) {
            const qint64 ms = utc(instant);
            EXPECT_EQ(LogTimeStamp::text(ms), qtText(ms)) << zone << " " << instant;
        }
    }
    // The zone was in force: Madrid's summer time, not UTC.
    useZone("Europe/Madrid");
    const qint64 ms = utc("2026-07-01T10:00:00.000Z");
    ASSERT_EQ(LogTimeStamp::text(ms), QStringLiteral("2026-07-01T12:00:00.000"));
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

// Threads logging at once each keep their own second.
TEST(LogTimeStamp, ThreadsLoggingAtOnceEachGetTheirInstant)
{
    const qint64 start = utc("2026-10-25T00:59:58.000Z");
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (qint64 ms = start + t * 7; ms < start + 4000; ms += 97)
                wrong[size_t(t)] += LogTimeStamp::text(ms) != qtText(ms);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
