#include "TVSDBQbe.h"
#include "Exceptions.h"
#include "QbeCriteriaDialog.h"
#include "SClientDataSet.h"
#include <QIcon>

TVSDBQbe::TVSDBQbe(QWidget* parent) : QPushButton(parent)
{
    Q_INIT_RESOURCE(ovemora);
    setIcon(QIcon(QStringLiteral(":/ovemora/qbe.png")));
    setFlat(true);
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

TVSDBQbe::~TVSDBQbe() = default;

SClientDataSet* TVSDBQbe::dataSet() const
{
    return dataSet_.data();
}

void TVSDBQbe::SetDataset(SClientDataSet* ds)
{
    if (ds != dataSet_)
        baseTaken_ = false;
    dataSet_ = ds;
}

void TVSDBQbe::Inicializar(bool conservarCriterios)
{
    if (!dataSet_)
        throw EDatabaseError(QStringLiteral("La consulta por ejemplo no tiene conjunto de datos asignado"));
    base_ = dataSet_->CommandText();
    baseTaken_ = true;
    lastClause_.clear();
    if (!conservarCriterios)
        criterios_.clear();
}

void TVSDBQbe::Vquery(const QString& clause)
{
    if (!dataSet_)
        throw EDatabaseError(QStringLiteral("La consulta por ejemplo no tiene conjunto de datos asignado"));
    if (!reemplazarFiltro_ || !baseTaken_) {
        base_ = dataSet_->CommandText();
        baseTaken_ = true;
    }
    const QString base = base_;
    dataSet_->close();
    dataSet_->setCommandText(base + clause);
    lastClause_ = clause;
    dataSet_->open();
}

void TVSDBQbe::Click()
{
    if (!dataSet_)
        return;
    QbeClauseOptions options;
    options.queryHasWhere = tag_ != 0;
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
