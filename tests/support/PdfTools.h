#pragma once
#include "ToolRun.h"
#include <QString>
#include <QStringList>

// pdftotext -layout: one text per page.
inline QStringList pdfPages(const QString& pdf)
{
    QStringList pages = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                            .split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// pdfinfo's value for the key ("Author", "Pages"); empty when it has none.
inline QString pdfInfo(const QString& pdf, const QString& key)
{
    for (const QString& line : toolOutput(QStringLiteral("pdfinfo"), {pdf}).split(QChar(u'\n')))
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

// What pdfinfo says about the file on its error stream (a cross-reference
// it had to repair); empty for a sound file.
inline QString pdfComplaints(const QString& pdf)
{
    const ToolRun r = runTool(QStringLiteral("pdfinfo"), {pdf});
    return r.status == 0 ? r.err : QStringLiteral("pdfinfo failed (%1): %2").arg(r.status).arg(r.err);
}
