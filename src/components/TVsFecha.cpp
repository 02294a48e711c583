#include "TVsFecha.h"
#include "SDataSource.h"

TVsFecha::TVsFecha(QWidget* parent) : QToolButton(parent) {}
TVsFecha::~TVsFecha() = default;
SDataSource* TVsFecha::DataSource() const { return source_; }
void TVsFecha::setDataSource(SDataSource* source) { source_ = source; }
void TVsFecha::showCalendar() {}
void TVsFecha::choose(const QDate&) {}
