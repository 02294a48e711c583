// The ranges grid's page with the module's own rules: each row's type name
// is a locate of its code in the company's indemnity types (kept in a hash
// by code) and RAN_FECH becomes its sentence. Against the same page whose
// names come from a QHash of code to name, the least a name can cost.
#include "DataSetBenchSupport.h"
#include "data/DNmPinde.h"
#include <QCoreApplication>
#include <QHash>

using namespace appserver;

namespace {

constexpr int kRanges = 1000;
constexpr int kTypes = 30;   // more indemnity types than a company keeps
constexpr int kPage = 30;

// Codes run from 0 to 29, each name padded with spaces to the 40 characters of its column.
// HashNames reads the name at position 1 and the code at position 2, so the order of the columns
// matters.
DataPacket typesPacket()
{
    DataPacket p;
    p.columns = {{"COD_EMPR", FieldType::Int16, 0, false, true, ProviderRole::Key},
                 {"NOM_TIND", FieldType::String, 40, true, false, ProviderRole::WrittenCompared},
                 {"COD_TIND", FieldType::Int16, 0, false, true, ProviderRole::Key}};
    for (int i = 0; i < kTypes; ++i)
        p.rows.push_back({1, QString("Tipo de indemnización %1").arg(i).leftJustified(40), i});
    return p;
}

// Answers each provider with its own packet.
class ProviderPackets : public IAppServer
{
public:
    Session openSession(const LoginRequest&) override { return {"bench", "BENCH", {}, {}}; }
    void closeSession(const QString&) override {}
    DataPacket fetch(const QString&, const QString& provider, const QString&, const QVector<Param>&) override
    {
        // Any provider but DtsPNmTinde gets the ranges, and the parameters are ignored: the
        // company asked for does not filter the rows.
        return provider == "DtsPNmTinde" ? types_ : ranges_;
    }
    ApplyResult applyUpdates(const QString&, const QString&, const Delta&) override { return {}; }
    QVariant call(const QString&, const QString&, QVector<MethodArg>&) override { return {}; }

private:
    DataPacket types_ = typesPacket();
    DataPacket ranges_ = rangePacket(kRanges);
};

// The module's own datasets, fed from packets in memory. The connection is declared before the
// module so that it is destroyed after the datasets that point to it.
struct Module
{
    Module()
    {
        connection.setAppServer(std::make_shared<ProviderPackets>(), {});
        // Every client dataset of the module is pointed at the connection before any is opened, so
        // that the opens below fetch from ProviderPackets.
        for (SClientDataSet* ds : dm.findChildren<SClientDataSet*>())
            ds->setRemoteServer(&connection);
        dm.QryNmTinde->ParamByName("P_COD_EMPR")->setAsInteger(1);
        // The types open before the ranges because the ranges' names are located in them.
        dm.QryNmTinde->open();
        dm.QryNmPdind->ParamByName("P_COD_EMPR")->setAsInteger(1);
        dm.QryNmPdind->open();
    }
    SDCOMConnection connection;
    TDtmNmPinde dm;
};

// The baseline: the same ranges, with a hash lookup in place of the locate. The members' order
// matters, since ds is built from connection and must be destroyed before it. The handlers capture
// this, so the object must stay where it was built.
struct HashNames
{
    HashNames() : connection(packetConnection(rangePacket(kRanges))), ds(rangesDataSet(connection.get()))
    {
        const DataPacket types = typesPacket();
        for (const Row& r : types.rows)
            names.insert(r[2].toInt(), r[1].toString());
        ds->OnCalcFields = [this](SClientDataSet& d) {
            TField* name = d.FieldByName("DtfNmbRang");
            // Cleared first, so a null code or one that is not in the hash leaves the name empty.
            name->Clear();
            TField* code = d.FieldByName("COD_RANG");
            if (!code->IsNull())
                if (auto it = names.constFind(code->AsInteger()); it != names.cend())
                    name->setAsString(*it);
        };
        // The sentence of RAN_FECH is the module's own rule in both.
        ds->FieldByName("RAN_FECH")->OnGetText = [this](TField& f, QString& text, bool display) {
            textRule.QryNmPDINDRAN_FECHGetText(f, text, display);
        };
        ds->open();
    }
    QHash<int, QString> names;
    // Lends only its get-text method; its datasets are not opened here.
    TDtmNmPinde textRule;
    std::unique_ptr<SDCOMConnection> connection;
    std::unique_ptr<SClientDataSet> ds;
};

// Reads the two computed texts of 30 rows per iteration, moving on a page each time so that
// successive iterations read different rows. The field indexes are looked up once, outside the
// timing.
void readPage(benchmark::State& state, SClientDataSet& ds)
{
    const int name = ds.FieldByName("DtfNmbRang")->Index();
    const int when = ds.FieldByName("RAN_FECH")->Index();
    int first = 0;
    for (auto _ : state) {
        for (int r = first; r < first + kPage; ++r) {
            benchmark::DoNotOptimize(ds.textAt(r, name));
            benchmark::DoNotOptimize(ds.textAt(r, when));
        }
        // The start wraps at 970, so a page never runs past row 999: after 960 comes 990 % 970 =
        // 20, and the next pass reads pages shifted by 20 rows.
        first = (first + kPage) % (kRanges - kPage);
    }
}

void BM_RangePageWithModuleRules(benchmark::State& state)
{
    // Static because Google Benchmark may call this function several times while it settles the
    // number of iterations: the module is filled once, on the first call, when main has already
    // made the application object.
    static Module m;
    readPage(state, *m.dm.QryNmPdind);
}
BENCHMARK(BM_RangePageWithModuleRules)->Unit(benchmark::kMicrosecond);

void BM_RangePageWithHashedNames(benchmark::State& state)
{
    static HashNames h;
    readPage(state, *h.ds);
}
BENCHMARK(BM_RangePageWithHashedNames)->Unit(benchmark::kMicrosecond);

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The names carry no suffix, as both benchmarks are registered without arguments, threads or
    // real time; adding one of these changes the name to be given here.
    RatioReporter reporter({{"BM_RangePageWithModuleRules", "BM_RangePageWithHashedNames",
                             "a page of 30 ranges named by locating in the types", 1.5,
                             "the same page with its names from a QHash of code to name"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
