/*
 * Copies a painted PDF and adds its author and subject as an incremental update, without parsing
 * the rest. readPaintedEnd walks back from the end of the file: startxref gives the table, the
 * table's length gives the trailer, and the trailer names the information object. If a check on
 * that path fails, appendInformation answers false before it outputs anything. Otherwise the
 * length copied becomes the offset of the new object, so the copy has to come before the update is
 * built.
 */
#include "PdfInfoUpdate.h"
#include "Exceptions.h"
#include <QFile>
#include <QRegularExpression>
#include <optional>

namespace vreport {

namespace {

// What the update needs of the painted document.
struct PaintedEnd
{
    qint64 crossReference = 0;   // where its table starts
    int size = 0;   // objects in all, the free one included
    QByteArray root;   // "n g R"
    int info = 0;   // the information's object (generation 0)
    QByteArray infoBody;   // between its << and >>
};

// Yields an empty array when the seek fails and may return fewer bytes than asked; the callers'
// checks on the content turn both into a refusal.
QByteArray readAt(QFile& file, qint64 at, qint64 length)
{
    if (!file.seek(at))
        return {};
    return file.read(length);
}

// The last "startxref" of the file and the number after it.
std::optional<qint64> lastCrossReference(QFile& file)
{
    const qint64 from = std::max<qint64>(0, file.size() - 1024);
    const QByteArray tail = readAt(file, from, file.size() - from);
    // The last one counts, since an updated PDF holds one per update.
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    // Skips the 9 characters of the keyword and takes the first line after it, so "%%EOF" does not
    // reach the number conversion.
    const qint64 offset = tail.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(offset) : std::nullopt;
}

// Every doubt ends in nullopt, which sends the caller to the full rewrite.
std::optional<PaintedEnd> readPaintedEnd(QFile& file)
{
    PaintedEnd end;
    const std::optional<qint64> xref = lastCrossReference(file);
    if (!xref)
        return std::nullopt;
    end.crossReference = *xref;
    // One table of every object from 0, its entries 20 bytes each, then the
    // trailer: the way Qt's writer ends a file.
    static const QRegularExpression head(QStringLiteral("^xref\\r?\\n0 (\\d+)\\r?\\n"));
    const QString start = QString::fromLatin1(readAt(file, end.crossReference, 64));
    const QRegularExpressionMatch table = head.match(start);
    if (!table.hasMatch())
        return std::nullopt;
    end.size = table.captured(1).toInt();
    const qint64 entries = end.crossReference + table.capturedLength(0);
    // The fixed entry size allows a jump over the table: at 5000 with the header "xref\n0 12\n"
    // (10 bytes), entries start at 5010 and the trailer at 5250.
    const QByteArray trailer = readAt(file, entries + 20 * qint64(end.size), 4096);
    const qsizetype close = trailer.indexOf(">>");
    // "trailer" and a newline take 8 bytes and the opening "<<" two more, so a "<<" found from 10
    // on is a nested dictionary, whose ">>" would have been mistaken for the trailer's end.
    if (!trailer.startsWith("trailer") || close < 0 || trailer.left(close).indexOf("<<", 10) >= 0)
        return std::nullopt;
    const QString dict = QString::fromLatin1(trailer.left(close));
    static const QRegularExpression root(QStringLiteral("/Root\\s+(\\d+ \\d+ R)"));
    static const QRegularExpression info(QStringLiteral("/Info\\s+(\\d+) 0 R"));
    const QRegularExpressionMatch r = root.match(dict);
    const QRegularExpressionMatch i = info.match(dict);
    if (!r.hasMatch() || !i.hasMatch() || dict.contains(QLatin1String("/Prev"))
        || dict.contains(QLatin1String("/Encrypt")))
        return std::nullopt;
    end.root = r.captured(1).toLatin1();
    end.info = i.captured(1).toInt();
    // Object 0 heads the free list, and valid numbers stay below the size.
    if (end.info <= 0 || end.info >= end.size)
        return std::nullopt;

    bool ok = false;
    // An entry begins with the object's byte offset in ten digits.
    const qint64 infoAt = readAt(file, entries + 20 * qint64(end.info), 10).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QByteArray object = readAt(file, infoAt, 8192);
    const QByteArray header = QByteArray::number(end.info) + " 0 obj";
    const qsizetype open = object.indexOf("<<");
    const qsizetype endobj = object.indexOf("endobj");
    // With no "endobj" within the bytes read, -1 fails the test below.
    const qsizetype shut = endobj < 0 ? -1 : object.lastIndexOf(">>", endobj);
    if (!object.startsWith(header) || open < 0 || shut < open)
        return std::nullopt;
    end.infoBody = object.mid(open + 2, shut - open - 2);
    // A dictionary inside, or the entries already there: not Qt's.
    if (end.infoBody.contains("<<") || end.infoBody.contains("/Author") || end.infoBody.contains("/Subject"))
        return std::nullopt;
    return end;
}

// A text string as UTF-16 with its byte order mark, in hexadecimal.
QByteArray textString(const QString& text)
{
    QByteArray hex = "<FEFF";
    // Setting bit 16 keeps the leading zeros: "A" is 0x41, becomes 10041 and, without its first
    // digit, 0041. Surrogate pairs go out as their two units.
    for (QChar c : text)
        hex += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
    return hex + '>';
}

void write(QFileDevice& output, const QByteArray& bytes)
{
    if (output.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("No se pudo escribir el PDF: %1").arg(output.errorString()));
}

// The painted file as it is; returns the offset after it.
qint64 copy(QFile& painted, QFileDevice& output)
{
    if (!painted.seek(0))
        throw Exception(QStringLiteral("No se pudo leer el PDF pintado: %1").arg(painted.errorString()));
    // Starts as a newline so that an empty file gets none added.
    char last = '\n';
    while (!painted.atEnd()) {
        const QByteArray chunk = painted.read(1 << 18);
        if (chunk.isEmpty())
            throw Exception(QStringLiteral("No se pudo leer el PDF pintado: %1").arg(painted.errorString()));
        write(output, chunk);
        last = chunk.back();
    }
    // The new object must start on its own line; the added byte counts in the offset returned.
    if (last != '\n' && last != '\r') {
        write(output, "\n");
        return painted.size() + 1;
    }
    return painted.size();
}

}   // namespace

bool appendInformation(const QString& painted, QFileDevice& output, const QString& author, const QString& subject)
{
    QFile in(painted);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("No se pudo leer el PDF pintado: %1").arg(in.errorString()));
    const std::optional<PaintedEnd> end = readPaintedEnd(in);
    if (!end)
        return false;
    // Offsets count from the start of the file, so the output must be empty on entry.
    const qint64 objectAt = copy(in, output);
    if (author.isEmpty() && subject.isEmpty())
        return true;
    // Reusing the object's number makes the new version replace the painted one; the old entries
    // are carried over because the replacement is total.
    QByteArray update = QByteArray::number(end->info) + " 0 obj\n<<" + end->infoBody;
    if (!author.isEmpty())
        update += "/Author " + textString(author) + '\n';
    if (!subject.isEmpty())
        update += "/Subject " + textString(subject) + '\n';
    update += ">>\nendobj\n";
    const qint64 xrefAt = objectAt + update.size();
    // Ten digits, " 00000 n" and two line-end bytes make the 20 that an entry must have.
    update += "xref\n" + QByteArray::number(end->info) + " 1\n" + QByteArray::number(objectAt).rightJustified(10, '0')
              + " 00000 n\r\n";
    // The size is unchanged as no object number is added; /Prev leads readers to the painted table
    // for all other objects.
    update += "trailer\n<< /Size " + QByteArray::number(end->size) + " /Root " + end->root + " /Info "
              + QByteArray::number(end->info) + " 0 R /Prev " + QByteArray::number(end->crossReference)
              + " >>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    write(output, update);
    return true;
}

}   // namespace vreport
