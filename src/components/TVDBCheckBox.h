#pragma once
#include "OVemoraExport.h"
#include <QCheckBox>
#include <QPointer>

class SDataSource;
class TField;

// A data check box: checked while the field holds ValueChecked, unchecked
// while it holds ValueUnchecked (or is null); a click puts the dataset in
// edit and writes the matching value.
class OVEMORA_EXPORT TVDBCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TVDBCheckBox(QWidget* parent = nullptr);
    ~TVDBCheckBox() override;

    SDataSource* DataSource() const;
    void setDataSource(SDataSource* source);
    QString DataField() const { return dataField_; }
    void setDataField(const QString& name);
    TField* Field() const;

    QString ValueChecked() const { return valueChecked_; }
    void setValueChecked(const QString& v);
    QString ValueUnchecked() const { return valueUnchecked_; }
    void setValueUnchecked(const QString& v);

private:
    QPointer<SDataSource> source_;
    QString dataField_;
    QString valueChecked_ = QStringLiteral("True");
    QString valueUnchecked_ = QStringLiteral("False");
};
