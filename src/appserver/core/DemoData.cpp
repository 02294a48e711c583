/*
 * Fills a store with a fixed demo set from constant tables and draws each company's logo in code.
 * writeDemoData walks kCompanies and, for each one, inserts the company row, then its prototypes,
 * indemnity types, parameter record and ranges, so the smaller tables are repeated per company.
 * The inserts do not look for existing rows, so whether the data is already there must be settled
 * before the call. demoLogo depends on its argument and kCompanies alone, and can be called
 * without a store.
 */
#include "DemoData.h"
#include "DateTime.h"
#include "Database.h"
#include "StoreAdmin.h"
#include <QBuffer>
#include <QColor>
#include <QImage>

namespace appserver {

using store::Database;
using store::Statement;

namespace {

struct DemoCompany
{
    int code;
    const char* initials;
    const char* name;
    double nit;
    const char* discount;   // DES_DIAN
    QRgb colour;
};

// The codes must agree with the companies DemoStore.cpp grants the demo user, {1, 2, 3}, and with
// company 1, which its credentials answer.
const DemoCompany kCompanies[] = {
    {1, "IAN", "Industrias Andinas S.A.S.", 900123456.0, "S", qRgb(0x1f, 0x5f, 0x99)},
    {2, "CCA", "Comercializadora del Caribe Ltda.", 800654321.0, "N", qRgb(0xc0, 0x6a, 0x12)},
    {3, "SPA", "Servicios del Pacífico S.A.", 860777888.0, "S", qRgb(0x2e, 0x8b, 0x57)},
};

struct Prototype
{
    int code;
    const char* name;
    const char* kind;
};
const Prototype kPrototypes[] = {
    {1, "Base indemnización contrato indefinido", "B"},
    {2, "Base bonificación por retiro", "B"},
    {10, "Nómina quincenal", "O"},
    {20, "Liquidación definitiva", "O"},
};

// Dismissal without just cause, open-ended contract: below 10 minimum wages
// 30 days for the first year and 20 for each further one; from 10, 20 and 15.
// Names fit NOM_TIND's 40 characters.
struct IndemnityType
{
    int code;
    const char* name;
};
const IndemnityType kTypes[] = {
    {1, "Menos de 10 SMLV: primer año, 30 días"},
    {2, "Menos de 10 SMLV: demás años, 20 días"},
    {3, "Desde 10 SMLV: primer año, 20 días"},
    {4, "Desde 10 SMLV: demás años, 15 días"},
};

// Years from-to, minimum wages from-to, type, date the range is checked against.
struct Range
{
    double infAnos, supAnos, infSmlv, supSmlv;
    // An IndemnityType code, stored as COD_RANG.
    int type;
    int ranFech;
};
const Range kRanges[] = {
    {0, 1, 0, 10, 1, 1},   {1, 99, 0, 10, 1, 1},   {1, 99, 0, 10, 2, 2},
    {0, 1, 10, 999, 3, 3}, {1, 99, 10, 999, 3, 2}, {1, 99, 10, 999, 4, 3},
};

}   // namespace

QByteArray demoLogo(int company)
{
    // Grey stays for a code that is not in kCompanies, so an unknown company still gets a logo.
    QRgb colour = qRgb(0x55, 0x55, 0x55);
    for (const DemoCompany& c : kCompanies)
        if (c.code == company)
            colour = c.colour;
    // Drawn pixel by pixel: no font or paint device is needed, so this runs
    // in the daemon as well.
    const int w = 96, h = 48;
    QImage img(w, h, QImage::Format_RGB32);
    const QColor base(colour);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Brightens from left to right: the factor is 100 (unchanged) at x = 0, 130 at x = 48
            // and 159 at x = 95, as the division drops the fraction.
            QColor px = base.lighter(100 + (x * 60) / w);
            // Both offsets use h, which puts the disc in the left half: centre (24, 24), radius
            // 16. It ends at y = 39, clear of the dark band in rows 43 to 47.
            const int dx = x - h / 2, dy = y - h / 2;
            if (dx * dx + dy * dy < (h / 3) * (h / 3))
                px = Qt::white;
            else if (y > h - 6)
                px = base.darker(150);
            img.setPixel(x, y, px.rgb());
        }
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

void writeDemoData(Database& db)
{
    // Taken once, so the parameter records and ranges of one run share the same ACT_HORA.
    const double stamp = double(Now());
    const double fecUno = double(EncodeDate(2024, 1, 1));
    const double fecDos = double(EncodeDate(2024, 7, 1));
    // Runs on across companies: with six ranges each, company 1 gets 1 to 6, company 2 gets 7 to
    // 12 and company 3 gets 13 to 18. Restarting it per company would repeat RMT_PDIN values.
    int rangeNumber = 0;
    for (const DemoCompany& c : kCompanies) {
        db.run(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {c.code, QString::fromUtf8(c.initials), QString::fromUtf8(c.name), demoLogo(c.code), c.nit, 57});
        for (const Prototype& p : kPrototypes)
            db.run(QStringLiteral("INSERT INTO NM_TPROT (COD_EMPR, COD_PROT, NOM_PROT, TIP_PROT) VALUES (?, ?, ?, ?)"),
                   {c.code, p.code, QString::fromUtf8(p.name), QString::fromUtf8(p.kind)});
        for (const IndemnityType& t : kTypes)
            db.run(QStringLiteral("INSERT INTO NM_TINDE (COD_EMPR, NOM_TIND, COD_TIND) VALUES (?, ?, ?)"),
                   {c.code, QString::fromUtf8(t.name), t.code});
        db.run(QStringLiteral("INSERT INTO NM_PINDE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, PRO_BASE, LIM_SMLV, "
                              "POR_RETE, FEC_UNO1, FEC_DOS2, PRO_REBO, CAS_CONT, DES_DIAN) "
                              "VALUES ('DEMO', ?, 'A', ?, 1, 204, 20, ?, ?, 2, NULL, ?)"),
               {stamp, c.code, fecUno, fecDos, QString::fromUtf8(c.discount)});
        for (const Range& r : kRanges)
            db.run(QStringLiteral("INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, "
                                  "INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH, RMT_PDIN) "
                                  "VALUES ('DEMO', ?, 'A', ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {stamp, c.code, r.infAnos, r.supAnos, r.infSmlv, r.supSmlv, r.type, r.ranFech, ++rangeNumber});
    }
}

// DemoStore.cpp grants the demo user these two codes by name, so a code renamed here must be
// renamed there as well.
QList<Program> modulePrograms()
{
    return {{QStringLiteral("VNmTprot"), QStringLiteral("VNmTprot.so")},
            {QStringLiteral("VNmPinde"), QStringLiteral("VErUrora.so")}};
}

}   // namespace appserver
