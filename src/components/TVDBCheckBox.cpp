/*
 * Shows a field as a check mark and turns clicks into field writes. Values come in through
 * dataChanged(), which link_ triggers and which sets the mark from the field's text; clicks go out
 * through nextCheckState().
 */
#include "TVDBCheckBox.h"
#include "Application.h"
#include "FieldDataLink.h"
#include "SDataSource.h"

namespace {
// With values "S;Y", the text " y " matches: both sides are trimmed and case is ignored.
bool matches(const QString& values, const QString& text)
{
    const QString t = text.trimmed();
    for (const QString& v : values.split(QLatin1Char(';')))
        if (v.trimmed().compare(t, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString firstValue(const QString& values) { return values.section(QLatin1Char(';'), 0, 0).trimmed(); }
}   // namespace

TVDBCheckBox::TVDBCheckBox(QWidget* parent) : QCheckBox(parent), link_(new FieldDataLink(this))
{
    connect(link_, &FieldDataLink::dataChanged, this, &TVDBCheckBox::dataChanged);
    dataChanged();
}

TVDBCheckBox::~TVDBCheckBox() = default;

SDataSource* TVDBCheckBox::DataSource() const { return link_->dataSource(); }
void TVDBCheckBox::setDataSource(SDataSource* source) { link_->setDataSource(source); }

void TVDBCheckBox::setDataField(const QString& name)
{
    dataField_ = name;
    link_->setFieldName(name);
}

TField* TVDBCheckBox::Field() const { return link_->field(); }

void TVDBCheckBox::setValueChecked(const QString& v)
{
    valueChecked_ = v;
    dataChanged();
}

void TVDBCheckBox::setValueUnchecked(const QString& v)
{
    valueUnchecked_ = v;
    dataChanged();
}

void TVDBCheckBox::dataChanged()
{
    const TField* f = Field();
    link_->updateEnabled(this, f != nullptr);
    // A missing or null field, or text outside valueChecked_, shows unchecked; valueUnchecked_ is
    // not consulted here.
    setChecked(f && !f->IsNull() && matches(valueChecked_, f->AsString()));
}

// The base version is not called, so a click does not flip the mark by itself. With "S;Y" as
// checked values, checking writes "S".
void TVDBCheckBox::nextCheckState()
{
    if (!link_->canModify())
        return;
    const QString value = firstValue(isChecked() ? valueUnchecked_ : valueChecked_);
    const bool written = Application().guard([this, &value] {
        link_->edit();
        Field()->setAsString(value);
    });
    if (!written)
        dataChanged();
}
