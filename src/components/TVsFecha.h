#pragma once
#include "OVemoraExport.h"
#include <QPointer>
#include <QToolButton>

class SDataSource;

// A date button: opens a calendar at the field's date (today when null);
// the chosen day puts the dataset in edit and is written into DatField.
class OVEMORA_EXPORT TVsFecha : public QToolButton
{
    Q_OBJECT
public:
    explicit TVsFecha(QWidget* parent = nullptr);
    ~TVsFecha() override;

    SDataSource* DataSource() const;
    void setDataSource(SDataSource* source);
    QString DatField() const { return datField_; }
    void setDatField(const QString& name) { datField_ = name; }

    // Opens the calendar pop-up (what a click does).
    void showCalendar();
    // What choosing a day in the calendar does.
    void choose(const QDate& day);

private:
    QPointer<SDataSource> source_;
    QString datField_;
};
