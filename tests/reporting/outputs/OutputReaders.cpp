/*
 * Turns exported files back into plain structures that tests can compare, and builds small texts
 * and pictures to export. Zip contents come from the external unzip program, which has to be
 * installed. The worksheet reader loads the shared strings first and then resolves the cells
 * against them in one pass. The RTF reader also makes a single pass, with a stack that holds one
 * state per open group.
 */
#include "OutputReaders.h"
#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

QByteArray unzipEntry(const QString& zipFile, const QString& entry)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zipFile, entry});
    p.waitForFinished(20000);
    // A nonzero exit code, as unzip gives for an entry that is not there, becomes an empty array,
    // so a caller can't tell it from an empty entry.
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

QStringList zipEntries(const QString& zipFile)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zipFile});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString XlsxSheet::find(const QString& text) const
{
    QString found;
    // The map sorts its keys as text, so "A10" comes before "A2" and the row numbers have to be
    // compared. The strict comparison below keeps the first key in map order when two cells share
    // a row.
    int bestRow = INT_MAX;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        if (it->text != text)
            continue;
        // The row starts at the first digit: for "AB12" that is index 2, which gives 12.
        const int row = it.key().mid(it.key().indexOf(QRegularExpression("\\d"))).toInt();
        if (row < bestRow) {
            bestRow = row;
            found = it.key();
        }
    }
    return found;
}

namespace {

// Cells refer to shared strings by position, so each si element must give exactly one entry, even
// an empty one. A string split into several t runs is joined in current before it is added.
QStringList sharedStrings(const QString& file)
{
    QStringList out;
    QXmlStreamReader xml(unzipEntry(file, QStringLiteral("xl/sharedStrings.xml")));
    QString current;
    bool inSi = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
            inSi = true;
            current.clear();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && inSi) {
            current += xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("si")) {
            out << current;
            inSi = false;
        }
    }
    return out;
}

}   // namespace

XlsxSheet readXlsxSheet(const QString& file, int sheet)
{
    XlsxSheet s;
    const QStringList strings = sharedStrings(file);
    const QByteArray bytes = unzipEntry(file, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet));
    s.xml = QString::fromUtf8(bytes);
    QXmlStreamReader xml(bytes);
    QString ref;
    QString type;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("row")) {
            if (a.hasAttribute(QLatin1String("ht")))
                s.rowHeights[a.value(QLatin1String("r")).toInt()] = a.value(QLatin1String("ht")).toDouble();
        } else if (xml.name() == QLatin1String("c")) {
            ref = a.value(QLatin1String("r")).toString();
            type = a.value(QLatin1String("t")).toString();
            // The cell is stored before its value is seen, so a cell without a v element still
            // appears, with empty text.
            s.cells[ref] = {type, QString()};
        } else if (xml.name() == QLatin1String("v")) {
            const QString v = xml.readElementText();
            // The v element comes inside its c element, so ref and type still describe the right
            // cell. For type "s" the number is an index into the shared strings, and an index out
            // of range gives an empty text.
            s.cells[ref].text = type == QLatin1String("s") ? strings.value(v.toInt()) : v;
        } else if (xml.name() == QLatin1String("brk")) {
            s.breaks << a.value(QLatin1String("id")).toInt();
        } else if (xml.name() == QLatin1String("mergeCell")) {
            s.merges << a.value(QLatin1String("ref")).toString();
        }
    }
    return s;
}

// Opening a brace copies the current state and closing it restores the outer one, so a destination
// or a skip reaches nested groups and ends with its own group.
RtfTexts readRtf(const QByteArray& rtf)
{
    struct State
    {
        QString destination;
        bool skip = false;
    };
    static const QStringList skipped = {"fonttbl", "colortbl", "info", "pict", "stylesheet"};
    RtfTexts out;
    QList<State> stack{State{}};
    bool groupStart = false;
    int pendingSkip = 0;   // fallback characters after \uN
    // Adds text to the current destination. The pending fallback is counted off before the skip
    // test, so it is used up in skipped groups too.
    const auto put = [&](const QString& s) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!stack.back().skip)
            out.byDestination[stack.back().destination] += s;
    };
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{') {
            stack.push_back(stack.back());
            // Stays true until a control word or text appears: words such as header name a
            // destination only at the head of their group.
            groupStart = true;
            pendingSkip = 0;
        } else if (c == '}') {
            // The bottom state stands for the level outside all braces and is never popped. A
            // closing brace that finds only that one has no partner, so reading stops with the
            // text so far.
            if (stack.size() <= 1) {
                out.balanced = false;
                return out;
            }
            stack.pop_back();
            pendingSkip = 0;
        } else if (c == '\\') {
            ++i;
            const char n = i < rtf.size() ? rtf[i] : 0;
            if (std::isalpha(uchar(n))) {
                QByteArray word;
                while (i < rtf.size() && std::isalpha(uchar(rtf[i])))
                    word += rtf[i++];
                QByteArray param;
                if (i < rtf.size() && (rtf[i] == '-' || std::isdigit(uchar(rtf[i])))) {
                    param += rtf[i++];
                    while (i < rtf.size() && std::isdigit(uchar(rtf[i])))
                        param += rtf[i++];
                }
                // Here i is already past the word and its number. A space is part of the control
                // word and is swallowed; for anything else i steps back so that the loop's
                // increment lands on it.
                if (!(i < rtf.size() && rtf[i] == ' '))
                    --i;   // the delimiter belongs to the text
                const QString w = QString::fromLatin1(word);
                if (groupStart && skipped.contains(w))
                    stack.back().skip = true;
                if (groupStart && (w == QLatin1String("header") || w == QLatin1String("footer")))
                    stack.back().destination = w;
                groupStart = false;
                if (w == QLatin1String("par") || w == QLatin1String("line")) {
                    put(QStringLiteral("\n"));
                } else if (w == QLatin1String("tab")) {
                    put(QStringLiteral("\t"));
                } else if (w == QLatin1String("u")) {
                    int code = param.toInt();
                    if (code < 0)
                        code += 65536;
                    put(QString(QChar(char16_t(code))));
                    // Set after put, which would otherwise drop the character itself instead of
                    // its fallback.
                    pendingSkip = 1;
                }
            } else if (n == '\'') {
                // The two hex digits are used directly as a code point, as in Latin-1: f1 gives ñ.
                const int code = rtf.mid(i + 1, 2).toInt(nullptr, 16);
                i += 2;
                put(QString(QChar(char16_t(code))));
            } else if (n == '*') {
                stack.back().skip = true;
            } else {
                groupStart = false;
                put(QString(QLatin1Char(n)));
            }
        } else if (c == '\n' || c == '\r') {
            // Raw line breaks only lay out the RTF source; line ends in the text come from \par
            // and \line.
            continue;
        } else {
            groupStart = false;
            put(QString(QLatin1Char(c)));
        }
    }
    out.balanced = stack.size() == 1;
    return out;
}

// The font family is left at the TextRun default; the size is 9 points, which the expected outputs
// rely on.
vreport::TextRun textRun(const QString& text, const QRectF& rect, bool bold)
{
    vreport::TextRun t;
    t.text = text;
    t.rect = rect;
    t.font.pointSize = 9;
    t.font.bold = bold;
    return t;
}

QByteArray pngBytes(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before it is encoded.
    image.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}
