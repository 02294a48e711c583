/*
 * Shows what an import would do and, once accepted, adds its rows to the ranges dataset. The
 * constructor takes over the finished preview and builds the whole window from it: fillRows makes
 * the grid, the findings fill the list and the counts fill the summary. The apply slot writes the
 * parsed values held in that same preview, not the text in the cells, and closes the dialog only
 * when the append went through.
 */
#include "RangeImportDialog.h"
#include "Application.h"
#include "ConventionSetting.h"
#include "Fields.h"
#include "FindingText.h"
#include "RangeTableSource.h"
#include "SClientDataSet.h"
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString statusText(ImportRow::Status s)
{
    switch (s) {
    case ImportRow::Status::Add: return QStringLiteral("Se agrega");
    case ImportRow::Status::Duplicate: return QStringLiteral("Clave repetida");
    case ImportRow::Status::Invalid: return QStringLiteral("Valor no válido");
    }
    // Reached only by a value outside the enumerators; with no default in the switch, a compiler
    // can warn when a new status has no text.
    return {};
}

}   // namespace

RangeImportDialog::RangeImportDialog(RangeTableSource* source, ImportPreview preview, const QString& file,
                                     QWidget* parent)
    : QDialog(parent),
      source_(source),
      preview_(std::move(preview)),
      rows_(new QTableWidget(this)),
      coverage_(new QListWidget(this)),
      summary_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Importar rangos — %1").arg(QFileInfo(file).fileName()));
    // Needs preview_ and rows_, which the initializer list has already set.
    fillRows();
    const auto convention = savedConvention();
    for (const auto& f : preview_.coverage) {
        // Built with the list as its parent, the item adds itself and belongs to the list, so no
        // addItem follows.
        auto* item = new QListWidgetItem(
            ranges::findingText(f, preview_.tableAfter, convention, QStringLiteral("la fila")), coverage_);
        if (ranges::isFault(f))
            item->setForeground(QColor(0xb0, 0x00, 0x20));
    }
    if (preview_.coverage.isEmpty())
        coverage_->addItem(QStringLiteral("Sin huecos, traslapes ni límites compartidos."));
    coverage_->setWordWrap(true);

    // Each row has one status, so the last three numbers add up to the first: 10 filas could be 7,
    // 2 and 1, and those 3 refused rows keep the button disabled.
    QString summary = QStringLiteral("%1 filas: %2 para agregar, %3 con clave repetida, %4 con valores no válidos.")
                          .arg(preview_.rows.size())
                          .arg(preview_.count(ImportRow::Status::Add))
                          .arg(preview_.count(ImportRow::Status::Duplicate))
                          .arg(preview_.count(ImportRow::Status::Invalid));
    if (!preview_.canApply())
        summary += QStringLiteral(
            " No se aplica nada mientras haya filas rechazadas: corrija el archivo e impórtelo otra vez.");
    summary_->setText(summary);
    summary_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    // The box's accepted signal stays unconnected: the button's click goes to apply, which decides
    // whether the dialog closes.
    apply_ = buttons->addButton(QStringLiteral("&Aplicar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    apply_->setEnabled(preview_.canApply());
    apply_->setDefault(preview_.canApply());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rows_, 3);
    layout->addWidget(
        new QLabel(QStringLiteral("La tabla quedaría así (%1):").arg(ranges::conventionName(convention)), this));
    layout->addWidget(coverage_, 2);
    layout->addWidget(summary_);
    layout->addWidget(buttons);
    resize(900, 520);
    connect(apply_, &QPushButton::clicked, this, &RangeImportDialog::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RangeImportDialog::fillRows()
{
    QStringList headers{QStringLiteral("Línea"), QStringLiteral("Estado")};
    const QStringList titles = rangeSheetTitles();
    // Title 5, the type's name, is left out because it is never read from the file. The order here
    // must match the list of cells built for each row below.
    headers << titles[0] << titles[1] << titles[2] << titles[3] << titles[4] << titles[6] << QStringLiteral("Motivo");
    rows_->setColumnCount(int(headers.size()));
    rows_->setHorizontalHeaderLabels(headers);
    rows_->setRowCount(int(preview_.rows.size()));
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->verticalHeader()->hide();
    for (int i = 0; i < preview_.rows.size(); ++i) {
        const ImportRow& r = preview_.rows[i];
        // The values as the file has them, so that a refused one is seen as typed.
        const QStringList cells{QString::number(r.line), statusText(r.status), r.cells.value(0),
                                r.cells.value(1),        r.cells.value(2),     r.cells.value(3),
                                r.cells.value(4),        r.cells.value(6),     r.reason};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (r.status != ImportRow::Status::Add)
                item->setForeground(QColor(0xb0, 0x00, 0x20));
            item->setToolTip(r.reason);
            rows_->setItem(i, c, item);
        }
    }
    rows_->setWordWrap(true);
    rows_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Set after the general mode, which covers all columns and would undo it: the last column,
    // Motivo, takes the width the others leave.
    rows_->horizontalHeader()->setSectionResizeMode(int(headers.size()) - 1, QHeaderView::Stretch);
    rows_->resizeRowsToContents();
}

// One delta, all or nothing; each record is posted through the grid's
// dataset, so the record rules stamp it as any new range.
void RangeImportDialog::apply()
{
    // The slot is public and can be called without the button, so the condition is checked again.
    // Past it every row has the status Add, so each range is valid and record i is simply row i of
    // the preview.
    if (!preview_.canApply())
        return;
    const bool done = Application().guard([this] {
        SClientDataSet* ds = source_->dataSet();
        ds->appendRecords(int(preview_.rows.size()), [&](int i) {
            const ImportRow& r = preview_.rows[i];
            ds->FieldByName(QStringLiteral("INF_ANOS"))->setAsFloat(r.range.years.from);
            ds->FieldByName(QStringLiteral("SUP_ANOS"))->setAsFloat(r.range.years.to);
            ds->FieldByName(QStringLiteral("INF_SMLV"))->setAsFloat(r.range.smlv.from);
            ds->FieldByName(QStringLiteral("SUP_SMLV"))->setAsFloat(r.range.smlv.to);
            ds->FieldByName(QStringLiteral("COD_RANG"))->setAsInteger(r.range.type);
            // A null rule has to be cleared explicitly: toInt would turn it into 0, which is none
            // of the rules 1, 2 and 3.
            if (r.dateRule.isNull())
                ds->FieldByName(QStringLiteral("RAN_FECH"))->Clear();
            else
                ds->FieldByName(QStringLiteral("RAN_FECH"))->setAsInteger(r.dateRule.toInt());
        });
    });
    // When guard returns false the dialog stays open with the same preview.
    if (done)
        accept();
}
