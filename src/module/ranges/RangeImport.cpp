/*
 * Checks the rows of a sheet against the current ranges and predicts the table an import would
 * produce, without changing the stored data. Columns are located by title first, and a missing
 * required one stops the preview with an exception. Each non-blank row is then parsed by a
 * RowReader that collects its problems, and is classified as invalid, duplicate or new. New rows
 * join the existing ranges in tableAfter, on which the coverage check runs at the end.
 */
#include "RangeImport.h"
#include "Exceptions.h"
#include "FindingText.h"
#include "RangeFinderDialog.h"
#include "data/DNmPinde.h"
#include <map>
#include <tuple>

namespace {

using Status = ImportRow::Status;

// The values index rangeSheetTitles(), the positions from columnsOf and the cells of a preview
// row, so the order must stay the same as the titles.
enum Column { InfAnos, SupAnos, InfSmlv, SupSmlv, CodRang, NombreRang, RanFech, ColumnCount };

using RangeKey = std::tuple<double, double, double, double, int>;

// The date rule is not part of the key: two ranges with equal bounds and type but different date
// rules count as duplicates.
RangeKey keyOf(const ranges::IndemnityRange& r) { return {r.years.from, r.years.to, r.smlv.from, r.smlv.to, r.type}; }

QString normalised(const QString& title) { return title.simplified().toCaseFolded(); }

// Where each column of the import is in the file.
QVector<int> columnsOf(const SheetTable& sheet)
{
    const QStringList titles = rangeSheetTitles();
    QVector<int> at(ColumnCount, -1);
    for (qsizetype i = 0; i < sheet.titles.size(); ++i)
        for (int c = 0; c < ColumnCount; ++c)
            if (at[c] < 0 && normalised(sheet.titles[i]) == normalised(titles[c]))
                at[c] = int(i);
    // The type's name and the date rule may be absent; their position stays -1 and their cells
    // read as empty.
    for (int c : {InfAnos, SupAnos, InfSmlv, SupSmlv, CodRang})
        if (at[c] < 0)
            throw Exception(QStringLiteral("Falta la columna «%1» en el archivo; la primera fila debe llevar los "
                                           "títulos de la grilla de rangos.")
                                .arg(titles[c]));
    return at;
}

// Parses one row and gathers all its problems instead of stopping at the first. It keeps
// references to the cells and positions, so both must outlive it.
class RowReader
{
public:
    RowReader(const QStringList& cells, const QVector<int>& at) : cells_(cells), at_(at) {}

    // A row shorter than the title row gives empty text for the columns it lacks.
    QString cell(int column) const { return at_[column] < 0 ? QString() : cells_.value(at_[column]).trimmed(); }

    // Returns 0 for a missing or unreadable value, so the result means something only while ok()
    // holds. Zero itself is accepted as a bound.
    double bound(int column)
    {
        const QString text = cell(column);
        double v = 0;
        if (text.isEmpty())
            problem(QStringLiteral("falta el valor de «%1»").arg(rangeSheetTitles()[column]));
        else if (!parseClerkNumber(text, &v))
            problem(QStringLiteral("«%1» no es un número: «%2»").arg(rangeSheetTitles()[column], text));
        else if (v < 0)
            problem(QStringLiteral("«%1» no puede ser negativo: %2").arg(rangeSheetTitles()[column], text));
        return v;
    }

    int type(const QSet<int>& codes)
    {
        const QString text = cell(CodRang);
        double v = 0;
        if (text.isEmpty()) {
            problem(QStringLiteral("falta el valor de «%1»").arg(rangeSheetTitles()[CodRang]));
            return 0;
        }
        // Whole numbers within 16 bits pass: "3,0" gives 3, while "3,5" and "40000" are refused.
        // The limits are tested before the conversion to int.
        if (!parseClerkNumber(text, &v) || v != std::floor(v) || v < -32768 || v > 32767) {
            problem(QStringLiteral("«%1» no es un código entero: «%2»").arg(rangeSheetTitles()[CodRang], text));
            return 0;
        }
        if (!codes.contains(int(v)))
            problem(QStringLiteral("el tipo de indemnización %1 no existe en la empresa").arg(int(v)));
        return int(v);
    }

    // 1, 2 or 3, or the grid's sentence for one of them; empty is none.
    QVariant dateRule()
    {
        const QString text = cell(RanFech);
        if (text.isEmpty())
            return {};
        for (int rule : {1, 2, 3})
            if (text == QString::number(rule) || normalised(text) == normalised(rangeDateRuleText(rule)))
                return rule;
        problem(QStringLiteral("«%1» debe ser 1, 2 o 3: «%2»").arg(rangeSheetTitles()[RanFech], text));
        return {};
    }

    void problem(const QString& reason) { reasons_ << reason; }
    bool ok() const { return reasons_.isEmpty(); }
    QString reasons() const
    {
        // The parts start in lower case so they can be joined; only the first letter of the whole
        // is raised, and one full stop closes it.
        QString text = reasons_.join(QStringLiteral("; "));
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
        return text + QLatin1Char('.');
    }

private:
    const QStringList& cells_;
    const QVector<int>& at_;
    QStringList reasons_;
};

bool blank(const QStringList& cells)
{
    for (const QString& c : cells)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

}   // namespace

int ImportPreview::count(ImportRow::Status status) const
{
    return int(std::count_if(rows.begin(), rows.end(), [&](const ImportRow& r) { return r.status == status; }));
}

// The shared column titles, in the order in which exportRanges writes its cells and Column numbers
// them.
QStringList rangeSheetTitles()
{
    return {QStringLiteral("Año Inicial"),
            QStringLiteral("Año Final"),
            QStringLiteral("SMLV Inicial"),
            QStringLiteral("SMLV Final"),
            QStringLiteral("Cod. Rango Indemnización"),
            QStringLiteral("Nombre Rango Indemnización"),
            QStringLiteral("Rango Fecha")};
}

ImportPreview previewImport(const SheetTable& sheet, const QList<ranges::IndemnityRange>& existing,
                            const QSet<int>& typeCodes, ranges::BoundConvention convention)
{
    const QVector<int> at = columnsOf(sheet);
    ImportPreview p;
    p.tableAfter = existing;
    std::map<RangeKey, int> stored, earlier;   // key to the range's id, or to the file's line
    // emplace keeps the first entry for a key, so if the table already repeats one, the message
    // names the first such row.
    for (const auto& r : existing)
        stored.emplace(keyOf(r), r.id);
    // New rows are numbered after the highest id in use: with ids 1, 2 and 5 the first one added
    // gets 6.
    int nextId = 0;
    for (const auto& r : existing)
        nextId = std::max(nextId, r.id);
    for (qsizetype i = 0; i < sheet.rows.size(); ++i) {
        if (blank(sheet.rows[i]))
            continue;
        ImportRow row;
        row.line = int(i) + 2;
        RowReader read(sheet.rows[i], at);
        for (int c = 0; c < ColumnCount; ++c)
            row.cells << read.cell(c);
        row.range.years = {read.bound(InfAnos), read.bound(SupAnos)};
        row.range.smlv = {read.bound(InfSmlv), read.bound(SupSmlv)};
        row.range.type = read.type(typeCodes);
        row.dateRule = read.dateRule();
        row.range.dateRule = row.dateRule.toInt();
        // Inverted bounds are tested only on a row without problems. Otherwise an initial year of
        // 5 with the final one missing, read as 0, would also be reported as inverted. Equal
        // bounds pass.
        if (read.ok() && row.range.years.from > row.range.years.to)
            read.problem(QStringLiteral("límites invertidos: «Año Inicial» %1 es mayor que «Año Final» %2")
                             .arg(ranges::numberText(row.range.years.from), ranges::numberText(row.range.years.to)));
        if (read.ok() && row.range.smlv.from > row.range.smlv.to)
            read.problem(QStringLiteral("límites invertidos: «SMLV Inicial» %1 es mayor que «SMLV Final» %2")
                             .arg(ranges::numberText(row.range.smlv.from), ranges::numberText(row.range.smlv.to)));
        if (!read.ok()) {
            row.status = Status::Invalid;
            row.reason = read.reasons();
        } else if (stored.count(keyOf(row.range))) {
            row.status = Status::Duplicate;
            row.reason = QStringLiteral("Ya existe un rango con la misma clave (fila %1 de la grilla: años %2 a %3, "
                                        "SMLV %4 a %5, tipo %6).")
                             .arg(stored.at(keyOf(row.range)))
                             .arg(ranges::numberText(row.range.years.from), ranges::numberText(row.range.years.to),
                                  ranges::numberText(row.range.smlv.from), ranges::numberText(row.range.smlv.to))
                             .arg(row.range.type);
        } else if (earlier.count(keyOf(row.range))) {
            row.status = Status::Duplicate;
            row.reason =
                QStringLiteral("Repite la clave de la línea %1 del archivo.").arg(earlier.at(keyOf(row.range)));
        } else {
            // Only accepted rows are remembered, so a third occurrence of a key still points to
            // the first line, and an invalid row does not block a later correct one.
            earlier.emplace(keyOf(row.range), row.line);
            row.range.id = ++nextId;
            p.tableAfter << row.range;
        }
        p.rows << row;
    }
    // Runs after the loop because it needs the whole resulting table; invalid and duplicate rows
    // are not part of it.
    p.coverage = ranges::checkCoverage(p.tableAfter, convention);
    return p;
}
