// readSheet and writeSheet through libverurora_sheets.so, opened beside
// this library on the first call and kept open.
#include "Exceptions.h"
#include "LibraryBeside.h"
#include "RangeSheetEntry.h"

namespace {

template <class Entry>
Entry sheetEntry(const char* name)
{
    QString error;
    const auto entry = reinterpret_cast<Entry>(
        entryOfLibraryBeside(reinterpret_cast<const void*>(&readSheet), kRangeSheetLibrary, name, &error));
    if (!entry)
        throw Exception(QStringLiteral("No se pudo cargar la biblioteca de hojas de cálculo: %1").arg(error));
    return entry;
}

}   // namespace

SheetTable readSheet(const QString& file)
{
    SheetTable table;
    sheetEntry<ReadSheetEntry>(kReadSheetEntry)(file, table);
    return table;
}

void writeSheet(const QString& file, const QStringList& titles, const QList<QVariantList>& rows)
{
    sheetEntry<WriteSheetEntry>(kWriteSheetEntry)(file, titles, rows);
}
