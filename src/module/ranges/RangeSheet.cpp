/*
 * Reads and writes tables of cells as .csv or .xlsx, the format being chosen by the ending of the
 * file name. A .csv is decoded to text, its separator found, and its bytes fed to libcsv; an .xlsx
 * has its parts unpacked by ZipReader and walked as XML. Both ways end in a SheetTable with the
 * first row taken off as titles, and both stop through fail when a limit is passed. Writers build
 * the new content apart from the target file and put it in place at the end. The two exported
 * functions at the bottom are the way in.
 */
#include "RangeSheetEntry.h"
#include "Exceptions.h"
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <csv.h>
#include <xlsxwriter.h>
#include <zip.h>
#include <memory>
#include <type_traits>

namespace {

// Never returns, so callers go on as if the condition had been met; whatever needs releasing by
// hand must be released before the call. Both arguments go into one arg call, so a %2 inside a
// file name is not taken for a place marker.
[[noreturn]] void fail(const QString& file, const QString& reason)
{
    throw Exception(QStringLiteral("No se pudo leer el archivo %1: %2.").arg(QFileInfo(file).fileName(), reason));
}

// Any other ending, or none, is treated as .csv.
bool isXlsx(const QString& file) { return file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive); }

// --- .csv ----------------------------------------------------------------------

QString decodeText(const QByteArray& bytes)
{
    // One bad sequence anywhere rejects UTF-8 for the whole file. In Windows-1252 the ñ of "año"
    // is the single byte F1, which cannot stand before an o in UTF-8, so such a file goes on to
    // the second decoder.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text.startsWith(QChar(0xfeff)) ? text.mid(1) : text;
    // What a spreadsheet of a Spanish desktop writes when not asked for UTF-8.
    QStringDecoder windows("windows-1252");
    // Latin-1 gives a character for every byte and so cannot fail; it differs from Windows-1252
    // only in the bytes 80 to 9F.
    return windows.isValid() ? windows.decode(bytes) : QString::fromLatin1(bytes);
}

// The candidate seen most often in the first line wins, and a tie goes to the earlier one because
// the comparison is strict: "a;b;c,d" has two ';' against one ',' and gives ';'. A single column
// has none of them and also gives ';'. Without a line break, left(-1) returns the whole text.
unsigned char separatorOf(const QString& text)
{
    const QString first = text.left(text.indexOf(QLatin1Char('\n')));
    unsigned char best = ';';
    qsizetype most = -1;
    for (char c : {';', ',', '\t'})
        if (first.count(QLatin1Char(c)) > most) {
            most = first.count(QLatin1Char(c));
            best = static_cast<unsigned char>(c);
        }
    return best;
}

// What the two libcsv callbacks share through their data pointer: fields gather in current until
// the end of the record moves them to rows.
struct CsvRows
{
    QList<QStringList> rows;
    QStringList current;
    bool tooMany = false;
};

SheetTable readCsv(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        fail(file, f.errorString());
    // Checked before readAll, so an oversized file is not loaded.
    if (f.size() > kMaxSheetBytes)
        fail(file, QStringLiteral("pasa de %1 MB").arg(kMaxSheetBytes / (1024 * 1024)));
    // libcsv works on bytes, so both encodings are brought to UTF-8 first; the separators are
    // ASCII and cannot occur inside a longer character.
    const QByteArray utf8 = decodeText(f.readAll()).toUtf8();
    csv_parser parser;
    if (csv_init(&parser, CSV_APPEND_NULL) != 0)
        fail(file, QStringLiteral("no hay memoria para leerlo"));
    csv_set_delim(&parser, separatorOf(QString::fromUtf8(utf8)));
    CsvRows out;
    // The callbacks capture nothing, since only then do the lambdas convert to the C function
    // pointers libcsv takes.
    const auto field = [](void* s, size_t len, void* data) {
        static_cast<CsvRows*>(data)->current << QString::fromUtf8(static_cast<const char*>(s), qsizetype(len));
    };
    const auto record = [](int, void* data) {
        auto* rows = static_cast<CsvRows*>(data);
        // The titles are still among the rows here, so 100001 records fit: the titles and 100000
        // rows. A callback cannot stop the parser, so a further record only sets the flag, which
        // is read after parsing.
        if (rows->rows.size() > kMaxSheetRows)
            rows->tooMany = true;
        else
            rows->rows << rows->current;
        rows->current.clear();
    };
    // csv_parse returns fewer bytes than it was given when it fails. csv_fini then delivers the
    // last field and record of a file that does not end in a line break.
    const size_t parsed = csv_parse(&parser, utf8.constData(), size_t(utf8.size()), field, record, &out);
    const bool ok = parsed == size_t(utf8.size()) && csv_fini(&parser, field, record, &out) == 0;
    const QString error = ok ? QString() : QString::fromUtf8(csv_strerror(csv_error(&parser)));
    // Freed before the calls to fail, whose exception would skip it.
    csv_free(&parser);
    if (!ok)
        fail(file, error);
    if (out.tooMany)
        fail(file, QStringLiteral("tiene más de %1 filas").arg(kMaxSheetRows));
    SheetTable t;
    // takeFirst must not be called on an empty list; an empty file gives a table with no titles
    // and no rows.
    if (!out.rows.isEmpty())
        t.titles = out.rows.takeFirst();
    t.rows = out.rows;
    return t;
}

// --- .xlsx ---------------------------------------------------------------------

class ZipReader
{
public:
    // If the open fails, the exception leaves the constructor and the destructor does not run, so
    // zip_discard gets no null handle.
    explicit ZipReader(const QString& file) : file_(file)
    {
        int error = 0;
        zip_ = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
        if (!zip_)
            fail(file, QStringLiteral("no es un libro .xlsx (no se puede abrir como zip)"));
    }
    // Closes the archive without writing anything back.
    ~ZipReader() { zip_discard(zip_); }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool has(const QString& name) const { return zip_name_locate(zip_, name.toUtf8().constData(), 0) >= 0; }

    // The entry unpacked, within the budget of bytes for the whole file.
    QByteArray read(const QString& name)
    {
        zip_file_t* f = zip_fopen(zip_, name.toUtf8().constData(), 0);
        if (!f)
            fail(file_, QStringLiteral("le falta %1").arg(name));
        QByteArray out;
        char chunk[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(f, chunk, sizeof chunk);
            if (n < 0) {
                zip_fclose(f);
                fail(file_, QStringLiteral("%1 está dañado").arg(name));
            }
            if (n == 0)
                break;
            // Counts the bytes really unpacked, not a size the archive states. The budget is never
            // refilled between parts: after 20 MB of shared texts, 12 MB remain for the others.
            budget_ -= n;
            if (budget_ < 0) {
                zip_fclose(f);
                fail(file_, QStringLiteral("descomprimido pasa de %1 MB").arg(kMaxSheetBytes / (1024 * 1024)));
            }
            out.append(chunk, qsizetype(n));
        }
        zip_fclose(f);
        return out;
    }

private:
    QString file_;
    zip_t* zip_ = nullptr;
    qint64 budget_ = kMaxSheetBytes;
};

// The texts of an element and its children (a shared string made of runs);
// phonetic readings are not part of the text.
QString elementText(QXmlStreamReader& xml)
{
    // Expects the reader on the element's start tag, which is the first level of depth, and leaves
    // it on the matching end tag. Two runs holding "Ab" and "c" give "Abc". Broken XML ends the
    // loop through atEnd.
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh")) {
                // This also consumes the end tag, so depth must not change.
                xml.skipCurrentElement();
                continue;
            }
            ++depth;
        } else if (xml.isEndElement()) {
            --depth;
        } else if (xml.isCharacters()) {
            text += xml.text();
        }
    }
    return text;
}

QStringList sharedStrings(ZipReader& zip)
{
    QStringList out;
    // A workbook without shared texts may lack this part; the list is then empty.
    if (!zip.has(QStringLiteral("xl/sharedStrings.xml")))
        return out;
    QXmlStreamReader xml(zip.read(QStringLiteral("xl/sharedStrings.xml")));
    // Every si adds one entry, even an empty one, because cells name their text by its position in
    // this list.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            out << elementText(xml);
    return out;
}

// The part of the first sheet of the workbook.
QString firstSheetPart(ZipReader& zip)
{
    // Goes from the first sheet's relationship id in the workbook to the target of that id in the
    // relationships part. The attribute name is compared without its prefix, so r:id matches and
    // sheetId does not.
    QString id;
    {
        QXmlStreamReader xml(zip.read(QStringLiteral("xl/workbook.xml")));
        while (!xml.atEnd() && id.isEmpty())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id"))
                        id = a.value().toString();
    }
    const QString rels = QStringLiteral("xl/_rels/workbook.xml.rels");
    if (!id.isEmpty() && zip.has(rels)) {
        QXmlStreamReader xml(zip.read(rels));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.attributes().value("Id") == id) {
                QString target = xml.attributes().value("Target").toString();
                // A target is relative to xl/ unless it starts with a slash:
                // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", while
                // "/xl/worksheets/sheet1.xml" only loses the slash, which entry names do not have.
                return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
            }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// "C12" → 2 (0-based column); -1 for no reference.
int columnOf(QStringView ref)
{
    // The letters are digits in base 26 with A as 1: for "AB12", A gives 1, B gives 1 * 26 + 2 =
    // 28, and the result is 27. Columns past 16384, the last one a sheet can have, also give -1.
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    return i == 0 || col > 16384 ? -1 : col - 1;
}

SheetTable readXlsx(const QString& file)
{
    ZipReader zip(file);
    // Read before the sheet, whose cells refer to these texts by index.
    const QStringList shared = sharedStrings(zip);
    QXmlStreamReader xml(zip.read(firstSheetPart(zip)));
    QList<QStringList> rows;
    QStringList row;
    int column = -1;
    QString type;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            row.clear();
            column = -1;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            if (rows.size() > kMaxSheetRows)
                fail(file, QStringLiteral("tiene más de %1 filas").arg(kMaxSheetRows));
            rows << row;
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            const int at = columnOf(xml.attributes().value("r"));
            // A cell without a reference stands right after the one before it; column starts each
            // row at -1, so the first lands at 0.
            column = at >= 0 ? at : column + 1;
            type = xml.attributes().value("t").toString();
        } else if (xml.isStartElement() && (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("is"))) {
            QString value = elementText(xml);
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.toInt(&ok);
                if (!ok || index < 0 || index >= shared.size())
                    fail(file, QStringLiteral("una celda nombra un texto que no existe"));
                value = shared[index];
            } else if (type == QLatin1String("b")) {
                value = value == QLatin1String("1") ? QStringLiteral("VERDADERO") : QStringLiteral("FALSO");
            }
            // Empty cells may be absent from the XML, so gaps are filled: with only A1 and C1
            // present, the row has size 1 when column is 2, gets one blank, and then the value. A
            // cell at or before a column already filled is dropped.
            while (row.size() < column)
                row << QString();
            if (row.size() == column)
                row << value;
        }
    }
    // atEnd is also true after an error, so a broken sheet ends the loop like a complete one and
    // must be told apart here, before its rows are used.
    if (xml.hasError())
        fail(file, QStringLiteral("la hoja no es XML válido (%1)").arg(xml.errorString()));
    SheetTable t;
    if (!rows.isEmpty())
        t.titles = rows.takeFirst();
    t.rows = rows;
    return t;
}

// --- writing ---------------------------------------------------------------------

QByteArray csvField(const QString& text)
{
    const QByteArray raw = text.toUtf8();
    // Room for the worst case, every byte a quote that is doubled, plus the two enclosing quotes.
    // The text a"b has 3 bytes, reserves 8 and takes 6; the resize cuts the rest.
    QByteArray out(qsizetype(raw.size() * 2 + 2), Qt::Uninitialized);
    out.resize(qsizetype(csv_write(out.data(), size_t(out.size()), raw.constData(), size_t(raw.size()))));
    return out;
}

QString cellText(const QVariant& v)
{
    // Fifteen digits hide the rounding of binary fractions, so 0.1 + 0.2 is written as 0,3. The
    // decimal comma does not clash with the ';' between fields.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    return v.toString();
}

void writeCsv(const QString& file, const QStringList& titles, const QList<QVariantList>& rows)
{
    QByteArray out("\xEF\xBB\xBF");   // the mark that makes a spreadsheet read UTF-8
    const auto line = [&](const QStringList& cells) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out += ';';
            out += csvField(cells[i]);
        }
        out += "\r\n";
    };
    line(titles);
    for (const QVariantList& r : rows) {
        QStringList cells;
        for (const QVariant& v : r)
            cells << cellText(v);
        line(cells);
    }
    // QSaveFile replaces the target only in commit, which is reached only after a complete write;
    // until then the old file is untouched.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw Exception(
            QStringLiteral("No se pudo escribir el archivo %1: %2.").arg(QFileInfo(file).fileName(), f.errorString()));
}

void writeXlsx(const QString& file, const QStringList& titles, const QList<QVariantList>& rows)
{
    // libxlsxwriter writes to a path: a file beside it, moved over the old
    // one once whole, so that a failure leaves the old file as it was.
    const QString temporary = file + QStringLiteral(".part");
    QFile::remove(temporary);
    lxw_workbook* book = workbook_new(QFile::encodeName(temporary).constData());
    if (!book)
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1.").arg(QFileInfo(file).fileName()));
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Rangos");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    // One page wide and, with 0, as many pages tall as needed.
    worksheet_fit_to_pages(sheet, 1, 0);
    worksheet_set_landscape(sheet);
    for (qsizetype c = 0; c < titles.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c].toUtf8().constData(), bold);
        // Two characters wider than the title, but at least 10: a title of 12 gives 14.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::max<double>(10, titles[c].size() + 2), nullptr);
    }
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            if (v.isNull())
                continue;
            // Only these two types become numbers; a value of any other type is stored as text.
            // Rows are shifted by one because row 0 has the titles.
            if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), v.toDouble(), nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), v.toString().toUtf8().constData(),
                                       nullptr);
        }
    // Writes the file and frees the book whatever the result, so book must not be used after it.
    // The old file is removed only once this has succeeded, and before the rename, because
    // QFile::rename does not overwrite.
    const lxw_error e = workbook_close(book);
    if (e != LXW_NO_ERROR || (QFile::exists(file) && !QFile::remove(file)) || !QFile::rename(temporary, file)) {
        QFile::remove(temporary);
        throw Exception(QStringLiteral("No se pudo escribir el archivo %1: %2.")
                            .arg(QFileInfo(file).fileName(), QString::fromUtf8(lxw_strerror(e))));
    }
}

}   // namespace

// C linkage keeps the name unmangled, since the entry is looked up by that name. The table is
// assigned only after a complete read, so an exception leaves the caller's as it was.
extern "C" __attribute__((visibility("default"))) void vemoraReadSheet(const QString& file, SheetTable& table)
{
    table = isXlsx(file) ? readXlsx(file) : readCsv(file);
}

extern "C" __attribute__((visibility("default"))) void vemoraWriteSheet(const QString& file, const QStringList& titles,
                                                                        const QList<QVariantList>& rows)
{
    if (isXlsx(file))
        writeXlsx(file, titles, rows);
    else
        writeCsv(file, titles, rows);
}

// The entries' types and names are what the opener expects.
static_assert(std::is_same_v<decltype(&vemoraReadSheet), ReadSheetEntry>);
static_assert(std::is_same_v<decltype(&vemoraWriteSheet), WriteSheetEntry>);
