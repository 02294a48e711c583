/*
 * Records column widths as the user drags them and applies them again after each layout of the
 * grid. A header resize reaches keep(), which updates the map and writes it to the settings at
 * once; columnsApplied reaches putBack(), which sets the widths from that map. Widths are stored
 * by field name, so they follow a column whose position changes.
 */
#include "GridColumnWidths.h"
#include "DataSetModel.h"
#include "Fields.h"
#include "TVemoraDBgrid.h"
#include <QHeaderView>
#include <QSettings>
#include <memory>

const char* const GridColumnWidths::kOrganization = "Vemora";
const char* const GridColumnWidths::kApplication = "columnas";

namespace {

std::unique_ptr<QSettings> settings()
{
    return std::make_unique<QSettings>(QString::fromLatin1(GridColumnWidths::kOrganization),
                                       QString::fromLatin1(GridColumnWidths::kApplication));
}

}   // namespace

GridColumnWidths::GridColumnWidths(TVemoraDBgrid* grid, const QString& key)
    : QObject(grid), grid_(grid), key_(key), kept_(settings()->value(key).toMap())
{
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { keep(column, width); });
    connect(grid, &TVemoraDBgrid::columnsApplied, this, &GridColumnWidths::putBack);
    putBack();
}

// Only the user's own resizing is kept, not the grid's layout.
void GridColumnWidths::keep(int column, int width)
{
    const TField* f = grid_->dataModel()->fieldAt(column);
    // Setting a width in putBack() also raises sectionResized; the flag stops those signals from
    // being taken for the user's.
    if (puttingBack_ || grid_->layingOutColumns() || !f || width <= 0 || kept_.value(f->FieldName()).toInt() == width)
        return;
    kept_.insert(f->FieldName(), width);
    settings()->setValue(key_, kept_);
}

void GridColumnWidths::putBack()
{
    puttingBack_ = true;
    for (int i = 0; i < grid_->dataModel()->columnCount(); ++i)
        if (const TField* f = grid_->dataModel()->fieldAt(i); f && kept_.contains(f->FieldName()))
            grid_->setColumnWidth(i, kept_.value(f->FieldName()).toInt());
    puttingBack_ = false;
}

void GridColumnWidths::restoreGiven()
{
    // Cleared before the relay, or putBack() would apply the old widths again.
    kept_.clear();
    settings()->remove(key_);
    grid_->relayColumns();
}
