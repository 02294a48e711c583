#pragma once
#include "plugin/ExtraParameters.h"
#include "TextUtils.h"

// The cut read word for word: re-trims and re-scans what is left on every
// pass. Quadratic, kept only as the reference the linear cut must match.
inline ExtraParameters literalExtraParameters(QString s)
{
    ExtraParameters r;
    while (!Trim(s).isEmpty()) {
        QString t;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s.at(i);
            if (c != u' ' && c != u'"')
                t += c;
            if (c == u' ' || Trim(t) == Trim(s)) {
                r.entries << Trim(t);
                s.remove(0, t.size());
                s = Trim(s);
                break;
            }
            if (c == u'"') {
                s.remove(0, 1);
                const qsizetype q = s.indexOf(u'"') + 1;
                r.entries << (q <= 1 ? QString() : Trim(s.left(q - 1)));
                s = s.mid(q);
                s = Trim(s);
                break;
            }
        }
    }
    for (const QString& e : std::as_const(r.entries))
        if (UpperCase(e).startsWith(QLatin1String("AND")))
            s = e;
    r.condition = s;
    return r;
}
