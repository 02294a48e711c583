#pragma once
#include "ZIDiDuduvARExport.h"
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

class SClientDataSet;
class TVemoraDBgrid;

// A column of a browse grid as the user sees it.
struct GridColumn
{
    QString field;   // the dataset's field name
    QString title;   // the title the grid shows
    int width = 0;   // pixels on screen
    bool alignRight = false;   // numbers
};

// The grid's shown columns, left to right as they stand on screen (a
// column the user moved is where it was moved to; a hidden one is left out).
ZIDIDUDUVAR_EXPORT QVector<GridColumn> visibleGridColumns(const TVemoraDBgrid& grid);

enum class GridFileFormat { Xlsx, Csv };

// The format a file's suffix names (case aside); none for another suffix.
ZIDIDUDUVAR_EXPORT std::optional<GridFileFormat> gridFileFormat(const QString& file);

// The CSV separator: ';' where the decimal separator is ',' (as spreadsheets
// set up for Spanish read a CSV), ',' otherwise.
ZIDIDUDUVAR_EXPORT QChar csvSeparator();

// Told the rows written so far and the total now and then; answering false
// stops the export.
using GridExportProgress = std::function<bool(int done, int total)>;

// Writes every row of the dataset, in its order and without moving its
// cursor, under the columns: the titles first, then one line per row. A
// spreadsheet gets typed cells (numbers as numbers, dates as dates in the
// process's short date format, the rest as the grid shows it); a CSV gets
// the texts as the grid shows them, in UTF-8 with a byte-order mark.
//
// The file is written beside the target and takes its place only once
// complete: an existing file is replaced without asking, and a failed or
// stopped export leaves no part of a file (an existing one stays as it
// was). Answers false when the progress stopped it. Throws Exception with a
// Spanish text when the file cannot be written.
ZIDIDUDUVAR_EXPORT bool writeGridFile(const SClientDataSet& dataSet, const QVector<GridColumn>& columns,
                                      const QString& file, GridFileFormat format,
                                      const GridExportProgress& progress = {});
