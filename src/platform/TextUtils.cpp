#include "TextUtils.h"
#include "Exceptions.h"
#include "FormatSettings.h"

QString Trim(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

QString UpperCase(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return r;
}

QString QuotedStr(const QString& s)
{
    QString r;
    r.reserve(s.size() + 2);
    r += u'\'';
    for (QChar c : s) {
        if (c == u'\'')
            r += u'\'';
        r += c;
    }
    r += u'\'';
    return r;
}

// --- to be completed with the platform work: exact Delphi rules ---
QStringList SplitCommaText(const QString& s)
{
    QStringList out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto isBlank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; };
    while (i < n && isBlank(s.at(i)))
        ++i;
    if (i >= n)
        return out;
    while (true) {
        QString item;
        if (i < n && s.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (s.at(i) == u'"') {
                    if (i + 1 < n && s.at(i + 1) == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s.at(i++);
            }
        } else {
            while (i < n && s.at(i) != u',' && !isBlank(s.at(i)))
                item += s.at(i++);
        }
        out.append(item);
        while (i < n && isBlank(s.at(i)))
            ++i;
        if (i >= n)
            break;
        if (s.at(i) == u',') {
            ++i;
            if (i >= n) {
                out.append(QString());
                break;
            }
            while (i < n && isBlank(s.at(i)))
                ++i;
        }
    }
    return out;
}

int StrToInt(const QString& s)
{
    bool ok = false;
    QString t = s;
    while (!t.isEmpty() && t.at(0) == u' ')
        t.remove(0, 1);
    int v = 0;
    if (t.startsWith(u'$'))
        v = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(u"0x", Qt::CaseInsensitive))
        v = t.mid(2).toInt(&ok, 16);
    else
        v = t.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' no es un valor entero válido").arg(s));
    return v;
}

QString FloatToStr(double v)
{
    QString r = QString::number(v, 'g', 15);
    return r.replace(QChar(u'.'), formatSettings().decimalSeparator);
}
