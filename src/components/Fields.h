#pragma once
#include "AppServerTypes.h"
#include "DateTime.h"
#include "OVemoraExport.h"
#include <QString>
#include <QVariant>
#include <functional>

class SClientDataSet;

using appserver::FieldType;
using appserver::ProviderRole;

enum class TFieldKind { Data, Calculated };
enum class TAlignment { Left, Right, Center };

// A column of a dataset's current record. A field belongs to one dataset and
// reads and writes that dataset's current record (the record being computed,
// inside a calculate-fields handler).
class OVEMORA_EXPORT TField
{
public:
    // Creates the field and appends it to the dataset's persistent fields.
    TField(SClientDataSet* dataset, const QString& fieldName, FieldType type, int size = 0,
           TFieldKind kind = TFieldKind::Data);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    SClientDataSet* DataSet() const { return dataset_; }
    const QString& FieldName() const { return fieldName_; }
    FieldType DataType() const { return type_; }
    TFieldKind FieldKind() const { return kind_; }
    int Size() const { return size_; }
    int Index() const;   // position among the dataset's fields

    bool FixedChar() const { return fixedChar_; }
    void setFixedChar(bool on) { fixedChar_ = on; }
    QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
    void setDisplayLabel(const QString& label) { displayLabel_ = label; }
    bool Visible() const { return visible_; }
    void setVisible(bool on) { visible_ = on; }
    bool Required() const { return required_; }
    void setRequired(bool on) { required_ = on; }
    ProviderRole providerRole() const { return role_; }
    void setProviderRole(ProviderRole role) { role_ = role; }
    TAlignment Alignment() const { return alignment_; }
    void setAlignment(TAlignment a) { alignment_ = a; }
    int Tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // Replaces both the display text and the edit text: (field, text to
    // fill, true for the display text).
    std::function<void(TField& sender, QString& text, bool displayText)> OnGetText;

    // Values of the current record. Writing needs the dataset in edit or
    // insert state (or computing calculated fields, for those).
    QVariant Value() const;
    void setValue(const QVariant& v);
    bool IsNull() const;
    void Clear();
    QString AsString() const;
    void setAsString(const QString& s);
    int AsInteger() const;
    void setAsInteger(int v);
    double AsFloat() const;
    void setAsFloat(double v);
    TDateTime AsDateTime() const;
    void setAsDateTime(TDateTime v);
    QByteArray AsBytes() const;

    // Text shown in controls and grids, and text given to an editor.
    QString DisplayText() const;
    QString Text() const;
    // Text of this field in the given row, without moving the cursor (grids).
    QString displayTextAt(int row) const;
    QString textAt(int row) const;   // the edit text of that row

    // A value of this field's type as the field writes it (a date in the
    // short date format, a number with the decimal separator), without the
    // get-text handler.
    QString valueText(const QVariant& v) const { return textFor(v); }

    // The value converted to this field's type (texts cut to Size, fixed
    // ones blank-padded); EConvertError for a text that is no such value.
    QVariant converted(const QVariant& v) const;

private:
    friend class SClientDataSet;
    QString textFor(const QVariant& v) const;
    QString text(bool display) const;
    void checkRange(qint64 v) const;

    SClientDataSet* dataset_;
    QString fieldName_;
    FieldType type_;
    int size_;
    TFieldKind kind_;
    bool fixedChar_ = false;
    QString displayLabel_;
    bool visible_ = true;
    bool required_ = false;
    ProviderRole role_ = ProviderRole::WrittenCompared;
    TAlignment alignment_;
    int tag_ = 0;
    int slot_ = -1;   // provider column (data) or calculated value, set at open
};

// A typed input parameter of a dataset.
class OVEMORA_EXPORT TParam
{
public:
    TParam(const QString& name, FieldType type) : name_(name), type_(type) {}
    const QString& Name() const { return name_; }
    FieldType DataType() const { return type_; }
    QVariant Value() const { return value_; }
    void setValue(const QVariant& v);
    bool IsNull() const { return value_.isNull(); }
    int AsInteger() const { return value_.toInt(); }
    void setAsInteger(int v);   // checked against the parameter's type
    QString AsString() const { return value_.toString(); }
    void setAsString(const QString& s);
    void Clear() { value_ = QVariant(); }

private:
    QString name_;
    FieldType type_;
    QVariant value_;
};
