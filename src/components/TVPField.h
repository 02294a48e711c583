#pragma once
#include "OVemoraExport.h"
#include "StringList.h"
#include <QPointer>
#include <QToolButton>
#include <functional>

class SClientDataSet;
class SDCOMConnection;

// A lookup button: a flat button with a magnifier that carries everything
// one lookup needs (query, columns taken, destination fields, titles) and
// receives what the lookup chose (values, lookup value). Clicking it runs
// the form's handler, which fills SQL and starts the lookup.
class OVEMORA_EXPORT TVPField : public QToolButton
{
    Q_OBJECT
public:
    explicit TVPField(QWidget* parent = nullptr);
    ~TVPField() override;

    // Settings of the form definition.
    TStringList& Variables() { return variables_; }   // query columns taken, one per line
    TStringList& Destino() { return destino_; }   // destination fields, paired by line
    TStringList& Titulos() { return titulos_; }   // column titles, in query column order
    QString Titulo() const { return titulo_; }   // the lookup dialog's caption
    void setTitulo(const QString& t) { titulo_ = t; }
    QString DataBaseName() const { return dataBaseName_; }
    void setDataBaseName(const QString& n) { dataBaseName_ = n; }
    SClientDataSet* DataSet() const;   // may be empty: values only collected
    void setDataSet(SClientDataSet* ds);

    // Filled or read at run time.
    TStringList& SQL() { return sql_; }
    TStringList& Valores() { return valores_; }
    QString LookUpField() const { return lookUpField_; }
    void setLookUpField(const QString& f) { lookUpField_ = f; }
    QString LookUpValue() const { return lookUpValue_; }
    void setLookUpValue(const QString& v) { lookUpValue_ = v; }
    int Tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    QString Name() const { return objectName(); }

    // The connection the lookup queries through. When none was set, it is
    // the connection of the form that holds the button (the nearest
    // enclosing widget with a "DCOMCnction" connection), so that lookups
    // reach the same application server as the form's datasets.
    SDCOMConnection* Conexion() const;
    void setConexion(SDCOMConnection* c);

    // Bound by name in a form (OnClick).
    std::function<void(TVPField& sender)> OnClick;

private:
    TStringList variables_, destino_, titulos_, sql_, valores_;
    QString titulo_, dataBaseName_, lookUpField_, lookUpValue_;
    QPointer<SClientDataSet> dataSet_;
    QPointer<SDCOMConnection> conexion_;
    int tag_ = 0;
};
