/*
 * Lets the user pick a day from a pop-up calendar and writes it to the bound dataset field. The
 * data link supplies the field, and its change signal drives the button's enabled state. A click
 * leads to showCalendar(), and the calendar's signals lead to choose(). Both ask the link again
 * whether the field can be modified, since that may change while the pop-up is open.
 */
#include "TVsFecha.h"
#include "Application.h"
#include "DateTime.h"
#include "FieldDataLink.h"
#include "SDataSource.h"
#include "SharedIcon.h"
#include <QCalendarWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Day counts start on 30 December 1899.
const QDate kDayZero(1899, 12, 30);
}   // namespace

TVsFecha::TVsFecha(QWidget* parent) : QToolButton(parent), link_(new FieldDataLink(this))
{
    Q_INIT_RESOURCE(ovemora);
    setAutoRaise(true);
    setIcon(sharedIcon(QStringLiteral(":/ovemora/fecha.png")));
    setIconSize(QSize(16, 16));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { Application().guard([this] { showCalendar(); }); });
    connect(link_, &FieldDataLink::dataChanged, this, &TVsFecha::dataChanged);
    // Sets the initial enabled state without waiting for the link's first signal.
    dataChanged();
}

TVsFecha::~TVsFecha() = default;

SDataSource* TVsFecha::DataSource() const { return link_->dataSource(); }
void TVsFecha::setDataSource(SDataSource* source) { link_->setDataSource(source); }

void TVsFecha::setDatField(const QString& name)
{
    datField_ = name;
    link_->setFieldName(name);
}

TField* TVsFecha::Field() const { return link_->field(); }

void TVsFecha::dataChanged()
{
    if (link_->updateEnabled(this, link_->canModify()))
        closeCalendar();
}

QDate TVsFecha::fieldDate() const
{
    const TField* f = Field();
    if (!f || f->IsNull())
        return QDate::currentDate();
    // The whole part of the value is the day and the fraction the time, so 1.75 gives day 1, 31
    // December 1899.
    return kDayZero.addDays(qint64(std::floor(f->AsDateTime().value)));
}

void TVsFecha::showCalendar()
{
    if (!link_->canModify())
        return;
    closeCalendar();
    // A pop-up closes by itself on Escape and on a click outside it.
    auto* popup = new QWidget(this, Qt::Popup);
    // However the pop-up closes, it is destroyed together with its calendar, and the QPointers
    // then turn null by themselves.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* calendar = new QCalendarWidget(popup);
    calendar->setGridVisible(true);
    calendar->setSelectedDate(fieldDate());
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(calendar);
    const auto chosen = [this](QDate day) { Application().guard([this, day] { choose(day); }); };
    connect(calendar, &QCalendarWidget::clicked, this, chosen);
    connect(calendar, &QCalendarWidget::activated, this, chosen);
    popup_ = popup;
    calendar_ = calendar;

    // Below the button, kept on the screen.
    popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // With a right edge of 1919, a pop-up 250 wide starting at 1800 moves to 1669. One too
        // tall to fit below goes above the button instead.
        if (at.x() + popup->width() > area.right())
            at.setX(qMax(area.left(), area.right() - popup->width()));
        if (at.y() + popup->height() > area.bottom())
            at.setY(qMax(area.top(), mapToGlobal(QPoint(0, 0)).y() - popup->height()));
    }
    popup->move(at);
    popup->show();
    calendar->setFocus(Qt::PopupFocusReason);
}

void TVsFecha::choose(const QDate& day)
{
    // Closed first, so the calendar goes away even when the day is then not written.
    closeCalendar();
    if (!day.isValid() || !link_->canModify())
        return;
    link_->edit();
    Field()->setAsDateTime(TDateTime(double(kDayZero.daysTo(day))));
}

void TVsFecha::closeCalendar()
{
    // Deletion on close is deferred to the event loop, so choose() can close the calendar from
    // within that calendar's own signal.
    if (popup_)
        popup_->close();
    popup_ = nullptr;
    calendar_ = nullptr;
}
