#include "TVDatasetLog.h"
#include "SClientDataSet.h"

TVDatasetLog::TVDatasetLog(QObject* owner) : QObject(owner) {}
TVDatasetLog::~TVDatasetLog() = default;
SClientDataSet* TVDatasetLog::DataSet() const { return dataSet_; }
void TVDatasetLog::setDataSet(SClientDataSet* ds) { dataSet_ = ds; }
QVector<TVDatasetLog::Entry> TVDatasetLog::historial() { return {}; }
void TVDatasetLog::mostrarHistorial(QWidget*) {}
