#include "TVSDBQbe.h"
#include "Application.h"
#include "Exceptions.h"
#include "QbeCriteriaDialog.h"
#include "SClientDataSet.h"
#include "SharedIcon.h"

TVSDBQbe::TVSDBQbe(QWidget* parent) : QPushButton(parent)
{
    Q_INIT_RESOURCE(ovemora);
    setIcon(sharedIcon(QStringLiteral(":/ovemora/qbe.png")));
    setFlat(true);
    connect(this, &QPushButton::clicked, this, [this] { Application().guard([this] { Click(); }); });
}

TVSDBQbe::~TVSDBQbe() = default;

SClientDataSet* TVSDBQbe::dataSet() const { return dataSet_.data(); }

void TVSDBQbe::SetDataset(SClientDataSet* ds)
{
    if (ds != dataSet_)
        baseTaken_ = false;
    dataSet_ = ds;
}

// Whether the dataset's command text, as this button last ran it, carries a
// clause of ours: the next clause then continues it with " AND ".
bool TVSDBQbe::textFiltered() const
{
    return baseTaken_ && dataSet_ && (baseFiltered_ || !lastClause_.isEmpty())
           && dataSet_->CommandText() == base_ + lastClause_;
}

bool TVSDBQbe::Filtrado() const
{
    return baseTaken_ && dataSet_ && !lastClause_.isEmpty() && dataSet_->CommandText() == base_ + lastClause_;
}

void TVSDBQbe::takeBase()
{
    baseFiltered_ = textFiltered();
    base_ = dataSet_->CommandText();
    baseTaken_ = true;
}

void TVSDBQbe::Inicializar(bool conservarCriterios)
{
    if (!dataSet_)
        throw EDatabaseError(QStringLiteral("La consulta por ejemplo no tiene conjunto de datos asignado"));
    takeBase();
    lastClause_.clear();
    if (!conservarCriterios)
        criterios_.clear();
}

void TVSDBQbe::Vquery(const QString& clause)
{
    if (!dataSet_)
        throw EDatabaseError(QStringLiteral("La consulta por ejemplo no tiene conjunto de datos asignado"));
    // A command text changed by someone else since our last run is the new
    // base: replacing our clause must not bring the old query back.
    if (!reemplazarFiltro_ || !baseTaken_ || dataSet_->CommandText() != base_ + lastClause_)
        takeBase();
    const QString base = base_;
    dataSet_->close();
    dataSet_->setCommandText(base + clause);
    lastClause_ = clause;
    dataSet_->open();
    emit filtroCambiado(Filtrado());
}

void TVSDBQbe::QuitarFiltro()
{
    if (!dataSet_)
        return;
    criterios_.clear();
    Vquery(QString());
}

void TVSDBQbe::Click()
{
    if (!dataSet_)
        return;
    QbeClauseOptions options;
    // Tag says whether the query itself filters; a clause of ours the next
    // one follows (the base, or the refined text) counts as well.
    options.queryHasWhere = tag_ != 0 || (reemplazarFiltro_ && baseTaken_ ? baseFiltered_ : textFiltered());
    options.upperCase = sqlUpperCase_;
    options.dateFormat = formatoFecha_;
    QbeCriteriaDialog dialog(dataSet_, excluirCampos_, options, window());
    dialog.setCriteria(criterios_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    criterios_ = dialog.criteria();
    if (dialog.clause() != lastClause_ || refrescar_ || !dataSet_->active())
        Vquery(dialog.clause());
}
