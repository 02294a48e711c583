/*
 * Writes the rows of a dataset, under the columns a grid shows, to a CSV file or an Excel
 * workbook. The column list carries each field's name, title, width and alignment in screen order,
 * and writeGridFile() resolves those names to fields before either writer starts, so a missing
 * field stops the export before a file is opened. The CSV writer builds its lines here, while the
 * workbook writer hands a cell callback to a library loaded at run time. Both report to the same
 * progress callback.
 */
#include "GridExport.h"
#include "GridSheetEntry.h"
#include "LibraryBeside.h"
#include "DataSetModel.h"
#include "Exceptions.h"
#include "Fields.h"
#include "FormatSettings.h"
#include "NumericText.h"
#include "SClientDataSet.h"
#include "TVemoraDBgrid.h"
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <cmath>

namespace {

// Day 61 is 1900-03-01: before it a spreadsheet's day numbers and ours part
// (its calendar counts a 29 February 1900 that never was).
constexpr double kFirstSheetDay = 61;

// --- cells ------------------------------------------------------------------

bool isNumeric(FieldType type)
{
    return type == FieldType::Int16 || type == FieldType::Int32 || type == FieldType::Float;
}

// Relative for large numbers and absolute below 1: against 2,000,000 a difference of 0.002 passes,
// against 0.5 only 0.000000001.
bool sameNumber(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

// A day has 86,400,000 milliseconds; a fraction under half of one is taken as rounding noise and
// not as a time.
bool hasTimeOfDay(double day) { return std::abs(day - std::trunc(day)) > 0.5 / 86400000.0; }

// A date as a field shows it when nothing replaces its text.
QString dateText(double day)
{
    const FormatSettings& fs = formatSettings();
    QString text = FormatDateTime(fs.shortDateFormat, TDateTime(day));
    if (hasTimeOfDay(day))
        text += QLatin1Char(' ') + FormatDateTime(fs.longTimeFormat, TDateTime(day));
    return text;
}

// The cell of a row under a field. A number or a date is typed only while
// the grid shows it as such: a text that a field's own handler put in its
// place ("20 %", "Sí") goes as that text.
GridCell cellAt(const SClientDataSet& dataSet, const TField& field, int row)
{
    GridCell cell;
    cell.text = field.displayTextAt(row);
    const QVariant value = dataSet.valueAt(row, field.Index());
    if (!value.isValid() || value.isNull()) {
        // A field can show a text even where the row has no value; that text is kept.
        cell.kind = cell.text.isEmpty() ? GridCell::Kind::Empty : GridCell::Kind::Text;
        return cell;
    }
    cell.kind = GridCell::Kind::Text;
    if (isNumeric(field.DataType())) {
        const auto shown = vreport::parseNumericText(cell.text);
        // A value of 2.345 shown as "2.35" fails the comparison and goes as text. When it passes,
        // the number stored is the dataset's own, not the one parsed back.
        if (shown && sameNumber(shown->value, value.toDouble())) {
            cell.kind = GridCell::Kind::Number;
            cell.number = value.toDouble();
        }
    } else if (field.DataType() == FieldType::DateTime) {
        const double day = value.toDouble();
        // Day 45000.5 has a fraction and becomes a DateTime, 45000 a Date; day 60 stays text.
        if (day >= kFirstSheetDay && cell.text == dateText(day)) {
            cell.kind = hasTimeOfDay(day) ? GridCell::Kind::DateTime : GridCell::Kind::Date;
            cell.number = day;
        }
    }
    return cell;
}

// Keeps a reference to the dataset and pointers to its fields, so both must outlive it. fields[i]
// belongs to columns[i] and is not null, which the writers rely on.
struct Rows
{
    const SClientDataSet& dataSet;
    std::vector<const TField*> fields;

    Rows(const SClientDataSet& ds, const QVector<GridColumn>& columns) : dataSet(ds)
    {
        for (const GridColumn& c : columns) {
            const TField* f = ds.FindField(c.field);
            if (!f)
                throw Exception(
                    QStringLiteral("La grilla muestra el campo \"%1\", que sus datos ya no tienen.").arg(c.field));
            fields.push_back(f);
        }
    }
    // A closed dataset counts as empty: the CSV file then holds the titles alone.
    int count() const { return dataSet.active() ? dataSet.rowCount() : 0; }
};

// --- CSV ----------------------------------------------------------------------

// A text that starts like a formula is opened as one by spreadsheets, which
// can run what a user typed into a record; the leading apostrophe makes it
// text again. Numbers are numbers and keep their sign.
QString withoutFormula(const QString& text)
{
    // The test for an empty text comes first because front() needs at least one character.
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && starts.contains(text.front()) ? QLatin1Char('\'') + text : text;
}

QString csvField(const QString& text, QChar separator)
{
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added; the other way round would double
    // those too.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool writeCsv(const Rows& rows, const QVector<GridColumn>& columns, const QString& file,
              const GridExportProgress& progress)
{
    const QChar separator = csvSeparator();
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
    // cancelled or failed export leaves an existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        failGridExport(file, out.errorString());
    // The byte order mark lets spreadsheets recognise the file as UTF-8.
    QString text = QStringLiteral("\uFEFF");
    const auto endLine = [&](QStringList& line) {
        text += line.join(separator) + QStringLiteral("\r\n");
        line.clear();
    };
    const auto flush = [&] {
        const QByteArray bytes = text.toUtf8();
        if (out.write(bytes) != bytes.size())
            failGridExport(file, out.errorString());
        text.clear();
    };
    QStringList line;
    for (const GridColumn& c : columns)
        line << csvField(withoutFormula(c.title), separator);
    endLine(line);
    const int total = rows.count();
    for (int row = 0; row < total; ++row) {
        for (const TField* f : rows.fields)
            line << csvField(isNumeric(f->DataType()) ? f->displayTextAt(row) : withoutFormula(f->displayTextAt(row)),
                             separator);
        endLine(line);
        if (!gridExportStepDone(progress, row + 1, total)) {
            out.cancelWriting();
            return false;
        }
        // Writing in pieces of about 65,536 characters keeps a large export from building up in
        // memory.
        if (text.size() > 1 << 16)
            flush();
    }
    // Writes what is left, including the title line when there are no rows.
    flush();
    if (!out.commit())
        failGridExport(file, out.errorString());
    return true;
}

// The workbook through libzididuduvar_xlsx.so, opened on the first one.
bool writeXlsx(const Rows& rows, const QVector<GridColumn>& columns, const QString& file,
               const GridExportProgress& progress)
{
    QString error;
    const auto entry = reinterpret_cast<GridSheetEntry>(entryOfLibraryBeside(
        reinterpret_cast<const void*>(&writeGridFile), kGridSheetLibrary, kGridSheetEntry, &error));
    if (!entry)
        throw Exception(QStringLiteral("No se pudo cargar la biblioteca que escribe libros de Excel: %1").arg(error));
    // The callback holds rows by reference, so it is valid only during the call to entry().
    const GridSheetRows sheet{
        rows.count(), [&rows](int row, int column) { return cellAt(rows.dataSet, *rows.fields[size_t(column)], row); }};
    return entry(sheet, columns, file, progress);
}

}   // namespace

QVector<GridColumn> visibleGridColumns(const TVemoraDBgrid& grid)
{
    QVector<GridColumn> columns;
    const QHeaderView* header = grid.horizontalHeader();
    const DataSetModel* model = grid.dataModel();
    for (int visual = 0; visual < header->count(); ++visual) {
        // The loop runs over screen positions; the model and the widths go by logical index, which
        // differs once the user has moved a column.
        const int logical = header->logicalIndex(visual);
        const TField* f = model->fieldAt(logical);
        if (!f || header->isSectionHidden(logical) || grid.columnWidth(logical) <= 0)
            continue;
        columns.push_back({f->FieldName(), model->headerData(logical, Qt::Horizontal).toString(),
                           grid.columnWidth(logical), f->Alignment() == TAlignment::Right});
    }
    return columns;
}

std::optional<GridFileFormat> gridFileFormat(const QString& file)
{
    // Case does not matter and only the last suffix counts: "datos.v2.CSV" is CSV, while "datos"
    // gives no format.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return GridFileFormat::Xlsx;
    if (suffix == QLatin1String("csv"))
        return GridFileFormat::Csv;
    return std::nullopt;
}

QChar csvSeparator()
{
    // With a decimal comma, 1,5 would split into two cells in a comma-separated file, so the
    // semicolon takes over.
    return formatSettings().decimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
}

bool writeGridFile(const SClientDataSet& dataSet, const QVector<GridColumn>& columns, const QString& file,
                   GridFileFormat format, const GridExportProgress& progress)
{
    const Rows rows(dataSet, columns);
    return format == GridFileFormat::Xlsx ? writeXlsx(rows, columns, file, progress)
                                          : writeCsv(rows, columns, file, progress);
}
