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
    void setForma(const QString& f) { forma_ = f; }
    // Empty: the note of the whole record (the form's button).
    QString Campo() const { return campo_; }
    void setCampo(const QString& c) { campo_ = c; }

    // As for the lookup button: by default the connection of the form that
    // holds the button.
    SDCOMConnection* Conexion() const;
    void setConexion(SDCOMConnection* c);

    // The key of the current record as stored with its note.
    QString llave() const;
    // The note of the current record ("" when none); reads the server.
    QString leerNota();
    // Stores the note of the current record (an empty text removes it).
    void guardarNota(const QString& texto);
    // Opens the note dialog (what a click does).
    void Click();

private:
    QPointer<SClientDataSet> dataSet_;
    QPointer<SDCOMConnection> conexion_;
    QString tituloForma_, forma_, campo_;
};
