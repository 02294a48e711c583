#include "TVDBCheckBox.h"
#include "SDataSource.h"

TVDBCheckBox::TVDBCheckBox(QWidget* parent) : QCheckBox(parent) {}
TVDBCheckBox::~TVDBCheckBox() = default;
SDataSource* TVDBCheckBox::DataSource() const { return source_; }
void TVDBCheckBox::setDataSource(SDataSource* source) { source_ = source; }
void TVDBCheckBox::setDataField(const QString& name) { dataField_ = name; }
TField* TVDBCheckBox::Field() const
{
    if (!source_ || !source_->DataSet() || !source_->DataSet()->active())
        return nullptr;
    return source_->DataSet()->FindField(dataField_);
}
void TVDBCheckBox::setValueChecked(const QString& v) { valueChecked_ = v; }
void TVDBCheckBox::setValueUnchecked(const QString& v) { valueUnchecked_ = v; }
