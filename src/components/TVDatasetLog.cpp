/*
 * Reads the current record's change history by opening a temporary client dataset on the server
 * for that record's table, key and company. historial() checks the dataset, runs the query and
 * copies the rows into plain entries, which mostrarHistorial() hands to a dialog. A dataset must
 * be set first; a connection need not be.
 */
#include "TVDatasetLog.h"
#include "Exceptions.h"
#include "HistoryDialog.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"

TVDatasetLog::TVDatasetLog(QObject* owner) : QObject(owner) {}
TVDatasetLog::~TVDatasetLog() = default;
SClientDataSet* TVDatasetLog::DataSet() const { return dataSet_; }
void TVDatasetLog::setDataSet(SClientDataSet* ds) { dataSet_ = ds; }
void TVDatasetLog::setConexion(SDCOMConnection* c) { conexion_ = c; }

SDCOMConnection* TVDatasetLog::Conexion() const
{
    // The guarded pointer turns null when the connection that was set is destroyed, so the
    // fallback then applies by itself.
    if (conexion_)
        return conexion_.data();
    return dataSet_ ? dataSet_->RemoteServer() : nullptr;
}

QVector<TVDatasetLog::Entry> TVDatasetLog::historial()
{
    if (!dataSet_ || !dataSet_->active())
        throw Exception(QStringLiteral("No hay un registro seleccionado para ver su historial."));
    if (dataSet_->SMainTable().isEmpty())
        throw Exception(QStringLiteral("El conjunto de datos no tiene tabla principal (SMainTable) para su historial."));
    // Tested before the connection, so an empty dataset or a record still being inserted gives an
    // empty list even with no server to ask.
    if (dataSet_->isEmpty() || dataSet_->State() == TDataSetState::dsInsert)
        return {};
    SDCOMConnection* c = Conexion();
    if (!c)
        throw EDatabaseError(QStringLiteral("Falta la conexión con el servidor de aplicaciones para el historial."));

    // Local to the call: the caller's dataset keeps its position, and each call queries the server
    // again.
    SClientDataSet histo;
    histo.setObjectName(QStringLiteral("CdsGnHisto"));
    histo.setProviderName(QStringLiteral("DtsGnHisto"));
    histo.setRemoteServer(c);
    histo.addParam(QStringLiteral("P_TABLA"), FieldType::String)->setAsString(dataSet_->SMainTable());
    histo.addParam(QStringLiteral("P_LLAVE"), FieldType::String)->setAsString(dataSet_->recordKeyText());
    histo.addParam(QStringLiteral("P_COD_EMPR"), FieldType::Int16)->setAsInteger(dataSet_->recordCompany());
    histo.open();

    const auto text = [&histo](const char* name) { return histo.FieldByName(QString::fromLatin1(name))->AsString(); };
    QVector<Entry> out;
    out.reserve(histo.recordCount());
    // The server answers newest first.
    for (histo.first(); !histo.eof(); histo.next()) {
        Entry e;
        e.user = text("ACT_USUA").trimmed();
        e.time = histo.FieldByName(QStringLiteral("ACT_HORA"))->AsFloat();
        e.operation = text("OPE_HIST").trimmed();
        e.field = text("CAM_HIST").trimmed();
        // Both values stay untrimmed, so a change that only touched blanks at the ends can still
        // be seen.
        e.oldValue = text("ANT_HIST");
        e.newValue = text("NUE_HIST");
        e.number = histo.FieldByName(QStringLiteral("NUM_HIST"))->AsInteger();
        out.push_back(e);
    }
    return out;
}

void TVDatasetLog::mostrarHistorial(QWidget* parent)
{
    HistoryDialog dialog(historial(), parent);
    runHistoryDialog(dialog);
}
