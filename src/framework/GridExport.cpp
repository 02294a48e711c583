#include "GridExport.h"
#include "DataSetModel.h"
#include "Exceptions.h"
#include "Fields.h"
#include "FormatSettings.h"
#include "NumericText.h"
#include "SClientDataSet.h"
#include "TVemoraDBgrid.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QTemporaryFile>
#include <xlsxwriter.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// How often a long export reports its progress (and may be stopped).
constexpr int kRowsPerStep = 256;
// A spreadsheet column is about this many pixels per character of its width.
constexpr double kPixelsPerCharacter = 7.0;
// Day 61 is 1900-03-01: before it a spreadsheet's day numbers and ours part
// (its calendar counts a 29 February 1900 that never was).
constexpr double kFirstSheetDay = 61;

QString shownPath(const QString& file) { return QDir::toNativeSeparators(file); }

// The Spanish reason a file could not be written: what is wrong with its
// place when that is visible, else the system's word for it.
QString reasonFor(const QString& file, const QString& detail)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder))
        return QStringLiteral("la carpeta \"%1\" no existe").arg(shownPath(folder));
    if (info.isDir())
        return QStringLiteral("ya hay una carpeta con ese nombre");
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("no se puede escribir en la carpeta \"%1\"").arg(shownPath(folder));
    return QStringLiteral("error al escribirlo (%1)").arg(detail);
}

[[noreturn]] void fail(const QString& file, const QString& detail)
{
    throw Exception(
        QStringLiteral("No se pudo exportar la grilla a \"%1\": %2.").arg(shownPath(file), reasonFor(file, detail)));
}

// --- cells ------------------------------------------------------------------

struct Cell
{
    enum class Kind { Empty, Number, Date, DateTime, Text };
    Kind kind = Kind::Empty;
    double number = 0;   // a number, or a date as its day number
    QString text;   // as the grid shows it
};

bool isNumeric(FieldType type)
{
    return type == FieldType::Int16 || type == FieldType::Int32 || type == FieldType::Float;
}

bool sameNumber(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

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
Cell cellAt(const SClientDataSet& dataSet, const TField& field, int row)
{
    Cell cell;
    cell.text = field.displayTextAt(row);
    const QVariant value = dataSet.valueAt(row, field.Index());
    if (!value.isValid() || value.isNull()) {
        cell.kind = cell.text.isEmpty() ? Cell::Kind::Empty : Cell::Kind::Text;
        return cell;
    }
    cell.kind = Cell::Kind::Text;
    if (isNumeric(field.DataType())) {
        const auto shown = vreport::parseNumericText(cell.text);
        if (shown && sameNumber(shown->value, value.toDouble())) {
            cell.kind = Cell::Kind::Number;
            cell.number = value.toDouble();
        }
    } else if (field.DataType() == FieldType::DateTime) {
        const double day = value.toDouble();
        if (day >= kFirstSheetDay && cell.text == dateText(day)) {
            cell.kind = hasTimeOfDay(day) ? Cell::Kind::DateTime : Cell::Kind::Date;
            cell.number = day;
        }
    }
    return cell;
}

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
    int count() const { return dataSet.active() ? dataSet.rowCount() : 0; }
};

// Reports every kRowsPerStep rows and at the end; false when stopped.
bool stepDone(const GridExportProgress& progress, int done, int total)
{
    if (!progress || (done % kRowsPerStep != 0 && done != total))
        return true;
    return progress(done, total);
}

// --- CSV ----------------------------------------------------------------------

// A text that starts like a formula is opened as one by spreadsheets, which
// can run what a user typed into a record; the leading apostrophe makes it
// text again. Numbers are numbers and keep their sign.
QString withoutFormula(const QString& text)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && starts.contains(text.front()) ? QLatin1Char('\'') + text : text;
}

QString csvField(const QString& text, QChar separator)
{
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool writeCsv(const Rows& rows, const QVector<GridColumn>& columns, const QString& file,
              const GridExportProgress& progress)
{
    const QChar separator = csvSeparator();
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        fail(file, out.errorString());
    QString text = QStringLiteral("\uFEFF");
    const auto endLine = [&](QStringList& line) {
        text += line.join(separator) + QStringLiteral("\r\n");
        line.clear();
    };
    const auto flush = [&] {
        const QByteArray bytes = text.toUtf8();
        if (out.write(bytes) != bytes.size())
            fail(file, out.errorString());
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
        if (!stepDone(progress, row + 1, total)) {
            out.cancelWriting();
            return false;
        }
        if (text.size() > 1 << 16)
            flush();
    }
    flush();
    if (!out.commit())
        fail(file, out.errorString());
    return true;
}

// --- spreadsheet ----------------------------------------------------------------

// A format of FormatDateTime's specifiers as a spreadsheet's number format:
// the same parts in the same order, literals escaped where a spreadsheet
// would read them as specifiers of its own.
QString sheetDateFormat(const QString& f, int depth = 0)
{
    const FormatSettings& fs = formatSettings();
    QString out;
    // The characters a spreadsheet shows as they are; any other is escaped
    // ('/' too: unescaped, some spreadsheets show their own date separator).
    static const QString plain = QStringLiteral(" -+():!^&~{}<>=$");
    const auto literal = [&out](QChar c) {
        if (!plain.contains(c))
            out += QLatin1Char('\\');
        out += c;
    };
    const auto nested = [&](const QString& inner) {
        if (depth < 2)   // the settings' formats may name each other
            out += sheetDateFormat(inner, depth + 1);
    };
    const auto startsWith = [&f](qsizetype at, QLatin1String what) {
        return f.mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
    };
    QChar lastToken;
    const qsizetype n = f.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = f.at(i);
        const QChar token = c.toLower();
        if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            for (; j < n && f.at(j) != c; ++j)
                literal(f.at(j));
            i = j + 1;
            continue;
        }
        if (token == u'a') {
            if (startsWith(i, QLatin1String("am/pm"))) {
                out += QStringLiteral("AM/PM");
                i += 5;
            } else if (startsWith(i, QLatin1String("a/p"))) {
                out += QStringLiteral("A/P");
                i += 3;
            } else if (startsWith(i, QLatin1String("ampm"))) {
                out += QStringLiteral("AM/PM");
                i += 4;
            } else {
                literal(c);
                ++i;
            }
            lastToken = token;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && token.isLetter() && f.at(j).toLower() == token)
            ++j;
        const int count = int(j - i);
        switch (token.unicode()) {
        case u'd':
            if (count <= 4)
                out += QString(count, QLatin1Char('d'));
            else
                nested(count == 5 ? fs.shortDateFormat : fs.longDateFormat);
            break;
        case u'm':
            if (lastToken == u'h')
                out += count >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
            else
                out += QString(std::min(count, 4), QLatin1Char('m'));
            break;
        case u'y': out += count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"); break;
        case u'h': out += count >= 2 ? QStringLiteral("hh") : QStringLiteral("h"); break;
        case u'n': out += count >= 2 ? QStringLiteral("mm") : QStringLiteral("m"); break;
        case u's': out += count >= 2 ? QStringLiteral("ss") : QStringLiteral("s"); break;
        case u'z': break;   // no short date shows milliseconds
        case u't': nested(count == 1 ? fs.shortTimeFormat : fs.longTimeFormat); break;
        case u'c':
            nested(fs.shortDateFormat);
            literal(QLatin1Char(' '));
            nested(fs.longTimeFormat);
            break;
        case u'/': literal(fs.dateSeparator); break;
        case u':': literal(fs.timeSeparator); break;
        default:
            for (qsizetype k = i; k < j; ++k)
                literal(f.at(k));
            break;
        }
        if (token.isLetter())
            lastToken = token;
        i = j;
    }
    return out;
}

class Workbook
{
public:
    Workbook(const QString& file, const QString& tempName) : file_(file)
    {
        const QByteArray name = QFile::encodeName(tempName);
        lxw_workbook_options options = {};
        // Rows go out as they are written: a long grid is never all in memory.
        options.constant_memory = LXW_TRUE;
        const QByteArray tmpdir = QFile::encodeName(QFileInfo(tempName).absolutePath());
        options.tmpdir = const_cast<char*>(tmpdir.constData());   // read only
        workbook_ = workbook_new_opt(name.constData(), &options);
        if (!workbook_)
            fail(file_, QStringLiteral("no se pudo crear el libro"));
        sheet_ = workbook_add_worksheet(workbook_, "Grilla");
        titles_ = workbook_add_format(workbook_);
        format_set_bold(titles_);
        const FormatSettings& fs = formatSettings();
        const QString date = sheetDateFormat(fs.shortDateFormat);
        date_ = numberFormat(date);
        dateTime_ = numberFormat(date + QLatin1Char(' ') + sheetDateFormat(fs.longTimeFormat));
    }
    ~Workbook()
    {
        if (workbook_)
            workbook_close(workbook_);
    }

    void close()
    {
        lxw_workbook* workbook = std::exchange(workbook_, nullptr);
        check(workbook_close(workbook));
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            fail(file_, QString::fromUtf8(lxw_strerror(error)));
    }

    void setColumn(int column, int widthPixels)
    {
        check(worksheet_set_column(sheet_, lxw_col_t(column), lxw_col_t(column),
                                   std::max(2.0, widthPixels / kPixelsPerCharacter), nullptr));
    }
    void freezeTitles() { worksheet_freeze_panes(sheet_, 1, 0); }

    void title(int column, const QString& text) { string(0, column, text, titles_); }

    void cell(int row, int column, const Cell& cell)
    {
        switch (cell.kind) {
        case Cell::Kind::Empty: break;
        case Cell::Kind::Number:
            check(worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(column), cell.number, nullptr));
            break;
        case Cell::Kind::Date:
        case Cell::Kind::DateTime:
            check(worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(column), cell.number,
                                         cell.kind == Cell::Kind::Date ? date_ : dateTime_));
            break;
        case Cell::Kind::Text: string(row, column, cell.text, nullptr); break;
        }
    }

private:
    lxw_format* numberFormat(const QString& format)
    {
        lxw_format* f = workbook_add_format(workbook_);
        format_set_num_format(f, format.toUtf8().constData());
        return f;
    }
    void string(int row, int column, const QString& text, lxw_format* format)
    {
        const QByteArray utf8 = text.toUtf8();
        check(worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(column), utf8.constData(), format));
    }

    QString file_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* titles_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_format* dateTime_ = nullptr;
};

bool writeXlsx(const Rows& rows, const QVector<GridColumn>& columns, const QString& file,
               const GridExportProgress& progress)
{
    const int total = rows.count();
    if (qint64(total) + 1 > qint64(LXW_ROW_MAX))
        throw Exception(QStringLiteral("La grilla tiene %1 filas y una hoja de cálculo admite %2 bajo los "
                                       "títulos: expórtela a CSV.")
                            .arg(total)
                            .arg(qint64(LXW_ROW_MAX) - 1));
    const QFileInfo target(file);
    if (target.isDir())
        fail(file, {});
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temp.open())
        fail(file, temp.errorString());
    temp.close();
    {
        Workbook book(file, temp.fileName());
        for (int c = 0; c < columns.size(); ++c) {
            book.setColumn(c, columns[c].width);
            book.title(c, columns[c].title);
        }
        book.freezeTitles();
        for (int row = 0; row < total; ++row) {
            for (std::size_t c = 0; c < rows.fields.size(); ++c)
                book.cell(row + 1, int(c), cellAt(rows.dataSet, *rows.fields[c], row));
            if (!stepDone(progress, row + 1, total))
                return false;   // the workbook closes into the temporary file, which goes
        }
        book.close();
    }
    QFile::setPermissions(temp.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                               | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(file).constData()) != 0)
        fail(file, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
    return true;
}

}   // namespace

QVector<GridColumn> visibleGridColumns(const TVemoraDBgrid& grid)
{
    QVector<GridColumn> columns;
    const QHeaderView* header = grid.horizontalHeader();
    const DataSetModel* model = grid.dataModel();
    for (int visual = 0; visual < header->count(); ++visual) {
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
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return GridFileFormat::Xlsx;
    if (suffix == QLatin1String("csv"))
        return GridFileFormat::Csv;
    return std::nullopt;
}

QChar csvSeparator()
{
    return formatSettings().decimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
}

bool writeGridFile(const SClientDataSet& dataSet, const QVector<GridColumn>& columns, const QString& file,
                   GridFileFormat format, const GridExportProgress& progress)
{
    const Rows rows(dataSet, columns);
    return format == GridFileFormat::Xlsx ? writeXlsx(rows, columns, file, progress)
                                          : writeCsv(rows, columns, file, progress);
}
