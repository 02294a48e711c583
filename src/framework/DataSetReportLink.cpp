/*
 * Lets a report walk a dataset: open() readies it, first(), next() and eof() drive its cursor, and
 * the field readers answer for the row it stands on.
 */
#include "DataSetReportLink.h"
#include "Exceptions.h"
#include "SClientDataSet.h"

DataSetReportLink::DataSetReportLink(SClientDataSet* dataSet, bool openWhenClosed)
    : dataSet_(dataSet), openWhenClosed_(openWhenClosed)
{}

void DataSetReportLink::open()
{
    // A missing dataset raises here, while the later calls treat it as having no rows.
    if (!dataSet_)
        throw Exception(QStringLiteral("El enlace de datos del reporte no tiene conjunto de datos."));
    if (!dataSet_->active() && openWhenClosed_)
        dataSet_->open();
}

bool DataSetReportLink::readable() const { return dataSet_ && dataSet_->active(); }

void DataSetReportLink::first()
{
    if (readable())
        dataSet_->first();
}

void DataSetReportLink::next()
{
    if (readable())
        dataSet_->next();
}

// Unreadable counts as the end, so a loop on eof() stops instead of repeating a next() that does
// nothing.
bool DataSetReportLink::eof() const { return !readable() || dataSet_->eof() || dataSet_->isEmpty(); }

bool DataSetReportLink::hasField(const QString& field) const { return dataSet_ && dataSet_->FindField(field); }

QString DataSetReportLink::fieldText(const QString& field) const
{
    if (!readable() || dataSet_->isEmpty())
        return {};
    return dataSet_->FieldByName(field)->DisplayText();
}

QVariant DataSetReportLink::fieldValue(const QString& field) const
{
    if (!readable() || dataSet_->isEmpty())
        return {};
    const TField* f = dataSet_->FieldByName(field);
    // A null field gives an invalid QVariant, the same answer as having no row.
    return f->IsNull() ? QVariant() : f->Value();
}

QByteArray DataSetReportLink::blob(const QString& field) const
{
    if (!readable() || dataSet_->isEmpty())
        return {};
    return dataSet_->FieldByName(field)->AsBytes();
}
