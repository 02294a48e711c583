#pragma once
#include "OVemoraExport.h"
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVector>

class SClientDataSet;
class SDCOMConnection;

// The change history of a dataset's records, as the application server
// keeps it (written in the same transaction as each change): who, when,
// which operation, and each field's old and new value.
class OVEMORA_EXPORT TVDatasetLog : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString user;
        double time = 0;   // TDateTime
        QString operation;   // "I" insert, "M" modify, "E" delete
        QString field;
        QString oldValue, newValue;
        int number = 0;   // the server's sequence: higher is newer
    };

    explicit TVDatasetLog(QObject* owner = nullptr);
    ~TVDatasetLog() override;

    SClientDataSet* DataSet() const;
    void setDataSet(SClientDataSet* ds);
    // The connection the history is read through; by default the dataset's.
    SDCOMConnection* Conexion() const;
    void setConexion(SDCOMConnection* c);

    // The history of the current record, newest first (reads the server):
    // the dataset's SMainTable, the record's key and company. A record not
    // yet saved has none.
    QVector<Entry> historial();
    // Shows it in a modal window, as the form reads (asShown).
    void mostrarHistorial(QWidget* parent);
    // The entries with each field's label and its values written as the
    // field writes them.
    QVector<Entry> asShown(QVector<Entry> entries) const;

private:
    QPointer<SClientDataSet> dataSet_;
    QPointer<SDCOMConnection> conexion_;
};
