/*
 * Turns a dataset's columns into a grid of comparison and value inputs, and what is entered there
 * into a query clause. The constructor adds one entry to rows_ per offered column; from then on
 * the widgets hold the current comparison and value, while the stored criterion supplies just the
 * field and its type. criteria() reads the widgets, accept() hands the result to buildQbeClause,
 * and setCriteria() writes saved criteria back through setCriterion(). clause_ is assigned in
 * accept() alone.
 */
#include "QbeCriteriaDialog.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "SClientDataSet.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QbeCriteriaDialog::QbeCriteriaDialog(SClientDataSet* dataSet, const QStringList& excluded,
                                     const QbeClauseOptions& options, QWidget* parent)
    : QDialog(parent), options_(options)
{
    setObjectName(QStringLiteral("QbeCriteriaDialog"));
    setWindowTitle(QStringLiteral("Consulta por ejemplo"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Campo")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Condición")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Valor")), 0, 2);

    const QStringList opTexts = qbeOperatorTexts();
    // A null dataset ends the loop at once and leaves a dialog with headings but no rows.
    for (int i = 0; dataSet && i < dataSet->fieldCount(); ++i) {
        const TField* f = dataSet->field(i);
        // A calculated field is no column of the query: a criterion on it would fail on the server.
        if (f->FieldKind() == TFieldKind::Calculated || excluded.contains(f->FieldName(), Qt::CaseInsensitive))
            continue;
        Row row;
        row.criterion.field = f->FieldName();
        row.criterion.type = f->DataType();
        row.op = new QComboBox;
        row.op->addItems(opTexts);
        row.op->setObjectName(QStringLiteral("op_") + f->FieldName());
        row.value = new QLineEdit;
        row.value->setObjectName(QStringLiteral("valor_") + f->FieldName());
        if (f->DataType() == FieldType::DateTime)
            row.value->setPlaceholderText(options.dateFormat);
        // Counted from rows_ and not from i, so skipped fields leave no gap: if field 0 is
        // calculated, field 1 still lands in grid row 1, just under the headings.
        const int r = int(rows_.size()) + 1;
        auto* label = new QLabel(f->DisplayLabel());
        label->setBuddy(row.value);
        grid->addWidget(label, r, 0);
        grid->addWidget(row.op, r, 1);
        grid->addWidget(row.value, r, 2);
        rows_.append(row);
    }
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(int(rows_.size()) + 1, 1);

    auto* inner = new QWidget;
    inner->setLayout(grid);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // ResetRole triggers neither accepted nor rejected, so this button needs its own connection
    // and leaves the dialog open.
    auto* limpiar = buttons->addButton(QStringLiteral("Limpiar"), QDialogButtonBox::ResetRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(limpiar, &QPushButton::clicked, this, &QbeCriteriaDialog::clearCriteria);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(buttons);
    // Height grows by 30 per row up to a cap: 5 rows give 270, 12 reach 480, and beyond that the
    // scroll area takes over.
    resize(460, qMin(120 + 30 * int(rows_.size()), 480));
    // The user starts typing the first value.
    if (!rows_.isEmpty())
        rows_.first().value->setFocus();
}

QStringList QbeCriteriaDialog::fieldNames() const
{
    QStringList names;
    for (const Row& r : rows_)
        names << r.criterion.field;
    return names;
}

int QbeCriteriaDialog::rowOf(const QString& field) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].criterion.field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool QbeCriteriaDialog::setCriterion(const QString& field, QbeOperator op, const QString& value)
{
    const int i = rowOf(field);
    if (i < 0)
        return false;
    // The combo's items stand in the enum's order, so the enumerator's number is also the index:
    // MayorIgual is 3 and selects the fourth text.
    rows_[i].op->setCurrentIndex(int(op));
    rows_[i].value->setText(value);
    return true;
}

QVector<QbeCriterion> QbeCriteriaDialog::criteria() const
{
    QVector<QbeCriterion> out;
    for (const Row& r : rows_) {
        QbeCriterion c = r.criterion;
        c.op = QbeOperator(r.op->currentIndex());
        c.value = r.value->text();
        out.append(c);
    }
    return out;
}

// A criterion whose column is not offered is skipped, since setCriterion's false is ignored. Rows
// that no criterion names keep their present contents.
void QbeCriteriaDialog::setCriteria(const QVector<QbeCriterion>& criteria)
{
    for (const QbeCriterion& c : criteria)
        setCriterion(c.field, c.op, c.value);
}

void QbeCriteriaDialog::clearCriteria()
{
    for (Row& r : rows_) {
        r.op->setCurrentIndex(0);
        r.value->clear();
    }
}

// The base accept() runs only after the clause was built. On EConvertError the early return keeps
// the dialog open with the entries intact and clause_ as it was.
void QbeCriteriaDialog::accept()
{
    try {
        clause_ = buildQbeClause(criteria(), options_);
    } catch (const EConvertError& e) {
        ShowMessage(e.message());
        return;
    }
    QDialog::accept();
}
