#pragma once
#include "RangeSheet.h"

// The spreadsheet files as a library of their own, opened with the first
// file read or written: libzip (with its compression and crypto libraries),
// libcsv and libxlsxwriter are not loaded by a start-up that opens none. The
// library sits beside the one that opens it; its two entries do what
// readSheet and writeSheet promise, and raise what they raise.
inline constexpr char kRangeSheetLibrary[] = "libverurora_sheets.so";
inline constexpr char kReadSheetEntry[] = "vemoraReadSheet";
inline constexpr char kWriteSheetEntry[] = "vemoraWriteSheet";
using ReadSheetEntry = void (*)(const QString& file, SheetTable& table);
using WriteSheetEntry = void (*)(const QString& file, const QStringList& titles, const QList<QVariantList>& rows);
