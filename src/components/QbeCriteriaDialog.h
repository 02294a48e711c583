#pragma once
#include "QbeClause.h"
#include "OVemoraExport.h"
#include <QDialog>
#include <QVector>

class QComboBox;
class QLineEdit;
class QScrollArea;
class SClientDataSet;

// The criteria entry of the query-by-example: one row per offered column
// with a comparison and a value. Accepting builds the clause; a value that
// is not of its column's type is reported and the dialog stays open.
class OVEMORA_EXPORT QbeCriteriaDialog : public QDialog
{
    Q_OBJECT
public:
    // The columns offered are the dataset's data fields in order, less those
    // named in excluded (letter case ignored).
    QbeCriteriaDialog(SClientDataSet* dataSet, const QStringList& excluded, const QbeClauseOptions& options,
                      QWidget* parent = nullptr);

    QStringList fieldNames() const;
    // Fills one row by field name (letter case ignored); false when the
    // column is not offered.
    bool setCriterion(const QString& field, QbeOperator op, const QString& value);
    QVector<QbeCriterion> criteria() const;
    // Restores earlier criteria (kept by the button between uses).
    void setCriteria(const QVector<QbeCriterion>& criteria);
    void clearCriteria();

    // The clause built when the dialog was accepted.
    QString clause() const { return clause_; }

    void accept() override;

private:
    struct Row
    {
        QbeCriterion criterion;
        QComboBox* op = nullptr;
        QLineEdit* value = nullptr;
    };
    int rowOf(const QString& field) const;
    QSize openingSize(QWidget* inner, QScrollArea* scroll) const;

    QVector<Row> rows_;
    QbeClauseOptions options_;
    QString clause_;
};
