#pragma once
#include "OVemoraExport.h"
#include <QLineEdit>
#include <QPointer>

class SDataSource;
class TField;

// A data edit: shows one field of the data source's current record and
// writes what is typed back into it. Typing puts the dataset in edit; the
// text reaches the field when the edit is left, on Enter, or when the data
// source asks for pending text before a post.
class OVEMORA_EXPORT TVDBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TVDBEdit(QWidget* parent = nullptr);
    ~TVDBEdit() override;

    SDataSource* DataSource() const;
    void setDataSource(SDataSource* source);
    QString DataField() const { return dataField_; }
    void setDataField(const QString& name);
    TField* Field() const;          // nullptr while the dataset is closed or has no such field

    // 0: as many characters as the field holds (its size; none for numbers
    // and dates); otherwise this many, at most the field's size.
    int MaxLength() const { return maxLength_; }
    void setMaxLength(int length);
    // Read only: shown, never written (calculated fields always are).
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool on);

    // Writes the pending text into the field now (the data source's update).
    void updateRecord();

private:
    void dataChanged();
    void applyMaxLength();

    QPointer<SDataSource> source_;
    QString dataField_;
    int maxLength_ = 0;
    bool readOnly_ = false;
    bool modified_ = false;
};
