/*
 * Turns a definition and its data links into pages of positioned primitives, in points. run()
 * checks the definition, opens the links, walks the master bands row by row with their details
 * inside, and ends with the summaries. Each band goes through printBand(), which lets beforePrint
 * alter a copy, has build() lay it out and breaks the page when it does not fit. The vertical
 * position, the page number, the row counts and the set of blanked links are shared by these
 * steps, so their order matters. Pages are returned together or handed to a sink as they finish.
 */
#include "ReportPreparer_p.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "TextFonts.h"
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>

namespace vreport {

namespace {

bool isDataBand(BandKind kind)
{
    return kind == BandKind::MasterData || kind == BandKind::DetailData || kind == BandKind::SubDetail;
}

}   // namespace

// k_ takes the definition's own unit to points, for bands and elements. The page size and margins
// are always in millimetres and so use kPointsPerMm alone.
ReportRun::ReportRun(const ReportDefinition& definition, const DataLinks& links, const QDateTime& at, PageSink* sink)
    : def_(definition), links_(links), k_(definition.mmPerUnit() * kPointsPerMm), sink_(sink)
{
    const QSizeF mm = def_.page.sizeMm();
    pageSize_ = mm * kPointsPerMm;
    const QMarginsF& m = def_.page.marginsMm;
    margins_ = QMarginsF(m.left(), m.top(), m.right(), m.bottom()) * kPointsPerMm;
    out_.name = def_.name;
    out_.title = def_.title;
    out_.preparedAt = at;
    const TDateTime when = toTDateTime(at);
    // Date and time are formatted once, so every page shows the same moment even when the
    // preparation is slow.
    dateText_ = FormatDateTime(formatSettings().shortDateFormat, when);
    timeText_ = FormatDateTime(formatSettings().longTimeFormat, when);
    // A variable without a valid value is left out, which lets resolve() go on to getValue for it.
    for (const ReportVariable& v : def_.variables)
        if (v.value.isValid())
            vars_.insert(v.name, v.value);
    // The space is taken from the declared heights, because rows must stop above the footers
    // before those are built. A footer that beforePrint hides still keeps its space.
    for (const Band& b : def_.bands)
        if (b.kind == BandKind::PageFooter && b.enabled && b.visible)
            footerReserve_ += b.height * k_;
}

// Runs before any link is opened, so a wrong name stops the report before data is read. Disabled
// bands are checked too.
void ReportRun::checkDefinition() const
{
    for (const Band& b : def_.bands) {
        if (isDataBand(b.kind) && !b.link.isEmpty())
            linkNamed(b.link);
        if (b.kind == BandKind::DetailData || b.kind == BandKind::SubDetail) {
            const Band* master = def_.band(b.master);
            if (!master || !isDataBand(master->kind))
                throw Exception(QStringLiteral("La banda de detalle \"%1\" no nombra una banda "
                                               "de datos maestra existente.")
                                    .arg(b.name));
        }
        if (b.kind == BandKind::Header || b.kind == BandKind::Footer) {
            const Band* data = def_.band(b.dataBand);
            if (!data || !isDataBand(data->kind))
                throw Exception(QStringLiteral("La banda \"%1\" no nombra una banda de datos "
                                               "existente.")
                                    .arg(b.name));
        }
    }
}

// A name stored with a null link counts as missing, so callers always get a usable pointer or an
// exception.
DataLink* ReportRun::linkNamed(const QString& name) const
{
    DataLink* link = links_.value(name);
    if (!link)
        throw Exception(QStringLiteral("El informe \"%1\" usa el enlace de datos \"%2\", que no "
                                       "se le ha dado.")
                            .arg(def_.name, name));
    return link;
}

DataLink* ReportRun::bandLink(const Band& band) const { return band.link.isEmpty() ? nullptr : linkNamed(band.link); }

// The field is checked before callers look at blank_, so a misspelt field raises an error even
// where an empty row is being printed.
const DataLink* ReportRun::fieldLink(const QString& link, const QString& field) const
{
    const DataLink* l = linkNamed(link);
    if (!l->hasField(field))
        throw Exception(QStringLiteral("El campo \"%1\" no existe en el enlace de datos \"%2\".").arg(field, link));
    return l;
}

QString ReportRun::fieldText(const QString& link, const QString& field) const
{
    const DataLink* l = fieldLink(link, field);
    return blank_.contains(link) ? QString() : l->fieldText(field);
}

QVariant ReportRun::fieldValue(const QString& link, const QString& field) const
{
    const DataLink* l = fieldLink(link, field);
    return blank_.contains(link) ? QVariant() : l->fieldValue(field);
}

// Good for one call per object: the result is moved out, and the page and row counters are not
// reset.
PreparedReport ReportRun::run()
{
    checkDefinition();
    for (DataLink* link : links_)
        if (link)
            link->open();
    // Must come after the links are opened, since it reads them, and before startPage(), which
    // would already create a page.
    if (!def_.printIfEmpty && mastersEmpty())
        return std::move(out_);
    // printBand() adds to the last page in out_, so a page must be open before any band is
    // printed.
    startPage();
    for (const Band& b : def_.bands)
        if (b.kind == BandKind::MasterData)
            walk(b);
    for (const Band& b : def_.bands)
        if (b.kind == BandKind::Summary)
            printBand(b);
    finishPage();
    if (usesTotalPages_) {
        // Only the pages from the first that printed the total on are still
        // here; those before it hold no total to fill.
        const QString total = QString::number(page_);
        for (PreparedPage& page : out_.pages)
            for (PreparedBand& band : page.bands)
                for (Primitive& item : band.items)
                    if (auto* text = std::get_if<TextRun>(&item))
                        text->text.replace(kTotalPagesToken, total);
        // handOverPages() returns at once while this flag is set, so the waiting pages would never
        // reach the sink without the reset.
        usesTotalPages_ = false;
    }
    handOverPages();
    return std::move(out_);
}

// Finished pages go to the sink, unless a total of pages has been printed:
// from then on they wait for the last page, which tells the total.
void ReportRun::handOverPages()
{
    // Without a sink the pages simply gather in out_ for the caller of run().
    if (!sink_ || usesTotalPages_)
        return;
    for (PreparedPage& page : out_.pages)
        sink_->addPage(std::move(page));
    out_.pages.clear();
}

// True only when at least one enabled master band has a link and none of those links has a row.
// Masters without a link are passed over, so a report with no linked master does not count as
// empty. The links are moved, but walk() rewinds them before it prints.
bool ReportRun::mastersEmpty() const
{
    bool anyLinked = false;
    for (const Band& b : def_.bands) {
        if (b.kind != BandKind::MasterData || !b.enabled || b.link.isEmpty())
            continue;
        anyLinked = true;
        DataLink* link = linkNamed(b.link);
        link->first();
        if (!link->eof())
            return false;
    }
    return anyLinked;
}

// Prints one data band with its headers, rows and footers, and recurses through walkChildren()
// into its details. A detail is therefore walked again, from its link's first row, for each row of
// its master.
void ReportRun::walk(const Band& data)
{
    if (!data.enabled)
        return;
    DataLink* link = bandLink(data);
    bool empty = false;
    if (link) {
        link->first();
        empty = link->eof();
    }
    // An empty band still calls for the headers and footers that have printIfEmpty set.
    if (empty && !data.printIfEmpty) {
        walkAround(BandKind::Header, data, true);
        walkAround(BandKind::Footer, data, true);
        return;
    }
    walkAround(BandKind::Header, data, false);
    if (empty) {
        // One print with empty fields; it is no record, so it is not counted.
        blank_.insert(data.link);
        printBand(data);
        blank_.remove(data.link);
    } else if (!link) {
        // Counted before printing so that [Count(..)] inside the row includes the row itself, and
        // taken back if the band was not printed: after two printed rows a hidden third sees 3,
        // and the next row sees 3 again.
        ++printed_[data.name];
        if (!printBand(data))
            --printed_[data.name];
        // Details are walked even when beforePrint hid the master row.
        walkChildren(data);
    } else {
        while (!link->eof()) {
            ++printed_[data.name];
            if (!printBand(data))
                --printed_[data.name];
            walkChildren(data);
            // The link moves on only after the details, whose texts may show fields of the current
            // master row.
            link->next();
        }
    }
    walkAround(BandKind::Footer, data, false);
}

// Details of one master follow each other in definition order, each with all its rows before the
// next begins.
void ReportRun::walkChildren(const Band& master)
{
    for (const Band& b : def_.bands)
        if ((b.kind == BandKind::DetailData || b.kind == BandKind::SubDetail) && b.master == master.name)
            walk(b);
}

void ReportRun::walkAround(BandKind kind, const Band& data, bool dataEmpty)
{
    for (const Band& b : def_.bands)
        if (b.kind == kind && b.dataBand == data.name && (!dataEmpty || b.printIfEmpty))
            printBand(b);
}

// Returns whether the band was put on a page, which walk() needs for its row count. Only Body
// bands can break a page; headers at the top and footers at the bottom are placed where y_ stands.
bool ReportRun::printBand(const Band& band, Place place)
{
    // A disabled band does not even run its beforePrint, whereas one with visible off does, and
    // the callback may turn it on.
    if (!band.enabled)
        return false;
    // beforePrint works on a copy, so a hidden band or a changed text lasts for this one print and
    // the definition stays as it was.
    Band copy = band;
    if (copy.beforePrint) {
        BandContext context(*this, copy);
        copy.beforePrint(context);
    }
    if (!copy.visible)
        return false;
    // The height is known only after building, since texts can make the band grow.
    PreparedBand built = build(copy, y_);
    // With y_ at 680, a height of 30 and bottom_ at 700, the band ends at 710 and moves on. The
    // small tolerance keeps a band that exactly fills the page from being pushed off by rounding.
    // The first body band of a page stays even if it is too tall, as a new page would give it no
    // more room.
    if (place == Place::Body && pageHasBody_ && y_ + built.rect.height() > bottom_ + 1e-6) {
        finishPage();
        startPage();
        reprintHeaders(copy);
        // Built again because its positions and values such as [Page] belong to the new page now.
        // beforePrint is not run a second time.
        built = build(copy, y_);
    }
    y_ += built.rect.height();
    if (place == Place::Body)
        pageHasBody_ = true;
    out_.pages.back().bands.push_back(std::move(built));
    return true;
}

// A row that goes on to a new page takes its data band's column titles along.
void ReportRun::reprintHeaders(const Band& data)
{
    // Only a row brings its titles along. A Header that moves by itself ends here, so printing
    // headers below does not lead to more reprinting.
    if (data.kind != BandKind::MasterData && data.kind != BandKind::DetailData && data.kind != BandKind::SubDetail)
        return;
    for (const Band& b : def_.bands)
        if (b.kind == BandKind::Header && b.reprintOnNewPage && b.dataBand == data.name)
            printBand(b);
}

// Lays the band out with its top at y and returns primitives in page coordinates. It adds nothing
// to a page and leaves y_ alone, so printBand() can discard the result and build again.
PreparedBand ReportRun::build(const Band& band, double y)
{
    PreparedBand out;
    out.name = band.name;
    out.kind = band.kind;
    const double x0 = margins_.left();
    double height = band.height * k_;
    for (const Element& e : band.elements) {
        if (!e.enabled || !e.visible)
            continue;
        // Element positions are relative to the band: in millimetres, an element at (5, 2) lands 5
        // mm right of the left margin and 2 mm below y.
        QRectF r(x0 + e.rect.x() * k_, y + e.rect.y() * k_, e.rect.width() * k_, e.rect.height() * k_);
        switch (e.kind) {
        case ElementKind::Text: {
            TextRun run;
            run.text = evaluate(e.text, &run.value);
            if (e.stretch) {
                const double needed = textHeight(e.font, run.text, r.width(), e.alignment, e.wordWrap);
                // Stretching only enlarges: a short text keeps the frame it was given.
                if (needed > r.height())
                    r.setHeight(needed);
            } else if (e.autoSize && !e.wordWrap) {
                r.setWidth(std::max(r.width(), textWidth(e.font, run.text)));
            } else {
                // What is printed is what the outputs get, the PDF's text layer included.
                run.text = fittedText(e.font, run.text, r.size(), e.alignment, e.wordWrap);
            }
            run.rect = r;
            run.font = e.font;
            run.color = e.color;
            run.background = e.background;
            run.alignment = e.alignment;
            run.wordWrap = e.wordWrap;
            // Texts alone can make the band higher, and one that reaches below the declared height
            // does so even without stretch. Pictures, lines and shapes leave the height as it is.
            height = std::max(height, r.bottom() - y);
            out.items.emplace_back(std::move(run));
            break;
        }
        case ElementKind::Picture: addPicture(out, e, r); break;
        case ElementKind::Line:
            out.items.emplace_back(LineRun{r.topLeft(), r.bottomRight(), e.penWidth * k_, e.penColor});
            break;
        case ElementKind::Shape:
            out.items.emplace_back(ShapeRun{r, e.shape, e.penWidth * k_, e.penColor, e.brush});
            break;
        }
    }
    // The band spans the width between the margins, whatever its elements cover.
    out.rect = QRectF(x0, y, pageSize_.width() - margins_.left() - margins_.right(), height);
    return out;
}

void ReportRun::addPicture(PreparedBand& out, const Element& e, const QRectF& rect)
{
    if (e.link.isEmpty() || blank_.contains(e.link))
        return;
    const DataLink* link = fieldLink(e.link, e.field);
    const QByteArray bytes = link->blob(e.field);
    if (bytes.isEmpty())
        return;
    // The same picture on every page (a logo) is decoded once and its
    // encoded bytes are shared by every page.
    PictureCache& cache = pictures_[out.name + QLatin1Char('/') + e.name];
    // The cache holds one picture for each band and element name. A picture that changes from row
    // to row replaces the last one and is decoded again.
    if (cache.source != bytes) {
        cache = PictureCache{bytes, {}, {}, {}};
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        const QByteArray format = reader.format().toLower();
        const QImage image = reader.read();
        // The cache keeps these bytes with nothing encoded, so the next print of the same bytes
        // stops at the isEmpty() test below without decoding them again.
        if (image.isNull())
            return;   // not a picture: nothing is drawn, as for an empty field
        cache.size = image.size();
        // PNG and JPEG bytes are passed on unchanged, which keeps their quality and size; other
        // readable formats are stored as PNG, so outputs meet only these two.
        if (format == "png" || format == "jpeg" || format == "jpg") {
            cache.encoded = bytes;
            cache.format = format == "png" ? "PNG" : "JPEG";
        } else {
            QBuffer png(&cache.encoded);
            png.open(QIODevice::WriteOnly);
            image.save(&png, "PNG");
            cache.format = "PNG";
        }
    }
    if (cache.encoded.isEmpty())
        return;
    QSizeF size = rect.size();
    // A 400 × 200 picture in a 100 × 100 rect becomes 100 × 50, and centring then moves it down by
    // 25. Without keepAspect it fills the rect.
    if (e.keepAspect)
        size = QSizeF(cache.size).scaled(rect.size(), Qt::KeepAspectRatio);
    QPointF origin = rect.topLeft();
    if (e.center)
        origin += QPointF((rect.width() - size.width()) / 2, (rect.height() - size.height()) / 2);
    out.items.emplace_back(ImageRun{QRectF(origin, size), cache.encoded, cache.format});
}

void ReportRun::startPage()
{
    // Finished pages leave before the new one is added, so the page being filled is never handed
    // over.
    handOverPages();
    // Raised before the headers are printed, so that [Page] in them shows the new number.
    ++page_;
    PreparedPage page;
    page.size = pageSize_;
    out_.pages.push_back(std::move(page));
    y_ = margins_.top();
    bottom_ = pageSize_.height() - margins_.bottom() - footerReserve_;
    // Headers are printed as Place::Top and leave this false, so a page with only headers on it
    // still counts as having no body.
    pageHasBody_ = false;
    // Page headers come before column headers, whatever their order among the definition's bands.
    for (const Band& b : def_.bands)
        if (b.kind == BandKind::PageHeader)
            printBand(b, Place::Top);
    for (const Band& b : def_.bands)
        if (b.kind == BandKind::ColumnHeader)
            printBand(b, Place::Top);
}

void ReportRun::finishPage()
{
    // Jumps to the reserved strip, so footers sit at the same height on a half-empty page. With a
    // sheet of 842 pt, a bottom margin of 28 and a reserve of 40 they start at 774.
    y_ = pageSize_.height() - margins_.bottom() - footerReserve_;
    for (const Band& b : def_.bands)
        if (b.kind == BandKind::PageFooter)
            printBand(b, Place::Bottom);
}

// Lives only during one beforePrint call and works on printBand()'s local copy of the band, so
// neither it nor an element pointer taken from it may be kept.
BandContext::BandContext(ReportRun& run, Band& band) : run_(run), band_(band) {}
const QString& BandContext::bandName() const { return band_.name; }
void BandContext::setVisible(bool visible) { band_.visible = visible; }
bool BandContext::isVisible() const { return band_.visible; }
// Gives null for an unknown name, unlike setText(), which throws.
Element* BandContext::element(const QString& name) { return band_.element(name); }

void BandContext::setText(const QString& elementName, const QString& text)
{
    Element* e = band_.element(elementName);
    if (!e)
        throw Exception(QStringLiteral("La banda \"%1\" no tiene el elemento \"%2\".").arg(band_.name, elementName));
    // The text is still an expression and is evaluated when the band is built, so a [..] part in
    // it is replaced.
    e->text = text;
}

QVariant BandContext::variable(const QString& name) const { return run_.variable(name); }
void BandContext::setVariable(const QString& name, const QVariant& value) { run_.setVariable(name, value); }
QString BandContext::fieldText(const QString& link, const QString& field) const { return run_.fieldText(link, field); }
QVariant BandContext::fieldValue(const QString& link, const QString& field) const
{
    return run_.fieldValue(link, field);
}
QString BandContext::evaluate(const QString& expression) const { return run_.evaluate(expression); }
int BandContext::pageNumber() const { return run_.pageNumber(); }
int BandContext::rowsPrinted(const QString& dataBand) const { return run_.rowsPrinted(dataBand); }

PreparedReport prepareReport(const ReportDefinition& definition, const DataLinks& links, const PrepareOptions& options)
{
    // A given time makes the printed date and time repeatable; without one the current time is
    // used.
    const QDateTime at = options.preparedAt.isValid() ? options.preparedAt : QDateTime::currentDateTime();
    return ReportRun(definition, links, at).run();
}

int prepareReport(const ReportDefinition& definition, const DataLinks& links, PageSink& sink,
                  const PrepareOptions& options)
{
    const QDateTime at = options.preparedAt.isValid() ? options.preparedAt : QDateTime::currentDateTime();
    ReportRun run(definition, links, at, &sink);
    // begin() precedes the first page and finish() follows the last, also for a report that yields
    // no pages. If run() throws, finish() is not called and the exception goes to the caller.
    run.begin(sink);
    run.run();
    sink.finish();
    // The pages have been moved into the sink by now, so the count comes from the run and not from
    // a list of pages.
    return run.pageNumber();
}

}   // namespace vreport
