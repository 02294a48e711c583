/*
 * Writes a prepared report as an RTF document in which each page is a section of its own and the
 * items sit at fixed places on the page. Texts and pictures become positioned frames, lines and
 * shapes become drawing objects. RtfWriter collects the fonts and colours while it writes the
 * pages, so rtfDocument must build the body first and only then ask for the tables that stand
 * before it in the file. The margins must also be set before the first page, because every section
 * repeats them.
 */
#include "RtfExport.h"
#include "OutputFile.h"
#include "Pictures.h"
#include "PreparedReport.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace vreport {

namespace {

constexpr double kTwipsPerPoint = 20;
constexpr double kLineSpacing = 1.15;   // a text line's height for its point size

// RTF measures in twentieths of a point, in whole numbers: 12.5 points become 250.
int twips(double points) { return int(std::lround(points * kTwipsPerPoint)); }

// RTF is 7-bit: the control characters and every character beyond ASCII are
// escaped, those of Latin-1 with their code-page byte as the fallback of
// readers without Unicode.
QString rtfText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u == '\r') {
            // A CR before an LF is dropped and the LF writes the break, so a CRLF pair gives one
            // line and not two.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                continue;
            out += QLatin1String("\\line ");
        } else if (u == '\n') {
            out += QLatin1String("\\line ");
        } else if (u == '\t') {
            out += QLatin1String("\\tab ");
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1").arg(int(int16_t(u)));
            if (u < 0x100)
                out += QStringLiteral("\\'%1").arg(int(u), 2, 16, QLatin1Char('0'));
            else
                out += QLatin1Char('?');
        }
    }
    return out;
}

QString framePlace(const QRectF& r)
{
    // The place is measured from the page's edges, not the margins. The minus sign of \absh asks
    // for an exact height, and the minimum of 1 keeps a flat rectangle from becoming 0, which
    // would mean an automatic height.
    return QStringLiteral("\\pard\\plain\\pvpg\\phpg\\posx%1\\posy%2\\absw%3\\absh-%4\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0")
        .arg(twips(r.left()))
        .arg(twips(r.top()))
        .arg(std::max(1, twips(r.width())))
        .arg(std::max(1, twips(r.height())));
}

// Turns pages into sections and remembers the fonts and colours they use. The indexes written in
// the text are positions in these lists, so entries are only ever appended.
class RtfWriter
{
public:
    // Black is registered first and so has index 1 in every document. The settings are kept by
    // reference and must outlive the writer.
    explicit RtfWriter(const RtfSettings& settings) : settings_(settings) { colourIndex(Qt::black); }

    // Gives one page as a section. Bands of the page header and footer kinds go to RTF's own
    // header and footer groups when the settings ask for it; otherwise everything goes to the body
    // in band order. As each page is a section, each can carry a header with its own texts.
    QString page(const PreparedPage& page, bool last)
    {
        // Frames are whole paragraphs, while drawings must sit inside one, so they are gathered
        // apart and the drawings are put into the closing paragraph of their group.
        QString header;
        QString footer;
        QString body;
        QString headerDrawings;
        QString footerDrawings;
        QString bodyDrawings;
        for (const PreparedBand& band : page.bands) {
            QString* frames = &body;
            QString* drawings = &bodyDrawings;
            if (settings_.headersFooters && band.kind == BandKind::PageHeader) {
                frames = &header;
                drawings = &headerDrawings;
            } else if (settings_.headersFooters && band.kind == BandKind::PageFooter) {
                frames = &footer;
                drawings = &footerDrawings;
            }
            for (const Primitive& p : band.items) {
                if (const auto* t = std::get_if<TextRun>(&p))
                    *frames += textFrame(*t);
                else if (const auto* i = std::get_if<ImageRun>(&p))
                    *frames += pictureFrame(*i);
                else if (const auto* l = std::get_if<LineRun>(&p))
                    *drawings += line(l->from, l->to, l->width, l->color);
                else if (const auto* s = std::get_if<ShapeRun>(&p))
                    *drawings += shape(*s);
            }
        }
        QString out = section(page.size);
        if (!header.isEmpty() || !headerDrawings.isEmpty())
            out += QStringLiteral("{\\header\n%1\\pard\\plain %2\\par}\n").arg(header, headerDrawings);
        if (!footer.isEmpty() || !footerDrawings.isEmpty())
            out += QStringLiteral("{\\footer\n%1\\pard\\plain %2\\par}\n").arg(footer, footerDrawings);
        out += body;
        // A plain paragraph ends every section: it anchors the drawings, and a
        // section of frames alone is no page to some readers.
        out += QStringLiteral("\\pard\\plain %1\\par\n").arg(bodyDrawings);
        // A break after the last page would open one more section.
        if (!last)
            out += QLatin1String("\\sect\n");
        return out;
    }

    void setMargins(double left, double top)
    {
        marginLeft_ = left;
        marginTop_ = top;
    }

    // Lists the fonts met so far, so it is complete only after the last page is written.
    QString fontTable() const
    {
        QString out = QStringLiteral("{\\fonttbl");
        for (qsizetype i = 0; i < fonts_.size(); ++i)
            out += QStringLiteral("{\\f%1\\fnil\\fcharset0 %2;}").arg(i).arg(rtfText(fonts_[i]));
        // A report without texts registers no font, but \deff0 in the document head still needs an
        // entry 0.
        if (fonts_.isEmpty())
            out += QStringLiteral("{\\f0\\fnil\\fcharset0 Arial;}");
        return out + QLatin1String("}\n");
    }

    QString colourTable() const
    {
        // The lone semicolon is the empty entry 0; black follows as entry 1.
        QString out = QStringLiteral("{\\colortbl;");
        for (QRgb c : colours_)
            out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
        return out + QLatin1String("}\n");
    }

private:
    int fontIndex(const QString& family)
    {
        qsizetype i = fonts_.indexOf(family);
        if (i < 0) {
            fonts_ << family;
            i = fonts_.size() - 1;
        }
        return int(i);
    }

    // 1-based: entry 0 of the table is the reader's automatic colour.
    int colourIndex(const QColor& c)
    {
        // The alpha is masked off, so colours that differ only in transparency share an entry.
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        qsizetype i = colours_.indexOf(rgb);
        if (i < 0) {
            colours_ << rgb;
            i = colours_.size() - 1;
        }
        return int(i) + 1;
    }

    // The paper size is given for each section, so pages of different sizes can be mixed. Margins
    // are the same on opposite sides, and a page wider than tall is marked as landscape.
    QString section(const QSizeF& size) const
    {
        QString s =
            QStringLiteral("\\sectd\\sbkpage\\pgwsxn%1\\pghsxn%2").arg(twips(size.width())).arg(twips(size.height()));
        if (size.width() > size.height())
            s += QLatin1String("\\lndscpsxn");
        const int left = twips(marginLeft_);
        const int top = twips(marginTop_);
        s +=
            QStringLiteral("\\marglsxn%1\\margrsxn%1\\margtsxn%2\\margbsxn%2\\headery0\\footery0\n").arg(left).arg(top);
        return s;
    }

    QString textFrame(const TextRun& t)
    {
        QString s = QLatin1Char('{') + framePlace(t.rect);
        if (t.alignment & Qt::AlignHCenter)
            s += QLatin1String("\\qc");
        else if (t.alignment & Qt::AlignRight)
            s += QLatin1String("\\qr");
        else
            s += QLatin1String("\\ql");
        // Frames have no vertical alignment: the space before the first line
        // puts a one-line text where the page has it.
        const double lineHeight = t.font.pointSize * kLineSpacing;
        // With a 10-point font in a frame 20 points high, a line takes 11.5 and 8.5 are left:
        // centred text starts 85 twips down, bottom text 170. A frame lower than its line gets no
        // space.
        const double room = std::max(0.0, t.rect.height() - lineHeight);
        if (t.alignment & Qt::AlignVCenter)
            s += QStringLiteral("\\sb%1").arg(twips(room / 2));
        else if (t.alignment & Qt::AlignBottom)
            s += QStringLiteral("\\sb%1").arg(twips(room));
        if (t.background.alpha() > 0)
            s += QStringLiteral("\\cbpat%1").arg(colourIndex(t.background));
        // \fs counts half points, so 10.5 points are written as 21.
        s += QStringLiteral("\\f%1\\fs%2").arg(fontIndex(t.font.family)).arg(std::lround(t.font.pointSize * 2));
        if (t.font.bold)
            s += QLatin1String("\\b");
        if (t.font.italic)
            s += QLatin1String("\\i");
        if (t.font.underline)
            s += QLatin1String("\\ul");
        // The space ends the control word and is not shown; without it a text beginning with a
        // digit would change the colour number.
        s += QStringLiteral("\\cf%1 ").arg(colourIndex(t.color));
        s += rtfText(t.text) + QLatin1String("\\par}\n");
        return s;
    }

    QString pictureFrame(const ImageRun& image)
    {
        // Decoded even when the stored bytes are used, since \picw and \pich need the size in
        // pixels.
        const QImage img = decodedPicture(image);
        if (img.isNull())
            return {};   // an unreadable picture draws nothing on the page either
        // JPEG bytes go in unchanged unless the settings want PNG, and bytes stated as PNG always
        // do. All else, including a picture with no stated format, is encoded again as PNG.
        QByteArray bytes = image.data;
        QByteArray blip = "\\pngblip";
        if (isJpeg(image) && !settings_.picturesAsPng)
            blip = "\\jpegblip";
        else if (image.format.compare("PNG", Qt::CaseInsensitive) != 0)
            bytes = pngOf(img);
        if (bytes.isEmpty())
            return {};
        QString s = QLatin1Char('{') + framePlace(image.rect);
        // The goal size in twips stretches the picture to its rectangle, whatever its size in
        // pixels.
        s += QStringLiteral(" {\\pict%1\\picw%2\\pich%3\\picwgoal%4\\pichgoal%5\n")
                 .arg(QString::fromLatin1(blip))
                 .arg(img.width())
                 .arg(img.height())
                 .arg(twips(image.rect.width()))
                 .arg(twips(image.rect.height()));
        const QByteArray hex = bytes.toHex();
        // 128 hex digits are 64 bytes of picture to a line; readers skip the line breaks.
        for (qsizetype i = 0; i < hex.size(); i += 128)
            s += QString::fromLatin1(hex.mid(i, 128)) + QLatin1Char('\n');
        s += QLatin1String("}\\par}\n");
        return s;
    }

    // Position, size and pen, the part shared by lines and closed shapes. The box must be
    // normalized, or its size would be written negative.
    QString drawingHead(const QRectF& box, const QColor& pen, double penWidth) const
    {
        const QColor c = pen;
        return QStringLiteral(
                   "\\dpx%1\\dpy%2\\dpxsize%3\\dpysize%4\\dplinew%5\\dplinecor%6\\dplinecog%7\\dplinecob%8\\dplinesolid")
            .arg(twips(box.left()))
            .arg(twips(box.top()))
            .arg(twips(box.width()))
            .arg(twips(box.height()))
            .arg(twips(penWidth))
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue());
    }

    QString line(const QPointF& from, const QPointF& to, double width, const QColor& colour) const
    {
        // The end points are relative to the box's top-left corner, which keeps the direction of a
        // slanted line: from 100,50 to 40,80 the box starts at 40,50 and the points are 1200,0 and
        // 0,600 twips.
        const QRectF box = QRectF(from, to).normalized();
        return QStringLiteral("{\\*\\do\\dobxpage\\dobypage\\dodhgt0\\dpline\\dpptx%1\\dppty%2\\dpptx%3\\dppty%4%5}")
            .arg(twips(from.x() - box.left()))
            .arg(twips(from.y() - box.top()))
            .arg(twips(to.x() - box.left()))
            .arg(twips(to.y() - box.top()))
            .arg(drawingHead(box, colour, width));
    }

    QString shape(const ShapeRun& s) const
    {
        const QRectF& r = s.rect;
        switch (s.shape) {
        case ShapeKind::HorizontalLine:
            return line({r.left(), r.center().y()}, {r.right(), r.center().y()}, s.penWidth, s.penColor);
        case ShapeKind::VerticalLine:
            return line({r.center().x(), r.top()}, {r.center().x(), r.bottom()}, s.penWidth, s.penColor);
        case ShapeKind::Rectangle:
        case ShapeKind::RoundedRectangle:
        case ShapeKind::Ellipse: break;
        }
        const char* kind = s.shape == ShapeKind::Ellipse            ? "\\dpellipse"
                           : s.shape == ShapeKind::RoundedRectangle ? "\\dprect\\dproundr"
                                                                    : "\\dprect";
        // Pattern 0 leaves the shape open; pattern 1 is solid, with the brush as both foreground
        // and background colour.
        QString fill = QStringLiteral("\\dpfillpat0");
        if (s.brush.alpha() > 0)
            fill =
                QStringLiteral(
                    "\\dpfillfgcr%1\\dpfillfgcg%2\\dpfillfgcb%3\\dpfillbgcr%1\\dpfillbgcg%2\\dpfillbgcb%3\\dpfillpat1")
                    .arg(s.brush.red())
                    .arg(s.brush.green())
                    .arg(s.brush.blue());
        return QStringLiteral("{\\*\\do\\dobxpage\\dobypage\\dodhgt0%1%2%3}")
            .arg(QLatin1String(kind), drawingHead(r, s.penColor, s.penWidth), fill);
    }

    const RtfSettings& settings_;
    QStringList fonts_;
    QList<QRgb> colours_;
    double marginLeft_ = 0;
    double marginTop_ = 0;
};

// The top-left corner of everything on the pages: the body margins.
QPointF contentOrigin(const PreparedReport& report)
{
    // The largest double stands for "no band seen". Both values are set together, so testing one
    // of them is enough.
    double left = std::numeric_limits<double>::max();
    double top = std::numeric_limits<double>::max();
    for (const PreparedPage& page : report.pages)
        for (const PreparedBand& band : page.bands) {
            left = std::min(left, band.rect.left());
            top = std::min(top, band.rect.top());
        }
    if (left == std::numeric_limits<double>::max())
        return {};
    // Bands that begin beyond the page's edge would give a negative margin, so 0 is the least.
    return {std::max(0.0, left), std::max(0.0, top)};
}

QString infoGroup(const PreparedReport& report, const RtfSettings& settings)
{
    QString info = QStringLiteral("{\\info");
    const QString title = report.title.isEmpty() ? report.name : report.title;
    if (!title.isEmpty())
        info += QStringLiteral("{\\title %1}").arg(rtfText(title));
    if (!settings.creator.isEmpty())
        info += QStringLiteral("{\\author %1}{\\doccomm %1}").arg(rtfText(settings.creator));
    // Without a valid preparation time the current time is used, and two exports of the same
    // report can then differ.
    const QDateTime at = report.preparedAt.isValid() ? report.preparedAt : QDateTime::currentDateTime();
    info += QStringLiteral("{\\creatim\\yr%1\\mo%2\\dy%3\\hr%4\\min%5}")
                .arg(at.date().year())
                .arg(at.date().month())
                .arg(at.date().day())
                .arg(at.time().hour())
                .arg(at.time().minute());
    return info + QLatin1String("}\n");
}

}   // namespace

QByteArray rtfDocument(const PreparedReport& report, const RtfSettings& settings, const ProgressFn& progress)
{
    RtfWriter writer(settings);
    const QPointF origin = contentOrigin(report);
    writer.setMargins(origin.x(), origin.y());
    QString body;
    const int total = report.pageCount();
    for (int i = 0; i < total; ++i) {
        // Must run before the tables are asked for below: it is what fills them.
        body += writer.page(report.pages[size_t(i)], i + 1 == total);
        if (progress)
            progress(i + 1, total);
    }
    // An empty report still gets one section with an empty paragraph.
    if (total == 0)
        body = QStringLiteral("\\sectd\\pard\\plain\\par\n");

    const QSizeF paper = total > 0 ? report.pages.front().size : QSizeF(612, 792);
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang3082\\uc1\n");
    // The tables come before the text that refers to them, as RTF requires.
    out += writer.fontTable() + writer.colourTable() + infoGroup(report, settings);
    // The document-wide paper is that of the first page, or the default above; each section then
    // states its own size.
    out += QStringLiteral("\\paperw%1\\paperh%2\\margl%3\\margr%3\\margt%4\\margb%4\\viewkind1\n")
               .arg(twips(paper.width()))
               .arg(twips(paper.height()))
               .arg(twips(origin.x()))
               .arg(twips(origin.y()));
    out += body + QLatin1String("}\n");
    return out.toLatin1();   // ASCII: everything else is escaped
}

void writeRtf(const PreparedReport& report, const QString& file, const RtfSettings& settings,
              const ProgressFn& progress)
{
    writeOutputFile(file, rtfDocument(report, settings, progress));
}

RtfExportFilter::RtfExportFilter(RtfSettings settings) : settings_(std::move(settings)) {}
QString RtfExportFilter::name() const { return QStringLiteral("RTF"); }
QString RtfExportFilter::fileFilter() const { return QStringLiteral("Documentos RTF (*.rtf)"); }
QString RtfExportFilter::suffix() const { return QStringLiteral("rtf"); }

void RtfExportFilter::write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const
{
    writeRtf(report, file, settings_, progress);
}

}   // namespace vreport
