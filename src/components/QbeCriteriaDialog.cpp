/*
 * Lays out a scrolling grid with one line per offered field and turns what is typed there into an
 * SQL clause. The constructor copies each field's name and type into rows_, beside the widgets for
 * its operator and value; the entered data stays in those widgets until criteria() reads them.
 * Aceptar leads to accept(), which builds the clause and closes the dialog if the values can be
 * read. Combo index and operator are cast into each other, so the texts must keep the enum's
 * order.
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
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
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
    // With a null data set the loop does not run, and the dialog opens without rows.
    for (int i = 0; dataSet && i < dataSet->fieldCount(); ++i) {
        const TField* f = dataSet->field(i);
        // A calculated field is no column of the query: a criterion on it would fail on the server.
        if (f->FieldKind() == TFieldKind::Calculated || excluded.contains(f->FieldName(), Qt::CaseInsensitive))
            continue;
        Row row;
        row.criterion.field = f->FieldName();
        row.criterion.type = f->DataType();
        // Created without a parent: the grid's widgets pass to inner when it receives the layout,
        // and inner in turn passes to the scroll area.
        row.op = new QComboBox;
        row.op->addItems(opTexts);
        row.op->setObjectName(QStringLiteral("op_") + f->FieldName());
        row.value = new QLineEdit;
        row.value->setObjectName(QStringLiteral("valor_") + f->FieldName());
        if (f->DataType() == FieldType::DateTime)
            row.value->setPlaceholderText(options.dateFormat);
        // Grid row 0 holds the headings, so the first entry of rows_ sits in grid row 1.
        const int r = int(rows_.size()) + 1;
        // A label's '&' is text, not a mnemonic: the buttons own the Alt keys.
        auto* label = new QLabel(QString(f->DisplayLabel()).replace(QLatin1Char('&'), QStringLiteral("&&")));
        label->setObjectName(QStringLiteral("etiqueta_") + f->FieldName());
        label->setBuddy(row.value);
        grid->addWidget(label, r, 0);
        grid->addWidget(row.op, r, 1);
        grid->addWidget(row.value, r, 2);
        rows_.append(row);
    }
    grid->setColumnStretch(2, 1);
    // The empty row after the last one takes the spare height, which keeps the entry rows together
    // at the top.
    grid->setRowStretch(int(rows_.size()) + 1, 1);

    auto* inner = new QWidget;
    inner->setLayout(grid);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);

    auto* buttons = new QDialogButtonBox;
    // Alt and the underlined letter press a button; a plain letter is typed.
    buttons->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    auto* limpiar = buttons->addButton(QStringLiteral("&Limpiar"), QDialogButtonBox::ResetRole);
    // accept is virtual, so this connection reaches the override below that builds the clause.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(limpiar, &QPushButton::clicked, this, &QbeCriteriaDialog::clearCriteria);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(buttons);
    // Must come after the layout is filled: openingSize reads layout() and takes its second item
    // to be the button box.
    resize(openingSize(inner, scroll));
    // The user starts typing the first value.
    if (!rows_.isEmpty())
        rows_.first().value->setFocus();
}

// Whole labels and a value box of a useful width, as long as the screen
// holds it; a long list of columns scrolls.
QSize QbeCriteriaDialog::openingSize(QWidget* inner, QScrollArea* scroll) const
{
    constexpr int kValueWidth = 180;
    const QSize content = inner->sizeHint();
    // Room for the vertical scroll bar is counted in advance; otherwise its appearance would
    // narrow the view and cut into the value boxes.
    const int frame = 2 * scroll->frameWidth() + scroll->verticalScrollBar()->sizeHint().width();
    const QMargins m = layout()->contentsMargins();
    int width = content.width() + frame + m.left() + m.right();
    // The first box stands for the whole column. A hint of 120 adds 60 to the width, and one of
    // 180 or more adds nothing.
    if (!rows_.isEmpty())   // the value boxes' own hint is narrow
        width += qMax(0, kValueWidth - rows_.first().value->sizeHint().width());
    int height = content.height() + 2 * scroll->frameWidth() + m.top() + m.bottom() + layout()->spacing()
                 + layout()->itemAt(1)->sizeHint().height();
    // A long list stops at 480 and scrolls; a smaller screen lowers the height further below.
    height = qMin(height, 480);
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen()) {
        const QRect avail = screen->availableGeometry();
        width = qMin(width, avail.width());
        height = qMin(height, avail.height());
    }
    return {width, height};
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
    // The enum value serves as the combo index: EmpiezaPor, the last of eight operators, selects
    // index 7.
    rows_[i].op->setCurrentIndex(int(op));
    rows_[i].value->setText(value);
    return true;
}

QVector<QbeCriterion> QbeCriteriaDialog::criteria() const
{
    QVector<QbeCriterion> out;
    for (const Row& r : rows_) {
        // The copy brings the name and type fixed at construction. The operator and value stored
        // in rows_ are not kept up to date, so both are taken from the widgets. Blank rows are
        // returned too, and buildQbeClause drops them.
        QbeCriterion c = r.criterion;
        c.op = QbeOperator(r.op->currentIndex());
        c.value = r.value->text();
        out.append(c);
    }
    return out;
}

void QbeCriteriaDialog::setCriteria(const QVector<QbeCriterion>& criteria)
{
    // Rows that are not named keep what they hold, and a name without a row is skipped, since the
    // result of setCriterion is ignored. To end up with just these criteria, call clearCriteria
    // first.
    for (const QbeCriterion& c : criteria)
        setCriterion(c.field, c.op, c.value);
}

void QbeCriteriaDialog::clearCriteria()
{
    for (Row& r : rows_) {
        // Index 0 is Igual, the state in which a row starts.
        r.op->setCurrentIndex(0);
        r.value->clear();
    }
}

void QbeCriteriaDialog::accept()
{
    try {
        // A throw happens before the assignment, so clause_ keeps its earlier value. Returning
        // without QDialog::accept then leaves the dialog open with the typed values in place.
        clause_ = buildQbeClause(criteria(), options_);
    } catch (const EConvertError& e) {
        ShowMessage(e.message());
        return;
    }
    QDialog::accept();
}
