#include "CheckRangesCommand.h"
#include "CoverageCheck.h"
#include "Database.h"
#include "Exceptions.h"
#include "FindingText.h"
#include "PgDatabase.h"
#include "PgStoreAdmin.h"
#include "SqliteDb.h"
#include <QFileInfo>
#include <memory>

namespace appserver {

namespace {

std::unique_ptr<store::Database> openStore(const QString& uri)
{
    if (store::pg::isPostgresUri(uri))
        return std::make_unique<store::pg::PgDatabase>(uri);
    if (!uri.startsWith(QLatin1String("sqlite:")) || uri.size() <= 7)
        throw Exception(QStringLiteral("Almacén no admitido: %1 (use sqlite:ARCHIVO o postgresql://...).").arg(uri));
    const QString file = uri.mid(7);
    // Read only: a mistyped name must not leave an empty store behind.
    if (!QFileInfo(file).isFile())
        throw Exception(QStringLiteral("El almacén %1 no existe; créelo con vemora-appserver init.").arg(file));
    return std::make_unique<store::SqliteDb>(file, store::SqliteDb::Mode::ReadOnly);
}

bool companyExists(store::Database& db, int company)
{
    store::Statement& s = db.cached(QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = ?"));
    s.bind(1, company);
    const bool found = s.step();
    s.reset();
    return found;
}

QList<ranges::IndemnityRange> readRanges(store::Database& db, int company)
{
    store::Statement& s = db.cached(QStringLiteral(
        "SELECT RMT_PDIN, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH FROM NM_PDIND "
        "WHERE COD_EMPR = ? ORDER BY INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG"));
    s.bind(1, company);
    QList<ranges::IndemnityRange> out;
    while (s.step()) {
        ranges::IndemnityRange r;
        r.id = s.value(0, FieldType::Int32).toInt();
        r.years = {s.value(1, FieldType::Float).toDouble(), s.value(2, FieldType::Float).toDouble()};
        r.smlv = {s.value(3, FieldType::Float).toDouble(), s.value(4, FieldType::Float).toDouble()};
        r.type = s.value(5, FieldType::Int16).toInt();
        r.dateRule = s.isNull(6) ? 0 : s.value(6, FieldType::Int16).toInt();
        out << r;
    }
    s.reset();
    return out;
}

} // namespace

int checkRanges(const QString& storeUri, int company, bool json, ranges::BoundConvention convention,
                QTextStream& out)
{
    const std::unique_ptr<store::Database> db = openStore(storeUri);
    QList<ranges::IndemnityRange> table;
    {
        store::ReadScope read(*db);
        db->grantCompanies({company});
        if (!companyExists(*db, company))
            throw Exception(QStringLiteral("La empresa %1 no existe en el almacén.").arg(company));
        table = readRanges(*db, company);
    }
    const QList<ranges::CoverageFinding> findings = ranges::checkCoverage(table, convention);
    for (const ranges::CoverageFinding& f : findings)
        out << (json ? ranges::findingJson(f, table)
                     : ranges::findingText(f, table, convention, QStringLiteral("rango")))
            << '\n';
    if (!json && findings.isEmpty())
        out << QStringLiteral("Sin huecos ni traslapes en los %1 rangos de la empresa %2 (%3).\n")
                   .arg(table.size())
                   .arg(company)
                   .arg(ranges::conventionName(convention));
    out.flush();
    return ranges::hasFaults(findings) ? 3 : 0;
}

} // namespace appserver
