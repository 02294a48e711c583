/*
 * Loads one company's indemnity ranges from a store, runs the coverage check over them and prints
 * each finding as a line of text or JSON. The command reads its options and hands them to
 * checkRanges, which opens the store read only, copies the table into memory and checks that copy
 * once the read scope has closed. The findings decide between status 0 and 3; an Exception caught
 * at the command level gives 1.
 */
#include "CheckRangesCommand.h"
#include "CoverageCheck.h"
#include "Database.h"
#include "Exceptions.h"
#include "FindingText.h"
#include "StoreUri.h"
#include <memory>

namespace appserver {

namespace {

bool companyExists(store::Database& db, int company)
{
    store::Statement& s = db.cached(QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = ?"));
    s.bind(1, company);
    // The answer is taken before the reset, which leaves the cached statement ready for its next
    // use.
    const bool found = s.step();
    s.reset();
    return found;
}

QList<ranges::IndemnityRange> readRanges(store::Database& db, int company)
{
    // The column numbers read below are positions in this SELECT, so the two change together.
    // COD_RANG comes last in the order to settle rows with equal limits.
    store::Statement& s = db.cached(
        QStringLiteral("SELECT RMT_PDIN, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH FROM NM_PDIND "
                       "WHERE COD_EMPR = ? ORDER BY INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG"));
    s.bind(1, company);
    QList<ranges::IndemnityRange> out;
    while (s.step()) {
        ranges::IndemnityRange r;
        r.id = s.value(0, FieldType::Int32).toInt();
        r.years = {s.value(1, FieldType::Float).toDouble(), s.value(2, FieldType::Float).toDouble()};
        r.smlv = {s.value(3, FieldType::Float).toDouble(), s.value(4, FieldType::Float).toDouble()};
        r.type = s.value(5, FieldType::Int16).toInt();
        // A null RAN_FECH reads as rule 0, the same as a stored 0.
        r.dateRule = s.isNull(6) ? 0 : s.value(6, FieldType::Int16).toInt();
        out << r;
    }
    s.reset();
    return out;
}

}   // namespace

int checkRanges(const QString& storeUri, int company, bool json, ranges::BoundConvention convention, QTextStream& out)
{
    // Read only: a mistyped name must not leave an empty store behind.
    const std::unique_ptr<store::Database> db = admin::StoreUri(storeUri).openExisting(admin::StoreUri::ReadOnly);
    QList<ranges::IndemnityRange> table;
    {
        store::ReadScope read(*db);
        db->grantCompanies({company});
        // Without this check an unknown company would look like one with an empty table.
        if (!companyExists(*db, company))
            throw Exception(QStringLiteral("La empresa %1 no existe en el almacén.").arg(company));
        table = readRanges(*db, company);
    }
    const QList<ranges::CoverageFinding> findings = ranges::checkCoverage(table, convention);
    for (const ranges::CoverageFinding& f : findings)
        out << (json ? ranges::findingJson(f, table)
                     : ranges::findingText(f, table, convention, QStringLiteral("el rango")))
            << '\n';
    // JSON output stays empty when there are no findings; only the text form gets this closing
    // line.
    if (!json && findings.isEmpty())
        out << QStringLiteral("Sin huecos ni traslapes en los %1 rangos de la empresa %2 (%3).\n")
                   .arg(table.size())
                   .arg(company)
                   .arg(ranges::conventionName(convention));
    out.flush();
    // hasFaults decides, not the number of lines printed.
    return ranges::hasFaults(findings) ? 3 : 0;
}

const admin::OptionSet kCheckRangesOptions{{"store", "company", "convention"}, {"json"}};

namespace {
int checkRangesOf(const admin::Options& o)
{
    // "5" and "5," both give one code; "5,6" gives two and "," none, and both are refused.
    const QList<int> company = admin::companyList(o.required("company"));
    if (company.size() != 1)
        throw admin::UsageError(QStringLiteral("La opción --company necesita un solo código de empresa."));
    ranges::BoundConvention convention = ranges::BoundConvention::LowerIncluded;
    if (o.has("convention") && !ranges::conventionFromKeyword(o.value("convention"), &convention))
        throw admin::UsageError(
            QStringLiteral("Convención desconocida: %1 (lower-included o both-included).").arg(o.value("convention")));
    QTextStream out(stdout);
    return checkRanges(o.required("store"), company.first(), o.flag("json"), convention, out);
}
}   // namespace

int checkRangesCommand(const admin::Options& o)
{
    try {
        return checkRangesOf(o);
    } catch (const Exception& e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
}

}   // namespace appserver
