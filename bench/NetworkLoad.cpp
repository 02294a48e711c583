#include "NetworkLoad.h"
#include "GrpcAppServerClient.h"

using namespace appserver;

namespace {

// One client of the load: a connection and a session of its own, closed
// when the thread's run ends so that the users' sessions do not pile up
// across the runs.
struct LoadClient
{
    LoadClient(const NetworkLoad& load, int thread) : server(load.address)
    {
        token = server.openSession(load.login(thread)).token;
    }
    ~LoadClient()
    {
        try {
            server.closeSession(token);
        } catch (const std::exception&) {
        }
    }
    GrpcAppServerClient server;
    QString token;
};

} // namespace

void fetchThrough(benchmark::State& state, IAppServer& server, const QString& token, const QVector<Param>& params,
                  int rows)
{
    for (auto _ : state) {
        DataPacket p = server.fetch(token, "DtsPNmPdind", QString(), params);
        if (p.rows.size() != rows)
            return state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(p);
    }
}

void fetchLoad(benchmark::State& state, const NetworkLoad& load)
{
    try {
        LoadClient c(load, state.thread_index());
        for (auto _ : state) {
            DataPacket p = c.server.fetch(c.token, "DtsPNmPdind", QString(), load.params);
            if (p.rows.size() != load.rows)
                return state.SkipWithError("wrong row count");
            benchmark::DoNotOptimize(p);
        }
        state.SetItemsProcessed(state.iterations());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void applyLoad(benchmark::State& state, const NetworkLoad& load)
{
    try {
        LoadClient c(load, state.thread_index());
        const DataPacket start = c.server.fetch(c.token, "DtsPNmPdind", QString(), load.params);
        const int ranFech = start.columnIndex("RAN_FECH");
        Delta there, back;
        there.columns = back.columns = start.columns;
        RowChange change;
        change.kind = ChangeKind::Modify;
        change.oldValues = start.rows.at(state.thread_index());
        change.newValues = change.oldValues;
        change.newValues[ranFech] = 3 - change.oldValues[ranFech].toInt();
        change.changed = QVector<bool>(start.columns.size(), false);
        change.changed[ranFech] = true;
        there.changes = {change};
        std::swap(change.oldValues, change.newValues);
        back.changes = {change};
        for (auto _ : state) {
            benchmark::DoNotOptimize(c.server.applyUpdates(c.token, "DtsPNmPdind", there));
            benchmark::DoNotOptimize(c.server.applyUpdates(c.token, "DtsPNmPdind", back));
        }
        state.SetItemsProcessed(2 * state.iterations());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
