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
