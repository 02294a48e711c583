// The grid as an .xlsx workbook, through libxlsxwriter: the body of
// libzididuduvar_xlsx.so, which the grid export opens (GridSheetEntry.h).
#include "Exceptions.h"
#include "FormatSettings.h"
#include "GridSheetEntry.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <xlsxwriter.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// A spreadsheet column is about this many pixels per character of its width.
constexpr double kPixelsPerCharacter = 7.0;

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
    // Adds one character as itself, behind a backslash when it is not in plain: '/' is escaped,
    // ':' goes out bare.
    const auto literal = [&out](QChar c) {
        if (!plain.contains(c))
            out += QLatin1Char('\\');
        out += c;
    };
    // Nested formats are expanded at depths 0 and 1 only. A short date format of "ddddd", which
    // names itself, thus ends at the third level instead of recursing without end.
    const auto nested = [&](const QString& inner) {
        if (depth < 2)   // the settings' formats may name each other
            out += sheetDateFormat(inner, depth + 1);
    };
    const auto startsWith = [&f](qsizetype at, QLatin1String what) {
        return f.mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
    };
    // The last letter read outside quotes: it tells an 'm' after an 'h' (minutes) from any other
    // (months). Quoted text and separators leave it as it is.
    QChar lastToken;
    const qsizetype n = f.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = f.at(i);
        const QChar token = c.toLower();
        // Quoted text goes out without its quotes. If the closing quote is missing, j reaches n
        // and the rest of the format is literal.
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
        // A run of one letter, case aside, is one specifier and its length picks the form:
        // "dd/mm/yyyy" splits into runs of 2, 1, 2, 1 and 4. Characters other than letters are
        // taken one at a time.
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
        // In "hh:mm" the ':' leaves lastToken at 'h', so mm means minutes, two letters at most; in
        // "dd/mm" it is the month, four at most.
        case u'm':
            if (lastToken == u'h')
                out += count >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
            else
                out += QString(std::min(count, 4), QLatin1Char('m'));
            break;
        case u'y': out += count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"); break;
        case u'h': out += count >= 2 ? QStringLiteral("hh") : QStringLiteral("h"); break;
        // A spreadsheet has no 'n': it reads an m beside hours or seconds as minutes.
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

// Owns one libxlsxwriter workbook and turns the library's error codes into the export's exception.
// Rows must arrive from top to bottom: in constant-memory mode a row is flushed once a later one
// starts and cannot be written again.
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
            failGridExport(file_, QStringLiteral("no se pudo crear el libro"));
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
        // Still open here only when the export was stopped or threw. The error code is dropped: a
        // destructor must not throw, and the temporary file is discarded anyway.
        if (workbook_)
            workbook_close(workbook_);
    }

    void close()
    {
        // The member is cleared first because workbook_close frees the workbook even when it
        // fails; if check then throws, the destructor does not close it a second time.
        lxw_workbook* workbook = std::exchange(workbook_, nullptr);
        check(workbook_close(workbook));
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            failGridExport(file_, QString::fromUtf8(lxw_strerror(error)));
    }

    void setColumn(int column, int widthPixels)
    {
        check(worksheet_set_column(sheet_, lxw_col_t(column), lxw_col_t(column),
                                   std::max(2.0, widthPixels / kPixelsPerCharacter), nullptr));
    }
    void freezeTitles() { worksheet_freeze_panes(sheet_, 1, 0); }

    void title(int column, const QString& text) { string(0, column, text, titles_); }

    void cell(int row, int column, const GridCell& cell)
    {
        switch (cell.kind) {
        case GridCell::Kind::Empty: break;
        case GridCell::Kind::Number:
            check(worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(column), cell.number, nullptr));
            break;
        // A date is written as its day number; the cell format alone makes the sheet show it as a
        // date.
        case GridCell::Kind::Date:
        case GridCell::Kind::DateTime:
            check(worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(column), cell.number,
                                         cell.kind == GridCell::Kind::Date ? date_ : dateTime_));
            break;
        case GridCell::Kind::Text: string(row, column, cell.text, nullptr); break;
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

bool writeXlsx(const GridSheetRows& rows, const QVector<GridColumn>& columns, const QString& file,
               const GridExportProgress& progress)
{
    const int total = rows.count;
    // The titles take one of the sheet's 1,048,576 rows, so 1,048,575 records fit and one more is
    // refused before any file is created. The sum is done in 64 bits because adding 1 to the
    // largest int would overflow.
    if (qint64(total) + 1 > qint64(LXW_ROW_MAX))
        throw Exception(QStringLiteral("La grilla tiene %1 filas y una hoja de cálculo admite %2 bajo los "
                                       "títulos: expórtela a CSV.")
                            .arg(total)
                            .arg(qint64(LXW_ROW_MAX) - 1));
    const QFileInfo target(file);
    // Caught now rather than by the rename after all the rows. The detail may stay empty, since
    // failGridExport words this case by itself.
    if (target.isDir())
        failGridExport(file, {});
    // It lies in the target's own folder so that the final rename stays on one file system. Until
    // setAutoRemove(false), leaving the function removes it.
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temp.open())
        failGridExport(file, temp.errorString());
    temp.close();
    {
        // Declared after temp and in its own block: on a stop or an exception the workbook closes
        // before the temporary file is removed.
        Workbook book(file, temp.fileName());
        for (int c = 0; c < columns.size(); ++c) {
            book.setColumn(c, columns[c].width);
            book.title(c, columns[c].title);
        }
        book.freezeTitles();
        // Record 0 goes to sheet row 1, under the titles. With 600 records the progress is told at
        // 256, 512 and 600; with none, the workbook holds just the titles and nothing is reported.
        for (int row = 0; row < total; ++row) {
            for (int c = 0; c < columns.size(); ++c)
                book.cell(row + 1, c, rows.cell(row, c));
            if (!gridExportStepDone(progress, row + 1, total))
                return false;   // the workbook closes into the temporary file, which goes
        }
        // Closing packs the workbook into its zip, so a full disk may show up only here. This call
        // reports it; the destructor would ignore it.
        book.close();
    }
    // QTemporaryFile creates its file for the owner alone, so reading is opened to others before
    // the workbook takes its final name.
    QFile::setPermissions(temp.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                               | QFileDevice::ReadOther);
    // std::rename replaces an existing target in one step, where QFile::rename refuses. On failure
    // the old file stays and temp removes the new one.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(file).constData()) != 0)
        failGridExport(file, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
    return true;
}

}   // namespace

// C linkage keeps the exported symbol spelled exactly as kGridSheetEntry. Renaming the function
// means changing that string too: the assertion below compares the signature and cannot see the
// string.
extern "C" __attribute__((visibility("default"))) bool zididuduvarWriteXlsx(const GridSheetRows& rows,
                                                                            const QVector<GridColumn>& columns,
                                                                            const QString& file,
                                                                            const GridExportProgress& progress)
{
    return writeXlsx(rows, columns, file, progress);
}

// The entry's type and name are what the opener expects.
static_assert(std::is_same_v<decltype(&zididuduvarWriteXlsx), GridSheetEntry>);
