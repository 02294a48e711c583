/*
 * Turns the criteria typed by a user into the text of an SQL filter. buildQbeClause sends each
 * filled criterion down one of three paths: dates become day-number comparisons, numbers are
 * parsed and rewritten, and the rest, including the two LIKE operators on a column of any type,
 * becomes a quoted text literal. The parsers throw EConvertError on input they cannot read, so one
 * bad value means no clause at all. Separators in typed numbers and dates follow the global format
 * settings.
 */
#include "QbeClause.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "TextUtils.h"
#include <QDate>
#include <QRegularExpression>
#include <cmath>

using appserver::FieldType;

QStringList qbeOperatorTexts()
{
    // A text's position is the numeric value of its QbeOperator. The criteria dialog casts between
    // the two, so a change of order here must be made in the enum as well.
    return {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"),        QStringLiteral(">="),
            QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("Contiene"), QStringLiteral("Empieza por")};
}

namespace {

const char* comparison(QbeOperator op)
{
    switch (op) {
    case QbeOperator::Igual: return " = ";
    case QbeOperator::Distinto: return " <> ";
    case QbeOperator::Mayor: return " > ";
    case QbeOperator::MayorIgual: return " >= ";
    case QbeOperator::Menor: return " < ";
    case QbeOperator::MenorIgual: return " <= ";
    case QbeOperator::Contiene:
    case QbeOperator::EmpiezaPor: return " LIKE ";
    }
    return " = ";
}

QString columnName(const QString& name)
{
    // \z, not $: $ also matches before a final line end.
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z_][A-Za-z0-9_]*\\z"));
    if (plain.match(name).hasMatch())
        return name;
    QString q = name;
    // Inner quotes are doubled before the outer pair is added, or the outer ones would be doubled
    // too: a"b becomes "a""b".
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

bool isNumeric(FieldType t) { return t == FieldType::Int16 || t == FieldType::Int32 || t == FieldType::Float; }

QString numberLiteral(const QString& typed, FieldType type)
{
    QString t = Trim(typed);
    bool ok = false;
    if (type == FieldType::Float) {
        const QChar sep = formatSettings().decimalSeparator;
        if (sep != u'.')
            t.replace(sep, u'.');
        const double v = t.toDouble(&ok);
        if (ok && std::isfinite(v))
            return QString::number(v, 'g', 17);
        throw EConvertError(QStringLiteral("'%1' no es un valor numérico válido").arg(typed));
    }
    const qlonglong v = t.toLongLong(&ok);
    if (ok)
        return QString::number(v);
    throw EConvertError(QStringLiteral("'%1' no es un valor entero válido").arg(typed));
}

QString qtDateFormat(const QString& platformFormat)
{
    QString f;
    for (QChar c : platformFormat) {
        // In Qt's date formats a lower-case m means minutes, so months must come out as M. With
        // '-' as the date separator, DD/MM/YYYY becomes dd-MM-yyyy.
        const QChar l = c.toLower();
        if (l == u'm')
            f += u'M';
        else if (l == u'd' || l == u'y')
            f += l;
        else if (c == u'/')
            f += formatSettings().dateSeparator;
        else
            f += c;
    }
    return f;
}

}   // namespace

QDate parseQbeDate(const QString& text, const QString& dateFormat)
{
    const QString t = Trim(text);
    // Qt places a two-digit year in the 1900s, hence the shift below: 05/03/24 read as dd/mm/yy is
    // first 1924, then 2024.
    QDate d = QDate::fromString(t, qtDateFormat(dateFormat));
    // Two-digit years are read in this century.
    if (d.isValid() && !dateFormat.contains(QStringLiteral("yyy"), Qt::CaseInsensitive) && d.year() < 2000)
        d = d.addYears(100);
    if (!d.isValid())
        throw EConvertError(QStringLiteral("'%1' no es una fecha válida").arg(text));
    return d;
}

QString buildQbeClause(const QVector<QbeCriterion>& criteria, const QbeClauseOptions& options)
{
    QStringList terms;
    for (const QbeCriterion& c : criteria) {
        if (Trim(c.value).isEmpty())
            continue;
        const QString col = columnName(c.field);
        const bool like = c.op == QbeOperator::Contiene || c.op == QbeOperator::EmpiezaPor;
        if (c.type == FieldType::DateTime && !like) {
            // Date-times are day counts; a day is the half-open span of the
            // typed date, so "=" also matches values with a time of day.
            const QDate d = parseQbeDate(c.value, options.dateFormat);
            const double day = EncodeDate(d.year(), d.month(), d.day());
            const QString from = QString::number(day, 'g', 17);
            const QString to = QString::number(day + 1, 'g', 17);
            // For a day number of 45000, Igual accepts 45000 up to but not including 45001, Mayor
            // starts at 45001 and MenorIgual ends just before it. The parentheses keep the OR of
            // Distinto apart from the ANDs that join the terms.
            switch (c.op) {
            case QbeOperator::Igual: terms << QStringLiteral("(%1 >= %2 AND %1 < %3)").arg(col, from, to); break;
            case QbeOperator::Distinto: terms << QStringLiteral("(%1 < %2 OR %1 >= %3)").arg(col, from, to); break;
            case QbeOperator::Mayor: terms << col + QStringLiteral(" >= ") + to; break;
            case QbeOperator::MayorIgual: terms << col + QStringLiteral(" >= ") + from; break;
            case QbeOperator::Menor: terms << col + QStringLiteral(" < ") + from; break;
            case QbeOperator::MenorIgual: terms << col + QStringLiteral(" < ") + to; break;
            default: break;
            }
            continue;
        }
        // A numeric column under Contiene skips this branch and is matched as text: 12 becomes
        // LIKE '%12%'.
        if (isNumeric(c.type) && !like) {
            terms << col + QLatin1String(comparison(c.op)) + numberLiteral(c.value, c.type);
            continue;
        }
        // The text is used as typed, outer spaces included; the trimming above serves just the
        // test for a blank value.
        QString pattern = c.value;
        if (c.op == QbeOperator::Contiene)
            pattern = u'%' + pattern + u'%';
        else if (c.op == QbeOperator::EmpiezaPor)
            pattern += u'%';
        const QString literal = QuotedStr(pattern);
        if (options.upperCase)
            terms << QStringLiteral("UPPER(%1)").arg(col) + QLatin1String(comparison(c.op))
                         + QStringLiteral("UPPER(%1)").arg(literal);
        else
            terms << col + QLatin1String(comparison(c.op)) + literal;
    }
    if (terms.isEmpty())
        return QString();
    // The leading space lets the clause be appended straight to the query text.
    return (options.queryHasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE "))
           + terms.join(QStringLiteral(" AND "));
}
