#include "TVNotas.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"

TVNotas::TVNotas(QWidget* parent) : QToolButton(parent) {}
TVNotas::~TVNotas() = default;
SClientDataSet* TVNotas::DataSet() const { return dataSet_; }
void TVNotas::setDataSet(SClientDataSet* ds) { dataSet_ = ds; }
SDCOMConnection* TVNotas::Conexion() const { return conexion_; }
void TVNotas::setConexion(SDCOMConnection* c) { conexion_ = c; }
QString TVNotas::llave() const { return {}; }
QString TVNotas::leerNota() { return {}; }
void TVNotas::guardarNota(const QString&) {}
void TVNotas::Click() {}
