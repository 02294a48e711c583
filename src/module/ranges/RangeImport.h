#pragma once
#include "CoverageCheck.h"
#include "RangeSheet.h"
#include <QSet>

// What an import of a range sheet would do to a company's table, row by
// row, before anything is written: rows to add, rows whose key (bounds and
// indemnity type) the table or an earlier row already holds, and rows with
// a value that cannot be stored, each with its reason in Spanish; and the
// coverage check of the table as it would stand.
struct ImportRow
{
    enum class Status { Add, Duplicate, Invalid };
    int line = 0;   // in the file, the titles being line 1
    Status status = Status::Add;
    QString reason;
    ranges::IndemnityRange range;   // valid when the status is Add or Duplicate
    QVariant dateRule;   // RAN_FECH: 1, 2, 3 or null
    QStringList cells;   // as the file has them, in the order of rangeSheetTitles()
};

struct ImportPreview
{
    QList<ImportRow> rows;
    QList<ranges::IndemnityRange> tableAfter;   // the company's ranges with the rows added
    QList<ranges::CoverageFinding> coverage;   // of tableAfter
    int count(ImportRow::Status status) const;
    // All or nothing: only a file with no refused row is applied.
    bool canApply() const { return !rows.isEmpty() && count(ImportRow::Status::Add) == rows.size(); }
};

// The grid's column titles of the sheet's columns, in order: the four
// bounds, the type code, its name (written, never read) and the date rule.
QStringList rangeSheetTitles();

// Throws Exception when a column the import needs has no title in the file.
// existing: the company's ranges now; typeCodes: the company's indemnity types.
ImportPreview previewImport(const SheetTable& sheet, const QList<ranges::IndemnityRange>& existing,
                            const QSet<int>& typeCodes, ranges::BoundConvention convention);
