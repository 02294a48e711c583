#pragma once
#include "OVemoraExport.h"
#include <QPointer>
#include <QToolButton>

class SClientDataSet;
class SDCOMConnection;

// A notes button: the note a user left on a form, on one field of it, for
// one record (the dataset's key values), kept on the application server.
// A click opens the note to read and edit it; the button shows whether the
// current record has one.
//
// The notes of the form and company are read once and kept: moving from
// record to record looks them up without a request. They are read again
// when the company changes, when a note is opened and before one is saved,
// so what is edited is what the server holds.
class OVEMORA_EXPORT TVNotas : public QToolButton
{
    Q_OBJECT
public:
    explicit TVNotas(QWidget* parent = nullptr);
    ~TVNotas() override;

    SClientDataSet* DataSet() const;
    void setDataSet(SClientDataSet* ds);
    QString TituloForma() const { return tituloForma_; }
    void setTituloForma(const QString& t) { tituloForma_ = t; }
    QString Forma() const { return forma_; }
    void setForma(const QString& f);
    // Empty: the note of the whole record (the form's button), stored with
    // CAM_NOTA "*".
    QString Campo() const { return campo_; }
    void setCampo(const QString& c);

    // As for the lookup button: by default the connection of the form that
    // holds the button.
    SDCOMConnection* Conexion() const;
    void setConexion(SDCOMConnection* c);

    // The key of the current record as stored with its note.
    QString llave() const;
    // The company the note belongs to: the record's COD_EMPR when the
    // dataset has one, otherwise the application's Tag.
    int empresa() const;

    // A note as the server holds it; all empty when the record has none.
    struct Nota
    {
        QString texto;
        QString usuario;   // stamped by the server from the session
        QString hora;   // the stamp's date and time as text
        bool existe = false;
    };
    // The note of the current record, read from the server.
    Nota nota();
    // The note of the current record ("" when none); reads the server.
    QString leerNota();
    // Stores the note of the current record (an empty text removes it).
    void guardarNota(const QString& texto);
    // Opens the note dialog (what a click does).
    void Click();

    // Whether the current record has a note, as the button shows it (from
    // the notes last read; reading them when the company changed).
    bool tieneNota() const { return tieneNota_; }
    void actualizarIndicador();

signals:
    void indicadorCambiado(bool tieneNota);

private:
    SClientDataSet& notas(bool releer);
    int filaDeNota();
    QString storedCampo() const;
    void mostrarIndicador(bool tiene, const QString& tip);
    void programarIndicador();

    QPointer<SClientDataSet> dataSet_;
    QPointer<SDCOMConnection> conexion_;
    QString tituloForma_, forma_, campo_;
    SClientDataSet* notas_ = nullptr;
    QString formaLeida_;
    int empresaLeida_ = 0;
    bool tieneNota_ = false;
    bool pendiente_ = false;
    QList<QMetaObject::Connection> enlaces_;
};
