#pragma once
#include <QString>
#include <functional>

class QWidget;
class RangeTableSource;

// Tests answer the file dialogs of the range import and export instead of a
// person; an empty answer is a cancelled dialog. Returns the previous one.
using RangeFileAnswer =
    std::function<QString(const QString& caption, const QString& filter, const QString& proposed, bool save)>;
RangeFileAnswer setRangeFileAnswer(RangeFileAnswer answer);

// "Exportar rangos...": the grid's ranges, with its column titles, to .xlsx or .csv.
void exportRanges(RangeTableSource* source, const QString& company, QWidget* parent);
// "Importar rangos...": a .xlsx or .csv file shown as a preview, applied from there.
void importRanges(RangeTableSource* source, QWidget* parent);
