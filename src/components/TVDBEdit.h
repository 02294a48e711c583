#pragma once
#include "OVemoraExport.h"
#include <QLineEdit>
#include <QPointer>

class FieldDataLink;
class SDataSource;
class TField;

// A data edit: shows one field of the data source's current record and
// writes what is typed back into it. Typing puts the dataset in edit; the
// text reaches the field when the edit is left, on Enter, or when the data
// source asks for pending text before a post or a scroll.
//
// While it has the focus it shows the field's edit text, otherwise its
// display text. Escape drops the pending text and shows the field again
// (with nothing pending, Escape goes on to the form). A text that the field
// refuses (a number or date that is none) raises the field's error and is
// kept, with the focus back on the edit, so that nothing typed is lost.
// Disabled and empty while the dataset is closed; read only for calculated
// fields and when ReadOnly is set.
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
    TField* Field() const;   // nullptr while the dataset is closed or has no such field

    // 0: as many characters as the field holds (its size; none for numbers
    // and dates); otherwise this many, at most the field's size.
    int MaxLength() const { return maxLength_; }
    void setMaxLength(int length);
    // Read only: shown, never written (calculated fields always are).
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool on);

    // Writes the pending text into the field now (the data source's update).
    // Throws the field's error for a text it refuses; the text stays pending.
    void updateRecord();
    // True while typed text has not reached the field.
    bool Modified() const { return modified_; }
    // Drops the pending text and shows the field's value again (Escape).
    void reset();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void dataChanged();
    void applyMaxLength();
    void userEdited();
    void applyState();
    QString shownText(const TField& field) const;

    FieldDataLink* link_;
    QString dataField_;
    int maxLength_ = 0;
    bool readOnly_ = false;
    bool modified_ = false;
    bool focused_ = false;   // showing the edit text
    int failures_ = 0;   // refused writes, so that one refusal is reported once
};
