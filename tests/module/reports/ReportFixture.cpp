/*
 * Adds companies, users and report files to what the seeded store offers, writing through a
 * StoreAdmin that lives only for the call and exporting through the registered-report function.
 */
#include "ReportFixture.h"
#include "RegisteredReports.h"
#include "StoreAdmin.h"

using namespace appserver;

void ReportFixture::addCompanies(int first, int count, int ranges)
{
    StoreAdmin admin(store);
    QString sql;
    QList<int> codes;
    for (int c = first; c < first + count; ++c) {
        codes << c;
        sql += QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR) "
                              "VALUES (%1, 'E%1', 'Empresa %1', NULL, %1, 169);\n")
                   .arg(c);
        sql += QStringLiteral("INSERT INTO NM_PINDE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, PRO_BASE, LIM_SMLV, "
                              "POR_RETE, FEC_UNO1, FEC_DOS2, PRO_REBO, CAS_CONT, DES_DIAN) VALUES "
                              "('OTRO', 45292.5, 'A', %1, NULL, %1, 20, 45292, 45657, 0, NULL, 'S');\n")
                   .arg(c);
        // Ranges follow one another: r = 0 covers years 0 to 1, r = 1 covers 1 to 2. RMT_PDIN is c
        // * 100 + r, so company 100 gets 10000, 10001 and so on; the numbers stay distinct between
        // neighbouring companies for up to 100 ranges each.
        for (int r = 0; r < ranges; ++r)
            sql += QStringLiteral("INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, "
                                  "INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH, RMT_PDIN) VALUES "
                                  "('OTRO', 45292.5, 'A', %1, %2, %3, 0, 10, 1, 1, %4);\n")
                       .arg(c)
                       .arg(r)
                       .arg(r + 1)
                       .arg(c * 100 + r);
    }
    // The rows go in as one script, and the grant follows once the companies it names exist.
    admin.runScript(sql);
    admin.grantCompanies(QStringLiteral("DEMO"), codes);
}

void ReportFixture::addUserOfOneCompany(const QString& user, int company)
{
    StoreAdmin admin(store);
    admin.addUser({user, QStringLiteral("Usuario de una empresa"), QStringLiteral("A"), {company}},
                  QStringLiteral("clave de pruebas"), HashCost::Minimal);
}

QString ReportFixture::exportReport(const QString& format)
{
    // The name depends on the format alone, so a second export of the same format in a case goes
    // to the same path.
    const QString file = dir.file(QStringLiteral("informe.") + format);
    exportRegisteredReport(format, file);
    return file;
}
