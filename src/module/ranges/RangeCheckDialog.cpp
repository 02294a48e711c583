/*
 * Lists the findings of the coverage check and leads from a finding to its row in the grid.
 * refresh copies the rows, checks them and fills the list in the order of findings_, so a list row
 * is also an index into findings_. The findings name their ranges by index into table_, so table_,
 * findings_ and the list must be replaced together. Changes in the source arrive through a
 * deferred refresh, a new convention through a direct one.
 */
#include "RangeCheckDialog.h"
#include "Application.h"
#include "ConventionSetting.h"
#include "FindingText.h"
#include "RangeTableSource.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

RangeCheckDialog::RangeCheckDialog(RangeTableSource* source, QWidget* parent)
    : QDialog(parent),
      source_(source),
      convention_(conventionSelector(this)),
      list_(new QListWidget(this)),
      summary_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Revisar rangos"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Convención de límites:"), convention_);
    list_->setWordWrap(true);
    list_->setAlternatingRowColors(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(list_, 1);
    layout->addWidget(summary_);
    layout->addWidget(buttons);
    resize(720, 420);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(convention_, &QComboBox::currentIndexChanged, this, &RangeCheckDialog::refresh);
    connect(list_, &QListWidget::currentRowChanged, this, &RangeCheckDialog::choose);
    connect(source_, &RangeTableSource::changed, this, &RangeCheckDialog::scheduleRefresh);
    // The first fill; until then the list and the summary are empty.
    refresh();
}

// Moving the grid's row posts an edit and changes the rows: the list is
// remade once the current event is over, never inside its own signal.
void RangeCheckDialog::scheduleRefresh()
{
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, &RangeCheckDialog::refresh);
}

void RangeCheckDialog::refresh()
{
    // Cleared before the work starts, so a change that arrives during the refresh can schedule
    // another one.
    refreshPending_ = false;
    const auto convention = selectedConvention(convention_);
    table_ = source_->table();
    findings_ = ranges::checkCoverage(table_, convention);
    // Clearing and filling can move the list's current row. Unblocked, that signal would reach
    // choose, which would move the grid without the user having picked anything.
    const QSignalBlocker quiet(list_);
    list_->clear();
    int gaps = 0, overlaps = 0, shared = 0, inverted = 0;
    for (const ranges::CoverageFinding& f : findings_) {
        // Giving list_ as parent appends the item and makes the list its owner, and the next clear
        // deletes it.
        auto* item = new QListWidgetItem(ranges::findingText(f, table_, convention, QStringLiteral("la fila")), list_);
        if (ranges::isFault(f))
            item->setForeground(QColor(0xb0, 0x00, 0x20));
        switch (f.kind) {
        case ranges::CoverageFinding::Kind::Gap: ++gaps; break;
        case ranges::CoverageFinding::Kind::Overlap: ++overlaps; break;
        case ranges::CoverageFinding::Kind::SharedBoundary: ++shared; break;
        case ranges::CoverageFinding::Kind::InvertedBounds: ++inverted; break;
        }
    }
    // Five rows with one gap read "5 rangos: 1 huecos, 0 traslapes, 0 límites compartidos."
    // Inverted bounds are mentioned only when there are some.
    QString text = QStringLiteral("%1 rangos: %2 huecos, %3 traslapes, %4 límites compartidos")
                       .arg(table_.size())
                       .arg(gaps)
                       .arg(overlaps)
                       .arg(shared);
    if (inverted)
        text += QStringLiteral(", %1 con límites invertidos").arg(inverted);
    summary_->setText(text + QLatin1Char('.'));
}

void RangeCheckDialog::choose(int item)
{
    // The row is -1 when the list has no current item. A finding that names no range has no grid
    // row to go to and is ignored.
    if (item < 0 || item >= findings_.size() || findings_[item].ranges.isEmpty())
        return;
    // The index leads into table_, the copy that was checked, and rowOf then gives the grid row of
    // that range. Reading the source afresh here could pair an old index with changed rows.
    const int row = RangeTableSource::rowOf(table_[findings_[item].ranges.first()]);
    Application().guard([&] { source_->selectRow(row); });
}
