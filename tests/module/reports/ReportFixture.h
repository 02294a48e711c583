#pragma once
#include "EditorFixture.h"
#include "PdfTools.h"
#include <QString>
#include <QStringList>

// The module loaded on the seeded store (EditorFixture), with what the
// report tests add to it (PdfTools reads a PDF back).
class ReportFixture : public EditorFixture
{
protected:
    // Companies first..first+count-1, each with a parameter record and
    // `ranges` ranges, granted to DEMO. Before the load.
    void addCompanies(int first, int count, int ranges);
    // A user granted only that company (password "clave de pruebas").
    void addUserOfOneCompany(const QString& user, int company);

    // The report written by the registered-report path, as a host does.
    QString exportReport(const QString& format);
};
