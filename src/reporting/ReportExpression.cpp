// The expressions of a report's texts: [link.field], [Count(band)], a
// variable, the page, the date and time, and the definition's own values.
#include "ReportPreparer_p.h"
#include "FormatSettings.h"
#include "ValueKind.h"
#include <QRegularExpression>

namespace vreport {

namespace {

QString textOf(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (appserver::valueKind(v) == appserver::ValueKind::Real) {
        // Fifteen significant digits show 0.1 as 0.1 and not as its longer binary approximation.
        QString s = QString::number(v.toDouble(), 'g', 15);
        return s.replace(QLatin1Char('.'), formatSettings().decimalSeparator);
    }
    return v.toString();
}

// A displayed number whose text reads as that number: a spreadsheet may type
// its cell. Dates, percentages and codes with leading zeros stay texts.
QVariant typedValue(const QVariant& value, const QString& text)
{
    if (!appserver::isNumeric(appserver::valueKind(value)))
        return {};
    QString plain = text.trimmed();
    plain.replace(formatSettings().decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double d = plain.toDouble(&ok);
    // "007" is refused as a code, while "0" and "0.5" pass.
    if (!ok || (plain.size() > 1 && plain.startsWith(QLatin1Char('0')) && plain[1] != QLatin1Char('.')))
        return {};
    // Adding 1.0 to both sides makes the fuzzy comparison usable near zero. With a decimal comma,
    // 2.345 shown as "2,35" fails here and stays a text, so the typed cell cannot differ from what
    // is printed.
    if (!qFuzzyCompare(1.0 + d, 1.0 + value.toDouble()))
        return {};
    return value;
}

}   // namespace

// Copies literal text and replaces each [..] part with what resolve() returns for it. The optional
// single receives a typed value only when the whole expression is one part: "[Page]" can give a
// number, "Pág. [Page]" cannot.
QString ReportRun::evaluate(const QString& expression, QVariant* single)
{
    if (!expression.contains(QLatin1Char('[')))
        return expression;
    QString out;
    int parts = 0;
    bool literal = false;
    QVariant last;
    const int n = int(expression.size());
    int i = 0;
    while (i < n) {
        if (expression[i] != QLatin1Char('[')) {
            out += expression[i++];
            literal = true;
            continue;
        }
        int j = i + 1;
        bool quoted = false;
        // A closing bracket inside double quotes belongs to the field name, so [Datos."A]B"] is
        // one part.
        while (j < n && (quoted || expression[j] != QLatin1Char(']'))) {
            if (expression[j] == QLatin1Char('"'))
                quoted = !quoted;
            ++j;
        }
        if (j >= n) {   // no closing bracket: the rest is plain text
            out += expression.mid(i);
            literal = true;
            break;
        }
        last = QVariant();
        out += resolve(expression.mid(i + 1, j - i - 1).trimmed(), &last);
        ++parts;
        i = j + 1;
    }
    // Even a space beside the part counts as literal text and leaves single untouched.
    if (single && parts == 1 && !literal)
        *single = last;
    return out;
}

// Tries link fields first, then Count, the definition's variables, the system values and at last
// getValue. A variable named Page therefore hides the page number. Branches that leave typed alone
// yield plain text.
QString ReportRun::resolve(const QString& inner, QVariant* typed)
{
    const int dot = int(inner.indexOf(QLatin1Char('.')));
    // Without a link of that name, a name with a dot goes on to the later lookups.
    if (dot > 0 && links_.contains(inner.left(dot))) {
        const QString link = inner.left(dot);
        QString field = inner.mid(dot + 1).trimmed();
        if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
            field = field.mid(1, field.size() - 2);
        const QString text = fieldText(link, field);
        *typed = typedValue(fieldValue(link, field), text);
        return text;
    }
    static const QRegularExpression countRe(QStringLiteral("^Count\\(\\s*(\\w+)\\s*\\)$"));
    if (const auto m = countRe.match(inner); m.hasMatch()) {
        // A band that has counted no rows gives 0.
        const int count = printed_.value(m.captured(1));
        *typed = count;
        return QString::number(count);
    }
    if (const auto it = vars_.constFind(inner); it != vars_.constEnd()) {
        const QString text = textOf(*it);
        *typed = typedValue(*it, text);
        return text;
    }
    if (inner == QLatin1String("Page") || inner == QLatin1String("Page#")) {
        *typed = page_;
        return QString::number(page_);
    }
    if (inner == QLatin1String("TotalPages") || inner == QLatin1String("TotalPages#")) {
        // The total is unknown until the last page, so a token is printed, and this flag makes the
        // run hold its pages back until run() fills it in.
        usesTotalPages_ = true;
        return kTotalPagesToken;
    }
    if (inner == QLatin1String("Date"))
        return dateText_;
    if (inner == QLatin1String("Title"))
        return def_.title;
    if (inner == QLatin1String("Time"))
        return timeText_;
    QVariant value;
    // A name that getValue does not know leaves value invalid and prints as empty text.
    if (def_.getValue)
        def_.getValue(inner, value);
    const QString text = textOf(value);
    *typed = typedValue(value, text);
    return text;
}

}   // namespace vreport
