#pragma once
#include <QString>
#include <QStringList>

// The host's extra parameters cut into entries: words delimited by blanks
// and texts enclosed in double quotes, in order. condition is the last entry
// that begins with AND (any letter case), or empty.
struct ExtraParameters
{
    QStringList entries;
    QString condition;
};

// Cuts text the way the host framework expects. Linear in the text's
// length; texts of any length are cut the same way.
ExtraParameters parseExtraParameters(const QString& text);
