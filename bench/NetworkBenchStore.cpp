/*
 * Builds a new SQLite store in a temporary folder, entirely in the constructor: the schema first,
 * then the two companies, the users that log in to them, and last the ranges, inserted in one
 * transaction.
 */
#include "NetworkBenchStore.h"
#include "NetworkLoad.h"
#include "Database.h"
#include "StoreAdmin.h"

using namespace appserver;

namespace networkbench {

NetworkBenchStore::NetworkBenchStore() : NetworkBenchStore(kLargeRanges) {}

NetworkBenchStore::NetworkBenchStore(int largeRanges)
{
    // The file lies inside dir, so the store lasts as long as this object and goes when the folder
    // is removed.
    file = dir.filePath("bench.sqlite");
    StoreAdmin admin(file);
    admin.upgrade();
    admin.runScript("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (1, 'B', 'Banco', 1);"
                    "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (2, 'C', 'Comercio', 2)");
    admin.addUser({kMeasureUser, "Medición", "A", {kLargeCompany, kTypicalCompany}}, kPassword, HashCost::Minimal);
    for (int u = 0; u < kLoadUsers; ++u)
        admin.addUser({loadUser(u), "Carga", "A", {kLargeCompany, kTypicalCompany}}, kPassword, HashCost::Minimal);
    // One transaction around all the inserts: SQLite would otherwise commit each row by itself,
    // some 10 100 commits with the default sizes.
    store::Transaction t(admin.db());
    store::Statement& s = admin.db().cached(
        "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, "
        "COD_RANG, RAN_FECH, RMT_PDIN) VALUES ('MEDIDA', 45000.5, 'A', ?, ?, ?, 0, 10, 1, 1, ?)");
    // Runs on across both companies, so no RMT_PDIN repeats: 1 to 10 000 for the large one, then
    // 10 001 to 10 100.
    int number = 0;
    for (const auto& [company, ranges] : {std::pair{kLargeCompany, largeRanges}, {kTypicalCompany, kTypicalRanges}})
        for (int i = 0; i < ranges; ++i) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            s.reset();
            s.bindAll({company, double(i), double(i + 1), ++number});
            s.step();
        }
    s.reset();
    t.commit();
}

}   // namespace networkbench
