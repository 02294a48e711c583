#include "TVDBEdit.h"
#include "SDataSource.h"

TVDBEdit::TVDBEdit(QWidget* parent) : QLineEdit(parent) {}
TVDBEdit::~TVDBEdit() = default;
SDataSource* TVDBEdit::DataSource() const { return source_; }
void TVDBEdit::setDataSource(SDataSource* source) { source_ = source; }
void TVDBEdit::setDataField(const QString& name) { dataField_ = name; }
TField* TVDBEdit::Field() const
{
    if (!source_ || !source_->DataSet() || !source_->DataSet()->active())
        return nullptr;
    return source_->DataSet()->FindField(dataField_);
}
void TVDBEdit::setMaxLength(int length) { maxLength_ = length; }
void TVDBEdit::setReadOnly(bool on) { readOnly_ = on; QLineEdit::setReadOnly(on); }
void TVDBEdit::updateRecord() {}
void TVDBEdit::dataChanged() {}
void TVDBEdit::applyMaxLength() {}
