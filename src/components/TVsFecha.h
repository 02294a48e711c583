#pragma once
#include "OVemoraExport.h"
#include <QCalendarWidget>
#include <QDate>
#include <QPointer>
#include <QToolButton>

class FieldDataLink;
class SDataSource;
class TField;

// A date button: a flat button with a calendar glyph that opens a calendar
// pop-up at the field's date (today when null). Choosing a day (a click, or
// Enter on the selected day) puts the dataset in edit and writes the day,
// with no time of day, into DatField; Escape or a click outside closes the
// calendar with nothing written. Disabled while the dataset is closed or
// DatField is no data field of it.
class OVEMORA_EXPORT TVsFecha : public QToolButton
{
    Q_OBJECT
public:
    explicit TVsFecha(QWidget* parent = nullptr);
    ~TVsFecha() override;

    SDataSource* DataSource() const;
    void setDataSource(SDataSource* source);
    QString DatField() const { return datField_; }
    void setDatField(const QString& name);
    TField* Field() const;

    // Opens the calendar pop-up (what a click does).
    void showCalendar();
    // What choosing a day in the calendar does; closes the calendar.
    void choose(const QDate& day);
    // The open calendar, nullptr when closed.
    QCalendarWidget* calendar() const { return calendar_.data(); }
    // The day the calendar opens at: the field's date, today when null.
    QDate fieldDate() const;

private:
    void dataChanged();
    void closeCalendar();

    FieldDataLink* link_;
    QString datField_;
    QPointer<QWidget> popup_;
    QPointer<QCalendarWidget> calendar_;
};
