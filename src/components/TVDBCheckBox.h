#pragma once
#include "OVemoraExport.h"
#include <QCheckBox>
#include <QPointer>

class FieldDataLink;
class SDataSource;
class TField;

// A data check box: checked while the field holds ValueChecked, unchecked
// while it holds ValueUnchecked (or is null, or anything else); a click
// (mouse or Space) puts the dataset in edit and writes the matching value.
// Either value may list several texts separated by ';': any of them is
// recognised (letter case ignored) and the first is the one written.
// Disabled while the dataset is closed.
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

protected:
    // A click writes the other value instead of toggling on its own: the
    // box then shows what the field holds.
    void nextCheckState() override;

private:
    void dataChanged();

    FieldDataLink* link_;
    QString dataField_;
    QString valueChecked_ = QStringLiteral("True");
    QString valueUnchecked_ = QStringLiteral("False");
};
