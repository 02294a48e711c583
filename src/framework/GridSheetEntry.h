#pragma once
#include "GridExport.h"

// What the grid export and its workbook library share. The workbook writer
// is a library of its own, opened with the first .xlsx: libxlsxwriter, with
// its zip and crypto libraries, is not loaded by a start-up that writes none.
// It sits beside this library; its entry writes the rows as writeGridFile
// promises for a spreadsheet.

// A cell as it goes to the sheet.
struct GridCell
{
    enum class Kind { Empty, Number, Date, DateTime, Text };
    Kind kind = Kind::Empty;
    double number = 0;   // a number, or a date as its day number
    QString text;   // as the grid shows it
};

// The rows under the columns, read one cell at a time.
struct GridSheetRows
{
    int count = 0;
    std::function<GridCell(int row, int column)> cell;
};

inline constexpr char kGridSheetLibrary[] = "libzididuduvar_xlsx.so";
inline constexpr char kGridSheetEntry[] = "zididuduvarWriteXlsx";
using GridSheetEntry = bool (*)(const GridSheetRows& rows, const QVector<GridColumn>& columns, const QString& file,
                                const GridExportProgress& progress);

// Throws the Spanish reason the file could not be written.
[[noreturn]] void failGridExport(const QString& file, const QString& detail);
// Reports every few hundred rows and at the end; false when stopped.
bool gridExportStepDone(const GridExportProgress& progress, int done, int total);
