#pragma once
#include "ClientQuery.h"
#include "RemoteDataModule.h"
#include "SqliteDb.h"
#include <QSet>
#include <QStringList>
#include <memory>

namespace appserver {

// What one client query may take of the server. The module's own texts are
// a few hundred bytes, its values at most a company logo, its results a few
// hundred rows: the figures leave room for much more, yet keep any single
// call of a built-in function (instr, replace, LIKE over a value of the
// largest size) well under a second, so that the time limit holds.
struct ClientQueryLimits
{
    int timeLimitMs = 30000;
    int maxTextBytes = 100 * 1000;   // the query text, checked before it is compiled
    int maxValueBytes = 256 * 1024;   // any text or blob, stored or built
    int maxLikePatternBytes = 1000;
    int maxCompoundSelects = 64;
    int maxExpressionDepth = 200;
    int maxFunctionArgs = 64;
    int maxColumns = 200;
    int maxProgramSteps = 250000;   // instructions of the compiled statement
    qint64 maxResultBytes = 256 * 1024 * 1024;   // of the whole packet, counted as it is read
};

// The one connection on which a session's own query text runs. It is opened
// read only; per-session temporary views with the tables' names shadow the
// allowed tables and show only the granted companies' rows, in key order; an authorizer
// refuses anything but reading those views (no writes, PRAGMA, ATTACH, other
// tables), and the text must be one statement. A statement still running
// when the time limit is over is interrupted, a result that outgrows its
// budget is stopped; either ends in an AppServerError that says so.
class ClientQueryConnection final : public ClientQuery
{
public:
    // tables: the allowed tables, each keyed by the column COD_EMPR.
    ClientQueryConnection(const QString& file, const QStringList& tables, const QSet<int>& companies,
                          const ClientQueryLimits& limits);
    ClientQueryConnection(const QString& file, const QStringList& tables, const QSet<int>& companies, int timeLimitMs);
    ~ClientQueryConnection() override;

    // The rows of the text as the provider describes them; maxRows: 0 for
    // no limit. One call at a time per connection.
    DataPacket fetch(const ProviderDef& provider, const QString& text, int maxRows) override;
    std::unique_ptr<FetchCursor> open(const ProviderDef& provider, const QString& text, int maxRows) override;

    struct Guard;

private:
    class Cursor;
    std::unique_ptr<store::SqliteStatement> prepare(const QString& text);
    void checkProgram(const QString& text);
    [[noreturn]] void fail(const store::SqliteError& e) const;
    template <typename Work>
    auto timed(Work&& work);

    std::unique_ptr<store::SqliteDb> db_;
    std::unique_ptr<Guard> guard_;
};

}   // namespace appserver
