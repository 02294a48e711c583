#pragma once
#include "ClientQuery.h"
#include "ClientQueryConnection.h"
#include <QList>
#include <memory>

namespace appserver::store::pg {

class PgDatabase;
class CursorReader;

// A session's own query text on PostgreSQL. It runs on a connection whose
// login owns nothing, in a read-only transaction under a role that may only
// read the client tables, whose rows row-level security limits to the
// session's companies. Rows come through a cursor, a batch at a time, so the
// result budget stops a large result before it is all in memory; before each
// batch the statement timeout is set to what is left of the time limit.
class PgClientQuery final : public ClientQuery
{
public:
    PgClientQuery(const QString& queryLoginUri, const QString& readRole, const QSet<int>& companies,
                  const ClientQueryLimits& limits);
    ~PgClientQuery() override;

    DataPacket fetch(const ProviderDef& provider, const QString& text, int maxRows) override;
    std::unique_ptr<FetchCursor> open(const ProviderDef& provider, const QString& text, int maxRows) override;

private:
    class Cursor;
    std::unique_ptr<CursorReader> declare(const QString& text);
    template <typename Work>
    auto guarded(Work&& work);
    void endTransaction();

    PgDatabase& connection();

    QString uri_;
    std::unique_ptr<PgDatabase> db_;   // opened on first use, again after a failed reset
    QString role_;
    QList<int> companies_;
    ClientQueryLimits limits_;
};

}   // namespace appserver::store::pg
