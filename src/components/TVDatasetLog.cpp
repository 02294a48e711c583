/*
 * Reads the change history of a dataset's current record through a temporary client dataset and
 * shows it in a dialog. mostrarHistorial runs the whole path: historial asks the server and
 * returns raw entries, asShown rewrites them with the dataset's own fields, and the dialog gets
 * the result. The dataset and the connection are guarded pointers owned elsewhere, so they are
 * tested for null before use.
 */
#include "TVDatasetLog.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "Fields.h"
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
    // A connection destroyed since it was set reads as null here, so the dataset's own takes over
    // again.
    if (conexion_)
        return conexion_.data();
    return dataSet_ ? dataSet_->RemoteServer() : nullptr;
}

QVector<TVDatasetLog::Entry> TVDatasetLog::historial()
{
    if (!dataSet_ || !dataSet_->active())
        throw Exception(QStringLiteral("No hay un registro seleccionado para ver su historial."));
    if (dataSet_->SMainTable().isEmpty())
        throw Exception(
            QStringLiteral("El conjunto de datos no tiene tabla principal (SMainTable) para su historial."));
    // No error, unlike the cases above: there is simply nothing to ask for. It comes before the
    // connection test, so an empty dataset gives an empty list even without a connection.
    if (dataSet_->isEmpty() || dataSet_->State() == TDataSetState::dsInsert)
        return {};
    SDCOMConnection* c = Conexion();
    if (!c)
        throw EDatabaseError(QStringLiteral("Falta la conexión con el servidor de aplicaciones para el historial."));

    // Lives only for this call; the entries copy what they need out of it. The connection and
    // parameters must be in place before open, which sends them.
    SClientDataSet histo;
    histo.setObjectName(QStringLiteral("CdsGnHisto"));
    histo.setProviderName(QStringLiteral("DtsGnHisto"));
    histo.setRemoteServer(c);
    histo.addParam(QStringLiteral("P_TABLA"), FieldType::String)->setAsString(dataSet_->SMainTable());
    histo.addParam(QStringLiteral("P_LLAVE"), FieldType::String)->setAsString(dataSet_->recordKeyText());
    histo.addParam(QStringLiteral("P_COD_EMPR"), FieldType::Int16)->setAsInteger(dataSet_->recordCompany());
    histo.open();

    // Reads from the row histo stands on, so it is only meaningful inside the loop.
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
        // The values keep their blanks, unlike the trimmed codes and the field name that asShown
        // looks up.
        e.oldValue = text("ANT_HIST");
        e.newValue = text("NUE_HIST");
        e.number = histo.FieldByName(QStringLiteral("NUM_HIST"))->AsInteger();
        out.push_back(e);
    }
    return out;
}

namespace {

// A value as the history keeps it (valueText of the server: numbers with a
// point, date-times as yyyy-MM-dd hh:mm:ss) in the field's own type.
QVariant keptValue(const TField& f, const QString& text)
{
    // An empty text becomes a null value, which asShown still passes to the field's valueText.
    if (text.isEmpty())
        return QVariant();
    switch (f.DataType()) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Float: {
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(text);
    }
    case FieldType::DateTime: {
        // The whole pattern must match: "2024-03-05 14:30:00" is converted, "2024-03-05" alone
        // stays text.
        const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return t.isValid() ? QVariant(toTDateTime(t).value) : QVariant(text);
    }
    default: return text;
    }
}

}   // namespace

// The history as the form reads: each field by its label, its values as
// the field writes them (one date format, the decimal separator).
QVector<TVDatasetLog::Entry> TVDatasetLog::asShown(QVector<Entry> entries) const
{
    for (Entry& e : entries) {
        // Entries of a field the dataset does not have keep their stored name and raw values.
        const TField* f = dataSet_ ? dataSet_->FindField(e.field) : nullptr;
        if (!f)
            continue;
        const auto shown = [f](const QString& text) {
            const QVariant v = keptValue(*f, text);
            // A string here means a text field or a value that could not be converted; both are
            // shown as stored.
            return v.typeId() == QMetaType::QString ? text : f->valueText(v);
        };
        // The label replaces the name used for the look-up, so this conversion is meant for raw
        // entries, once.
        e.field = f->DisplayLabel().trimmed();
        e.oldValue = shown(e.oldValue);
        e.newValue = shown(e.newValue);
    }
    return entries;
}

void TVDatasetLog::mostrarHistorial(QWidget* parent)
{
    // The history is read before the dialog is built, so an error reaches the caller with no
    // window opened.
    HistoryDialog dialog(asShown(historial()), parent);
    runHistoryDialog(dialog);
}
