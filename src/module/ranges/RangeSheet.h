#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// A table of cells read from or written to a spreadsheet file: the first
// row holds the column titles. .csv goes through libcsv (the separator
// found from the title line: ';', ',' or a tab; UTF-8, or Windows-1252 when
// the bytes are not UTF-8) and .xlsx through libzip and QXmlStreamReader
// (the first sheet; shared, inline and formula texts; numbers as written),
// in a library opened with the first file (RangeSheetEntry.h).
struct SheetTable
{
    QStringList titles;
    QList<QStringList> rows;   // each as long as the titles, or shorter
};

// The bounds of what is read, so that a file sent by mistake (or built to
// grow when unpacked) cannot take the session's memory.
constexpr qint64 kMaxSheetBytes = 32 * 1024 * 1024;
constexpr int kMaxSheetRows = 100000;

// Throws Exception with the reason in Spanish.
SheetTable readSheet(const QString& file);
// Values: numbers stay numbers in .xlsx; the file is replaced whole or left as it was.
void writeSheet(const QString& file, const QStringList& titles, const QList<QVariantList>& rows);
