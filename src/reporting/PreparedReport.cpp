/*
 * Extracts the text of prepared pages and stores whole reports in a versioned binary stream.
 * Saving writes a header and then nests pages, bands and items, with a count ahead of each list;
 * loading follows the same order and rebuilds the report from it. The stream carries no field
 * names, so a change to what is written needs the same change in reading and, for older files, a
 * version test. The overloads that take a file name open the file and leave the format to those
 * that take a device.
 */
#include "PreparedReport.h"
#include "PageSink.h"
#include "Exceptions.h"
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace vreport {

PageSink::~PageSink() = default;
// Ignores the report by default; PdfPageWriter overrides this to take the title.
void PageSink::begin(const PreparedReport&) {}

QString PreparedReport::pageText(int page) const
{
    QStringList lines;
    // Checked before the cast below, where -1 would turn into a huge index.
    if (page < 0 || page >= pageCount())
        return {};
    for (const PreparedBand& band : pages[size_t(page)].bands)
        for (const Primitive& item : band.items)
            if (const auto* text = std::get_if<TextRun>(&item))
                lines << text->text;
    return lines.join(QLatin1Char('\n'));
}

namespace {

// "VRPT", then the format's version: a newer program may add fields, an
// older one refuses what it cannot read instead of misreading it.
constexpr quint32 kMagic = 0x56525054;
constexpr quint16 kVersion = 2;   // 2: the company
// Fixed so that the encoding of Qt's own types, such as QColor and QVariant, does not change with
// the Qt version the program is built with.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

// These numbers are stored in files: give a new kind a new number and never renumber the old ones.
enum class Tag : quint8 { Text = 1, Line = 2, Shape = 3, Image = 4 };

// Found by the stream expressions for TextRun; both operators must list the fields in the same
// order.
QDataStream& operator<<(QDataStream& s, const TextFont& f)
{
    return s << f.family << f.pointSize << f.bold << f.italic << f.underline;
}

QDataStream& operator>>(QDataStream& s, TextFont& f)
{
    return s >> f.family >> f.pointSize >> f.bold >> f.italic >> f.underline;
}

// The tag goes first, as read() needs it to choose the type. Enumerations and flags are widened to
// qint32 to give them a fixed size in the file.
void write(QDataStream& s, const Primitive& item)
{
    if (const auto* t = std::get_if<TextRun>(&item))
        s << quint8(Tag::Text) << t->rect << t->text << t->font << t->color << t->background << qint32(t->alignment)
          << t->wordWrap << t->value;
    else if (const auto* l = std::get_if<LineRun>(&item))
        s << quint8(Tag::Line) << l->from << l->to << l->width << l->color;
    else if (const auto* sh = std::get_if<ShapeRun>(&item))
        s << quint8(Tag::Shape) << sh->rect << qint32(sh->shape) << sh->penWidth << sh->penColor << sh->brush;
    else if (const auto* im = std::get_if<ImageRun>(&item))
        s << quint8(Tag::Image) << im->rect << im->data << im->format;
}

// False means an unknown tag or shape. Data that ends early inside an item can still give true, so
// the caller must check the stream's status as well.
bool read(QDataStream& s, Primitive& item)
{
    quint8 tag = 0;
    s >> tag;
    // Takes the alignment of a text or the kind of a shape before conversion.
    qint32 n = 0;
    switch (Tag(tag)) {
    case Tag::Text: {
        TextRun t;
        s >> t.rect >> t.text >> t.font >> t.color >> t.background >> n >> t.wordWrap >> t.value;
        t.alignment = Qt::Alignment(n);
        item = std::move(t);
        return true;
    }
    case Tag::Line: {
        LineRun l;
        s >> l.from >> l.to >> l.width >> l.color;
        item = l;
        return true;
    }
    case Tag::Shape: {
        ShapeRun sh;
        s >> sh.rect >> n >> sh.penWidth >> sh.penColor >> sh.brush;
        // Checked while still a number, so that a damaged file cannot yield a ShapeKind outside
        // the enumeration. The test relies on Rectangle and VerticalLine being its first and last
        // values.
        if (n < int(ShapeKind::Rectangle) || n > int(ShapeKind::VerticalLine))
            return false;
        sh.shape = ShapeKind(n);
        item = sh;
        return true;
    }
    case Tag::Image: {
        ImageRun im;
        s >> im.rect >> im.data >> im.format;
        item = std::move(im);
        return true;
    }
    }
    return false;
}

Exception notAPreparedReport(const QString& what)
{
    return Exception(QStringLiteral("\"%1\" no es un informe preparado o está dañado.").arg(what));
}

}   // namespace

void savePreparedReport(const PreparedReport& report, QIODevice& device)
{
    QDataStream s(&device);
    s.setVersion(kStreamVersion);
    s << kMagic << kVersion << report.name << report.title << report.preparedAt << report.company
      << quint32(report.pages.size());
    for (const PreparedPage& page : report.pages) {
        s << page.size << quint32(page.bands.size());
        for (const PreparedBand& band : page.bands) {
            s << band.name << qint32(band.kind) << band.rect << quint32(band.items.size());
            for (const Primitive& item : band.items)
                write(s, item);
        }
    }
    // One check at the end is enough, because QDataStream keeps its first error.
    if (s.status() != QDataStream::Ok)
        throw Exception(QStringLiteral("No se pudo escribir el informe preparado."));
}

void savePreparedReport(const PreparedReport& report, const QString& file)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("No se pudo crear el archivo \"%1\": %2").arg(file, out.errorString()));
    // If this throws, the uncommitted QSaveFile discards its temporary file and an existing report
    // stays as it was.
    savePreparedReport(report, out);
    if (!out.commit())
        throw Exception(QStringLiteral("No se pudo escribir el archivo \"%1\": %2").arg(file, out.errorString()));
}

PreparedReport loadPreparedReport(QIODevice& device)
{
    // Set by the overload that takes a file name, only to name the file in error messages.
    const QString what = device.property("vreportFile").toString();
    QDataStream s(&device);
    s.setVersion(kStreamVersion);
    quint32 magic = 0;
    quint16 version = 0;
    s >> magic >> version;
    if (s.status() != QDataStream::Ok || magic != kMagic)
        throw notAPreparedReport(what);
    // Only newer versions are refused; older ones are read with their missing fields left at the
    // defaults.
    if (version > kVersion)
        throw Exception(QStringLiteral("El informe preparado \"%1\" es de una versión más "
                                       "reciente del programa (%2).")
                            .arg(what)
                            .arg(version));
    PreparedReport report;
    quint32 pages = 0;
    s >> report.name >> report.title >> report.preparedAt;
    // A version 1 file has the page count here; reading a company from it would shift everything
    // that follows.
    if (version >= 2)
        s >> report.company;
    s >> pages;
    // Counts come from the file: grow as items are read, never reserve on them.
    for (quint32 p = 0; p < pages && s.status() == QDataStream::Ok; ++p) {
        PreparedPage page;
        quint32 bands = 0;
        s >> page.size >> bands;
        for (quint32 b = 0; b < bands && s.status() == QDataStream::Ok; ++b) {
            PreparedBand band;
            qint32 kind = 0;
            quint32 items = 0;
            s >> band.name >> kind >> band.rect >> items;
            // Same range test as for shapes: a kind added before PageHeader or after PageFooter
            // would be refused here.
            if (kind < int(BandKind::PageHeader) || kind > int(BandKind::PageFooter))
                throw notAPreparedReport(what);
            band.kind = BandKind(kind);
            for (quint32 i = 0; i < items && s.status() == QDataStream::Ok; ++i) {
                Primitive item;
                if (!read(s, item))
                    throw notAPreparedReport(what);
                band.items.push_back(std::move(item));
            }
            page.bands.push_back(std::move(band));
        }
        report.pages.push_back(std::move(page));
    }
    // The loops stop quietly when the stream fails, so this is what keeps a truncated file from
    // passing as a shorter report.
    if (s.status() != QDataStream::Ok)
        throw notAPreparedReport(what);
    return report;
}

PreparedReport loadPreparedReport(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("No se pudo abrir el archivo \"%1\": %2").arg(file, in.errorString()));
    // Must precede the call, which reads the property first.
    in.setProperty("vreportFile", file);
    return loadPreparedReport(in);
}

}   // namespace vreport
