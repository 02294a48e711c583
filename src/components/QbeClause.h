#pragma once
#include "AppServerTypes.h"
#include "OVemoraExport.h"
#include <QString>
#include <QStringList>
#include <QVector>

// The comparisons a query-by-example criterion offers.
enum class QbeOperator { Igual, Distinto, Mayor, MayorIgual, Menor, MenorIgual, Contiene, EmpiezaPor };

// One criterion as the user gave it: a column, a comparison and the value
// typed, still as text.
struct QbeCriterion
{
    QString field;
    appserver::FieldType type = appserver::FieldType::String;
    QbeOperator op = QbeOperator::Igual;
    QString value;
};

struct QbeClauseOptions
{
    bool queryHasWhere = false;   // the clause then starts with " AND "
    bool upperCase = false;   // text compared upper-cased on both sides
    QString dateFormat;   // how dates are typed (platform format letters)
};

// The operator's text in the criteria dialog, in the enum's order.
OVEMORA_EXPORT QStringList qbeOperatorTexts();

// Builds the clause appended to the query: " WHERE " (or " AND " when the
// query already filters) followed by the criteria joined by " AND ".
// Criteria with an empty value are left out; none gives an empty clause.
// Values never become SQL text of their own: text goes through the one
// literal-quoting helper, numbers and dates are parsed and written back in a
// fixed form, and a value that is not of the column's type raises
// EConvertError naming it. Column names come from the dataset and are
// quoted when they are not plain identifiers.
OVEMORA_EXPORT QString buildQbeClause(const QVector<QbeCriterion>& criteria, const QbeClauseOptions& options);

// Reads a date typed in a platform date format ("dd/MM/yyyy", letters in
// any case, '/' the date separator); EConvertError when it is not one.
OVEMORA_EXPORT QDate parseQbeDate(const QString& text, const QString& dateFormat);
