#include "TVInfoAyuda.h"
#include "SDataSource.h"
#include <QLabel>

TVInfoAyuda::TVInfoAyuda(QObject* owner) : QObject(owner) {}
TVInfoAyuda::~TVInfoAyuda() = default;
void TVInfoAyuda::AsignarEventosMouseDown(const QList<QLabel*>&, const QVariantList&) {}
void TVInfoAyuda::CrearLlavesInformacion(const QString&, const QString&, QLabel*) {}
void TVInfoAyuda::setDataSource(SDataSource* source) { source_ = source; }
QString TVInfoAyuda::informacion(QLabel*) const { return {}; }
bool TVInfoAyuda::eventFilter(QObject* watched, QEvent* event) { return QObject::eventFilter(watched, event); }
