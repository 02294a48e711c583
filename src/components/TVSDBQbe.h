#pragma once
#include "OVemoraExport.h"
#include "QbeClause.h"
#include <QPointer>
#include <QPushButton>
#include <QStringList>

class SClientDataSet;

// The query-by-example button over a dataset: the user gives criteria per
// column, and the dataset's query is run again with them as a clause
// appended to its command text.
class OVEMORA_EXPORT TVSDBQbe : public QPushButton
{
    Q_OBJECT
public:
    explicit TVSDBQbe(QWidget* parent = nullptr);
    ~TVSDBQbe() override;

    // Settings.
    bool SQLUpperCase() const { return sqlUpperCase_; }   // text compared upper-cased
    void setSQLUpperCase(bool on) { sqlUpperCase_ = on; }
    QStringList& ExcluirCampos() { return excluirCampos_; }   // columns not offered
    bool PermiteFiltro() const
    {
        return permiteFiltro_;
    }   // kept from the form definitions; rows always come from the server
    void setPermiteFiltro(bool on) { permiteFiltro_ = on; }
    bool Refrescar() const { return refrescar_; }   // re-run the query even when the criteria did not change
    void setRefrescar(bool on) { refrescar_ = on; }
    QString FormatoFecha() const { return formatoFecha_; }   // how dates are typed
    void setFormatoFecha(const QString& f) { formatoFecha_ = f; }
    // On: every clause is appended to the command text taken at Inicializar,
    // so each query replaces the previous criteria. Off: a clause is
    // appended to the command text as it stands, refining the last query.
    bool ReemplazarFiltro() const { return reemplazarFiltro_; }
    void setReemplazarFiltro(bool on) { reemplazarFiltro_ = on; }
    // 1 when the dataset's query already has a WHERE clause: criteria are
    // then joined with " AND " instead of starting a " WHERE ".
    int Tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool Flat() const { return isFlat(); }
    void setFlatStyle(bool on) { setFlat(on); }

    SClientDataSet* dataSet() const;
    void SetDataset(SClientDataSet* dataSet);
    // Takes the dataset's command text as the base query; false also forgets
    // the criteria given before.
    void Inicializar(bool conservarCriterios);
    // Closes the dataset, runs the base query with the clause appended (an
    // empty clause runs the bare query) and opens it again.
    void Vquery(const QString& clause);
    // The criteria entry: a modal dialog over the dataset's columns; when
    // accepted, the query runs with the criteria.
    void Click();
    // Runs the base query again with no criteria (forgetting them).
    void QuitarFiltro();
    // Whether the dataset's rows are those of a clause of ours.
    bool Filtrado() const;

    QString SQLBase() const { return base_; }
    const QVector<QbeCriterion>& criterios() const { return criterios_; }

signals:
    // The dataset was run again, with a clause of ours or without.
    void filtroCambiado(bool filtrado);

private:
    bool textFiltered() const;
    void takeBase();

    QPointer<SClientDataSet> dataSet_;
    QStringList excluirCampos_;
    QString formatoFecha_;
    QString base_;
    bool baseTaken_ = false;
    bool baseFiltered_ = false;   // base_ ends with a clause of ours
    QVector<QbeCriterion> criterios_;
    QString lastClause_;
    bool sqlUpperCase_ = false;
    bool permiteFiltro_ = false;
    bool refrescar_ = true;
    bool reemplazarFiltro_ = false;
    int tag_ = 0;
};
