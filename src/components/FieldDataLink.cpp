/*
 * Relays a data source's signals to one control, filtered down to the field it is bound to. A
 * change of source or field name emits dataChanged at once, and the control then asks field() for
 * what to show. The field is looked up on each call, so no pointer to it is kept across a close.
 */
#include "FieldDataLink.h"
#include "SDataSource.h"
#include <QWidget>

FieldDataLink::FieldDataLink(QObject* owner) : QObject(owner) {}

void FieldDataLink::setDataSource(SDataSource* source)
{
    if (source_ == source)
        return;
    for (const auto& c : links_)
        disconnect(c);
    links_.clear();
    source_ = source;
    if (source) {
        // On destroyed, source_ is already null, so a control that answers dataChanged finds no
        // field.
        links_ << connect(source, &SDataSource::dataChange, this, &FieldDataLink::fieldChanged)
               << connect(source, &SDataSource::dataSetChanged, this, [this] { fieldChanged(nullptr); })
               << connect(source, &SDataSource::updateData, this, &FieldDataLink::updateData)
               << connect(source, &QObject::destroyed, this, [this] { emit dataChanged(); });
    }
    emit dataChanged();
}

void FieldDataLink::setFieldName(const QString& name)
{
    if (fieldName_ == name)
        return;
    fieldName_ = name;
    emit dataChanged();
}

SClientDataSet* FieldDataLink::dataSet() const { return source_ ? source_->DataSet() : nullptr; }

TField* FieldDataLink::field() const
{
    SClientDataSet* ds = dataSet();
    if (!ds || !ds->active() || fieldName_.isEmpty())
        return nullptr;
    return ds->FindField(fieldName_);
}

bool FieldDataLink::canModify() const
{
    const TField* f = field();
    return f && f->FieldKind() == TFieldKind::Data;
}

void FieldDataLink::edit()
{
    SClientDataSet* ds = dataSet();
    if (!ds || ds->State() != TDataSetState::dsBrowse)
        return;
    enteringEdit_ = true;
    try {
        ds->edit();
    } catch (...) {
        // Left set after a failed edit(), the flag would silence every later change of the field.
        enteringEdit_ = false;
        throw;
    }
    enteringEdit_ = false;
}

void FieldDataLink::fieldChanged(TField* changed)
{
    if (enteringEdit_)
        return;
    // A null field stands for the whole record, so it concerns every link.
    if (!changed || changed == field())
        emit dataChanged();
}

bool FieldDataLink::updateEnabled(QWidget* control, bool usable)
{
    // A control that is already disabled is not marked as ours, so it stays disabled when the data
    // returns.
    if (!usable && control->isEnabled()) {
        control->setEnabled(false);
        disabledControl_ = true;
        return true;
    }
    if (usable && disabledControl_) {
        control->setEnabled(true);
        disabledControl_ = false;
    }
    return false;
}
