#include "PdfExport.h"
#include "PdfDocumentEditLibrary.h"
#include "PdfInfoUpdate.h"
#include "Exceptions.h"
#include "PreparedReport.h"
#include "ReportPainter.h"
#include <QBuffer>
#include <QDir>
#include <QTemporaryFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vreport {

namespace {

// Fine enough that text positions and hairlines keep their place.
constexpr int kResolution = 1200;

// The pictures a page draws, in drawing order (their bytes shared with the
// prepared page's, not copied).
using PagePictures = std::vector<ImageRun>;

PagePictures picturesOf(const PreparedPage& page)
{
    PagePictures drawn;
    for (const PreparedBand& band : page.bands)
        for (const Primitive& item : band.items)
            if (const auto* im = std::get_if<ImageRun>(&item))
                if (!QImage::fromData(im->data, im->format.constData()).isNull())
                    drawn.push_back(*im);
    return drawn;
}

// Qt's writer stores photographs as JPEG at a quality of its own: each is
// encoded again from the prepared picture at the quality asked for.
std::optional<std::string> recodedJpeg(const ImageRun& run, const pdfedit::StoredPicture& stored, int quality)
{
    QImage image = QImage::fromData(run.data, run.format.constData());
    if (stored.width != image.width() || stored.height != image.height())
        return std::nullopt;   // not the picture this place drew: leave it
    image = image.convertToFormat(stored.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return jpeg.toStdString();
}

bool drawsPictures(const std::vector<PagePictures>& pictures)
{
    return std::any_of(pictures.begin(), pictures.end(), [](const PagePictures& page) { return !page.empty(); });
}

// Qt's writer has no author or subject. Without pictures to encode again
// they are appended to the painted file as an update of its information;
// otherwise (or in a file not ended as Qt ends one) a PDF library completes
// the document, which it writes straight into the output.
void completeDocument(const QString& painted, const std::vector<PagePictures>& pictures, const PdfSettings& settings,
                      QFileDevice& output)
{
    if (!drawsPictures(pictures) && appendInformation(painted, output, settings.author, settings.subject))
        return;
    pdfedit::DocumentEdit edit;
    edit.author = settings.author.toStdString();
    edit.subject = settings.subject.toStdString();
    for (const PagePictures& page : pictures)
        edit.picturesPerPage.push_back(page.size());
    edit.recode = [&](std::size_t page, std::size_t nth, const pdfedit::StoredPicture& stored) {
        return recodedJpeg(pictures[page][nth], stored, settings.imageQuality);
    };
    pdfedit::rewritePdfFromLibrary(QFile::encodeName(painted).toStdString(), output.handle(), edit);
}

}   // namespace

// Painted into a temporary file, not into memory: only the page being
// drawn is held, whatever the length of the report.
struct PdfPageWriter::Painting
{
    QTemporaryFile painted{QDir::temp().filePath(QStringLiteral("vreport-XXXXXX.pdf"))};
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    std::vector<PagePictures> pictures;
};

PdfPageWriter::PdfPageWriter(QString file, PdfSettings settings, ProgressFn progress, int expectedPages)
    : file_(std::move(file)),
      settings_(std::move(settings)),
      progress_(std::move(progress)),
      expected_(expectedPages),
      painting_(std::make_unique<Painting>())
{
    if (!painting_->painted.open())
        throw Exception(QStringLiteral("No se pudo crear un archivo temporal para el PDF: %1")
                            .arg(painting_->painted.errorString()));
}

PdfPageWriter::~PdfPageWriter()
{
    if (painting_->painter.isActive())
        painting_->painter.end();
}

void PdfPageWriter::begin(const PreparedReport& report) { title_ = report.title; }

void PdfPageWriter::start(const QSizeF& firstSize)
{
    Painting& p = *painting_;
    p.writer = std::make_unique<QPdfWriter>(&p.painted);
    p.writer->setResolution(kResolution);
    p.writer->setTitle(settings_.title.isEmpty() ? title_ : settings_.title);
    p.writer->setCreator(settings_.creator);
    p.writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    p.writer->setPageSize(QPageSize(firstSize, QPageSize::Point));
    if (!p.painter.begin(p.writer.get()))
        throw Exception(QStringLiteral("No se pudo empezar el documento PDF."));
}

void PdfPageWriter::addPage(PreparedPage&& page) { write(page); }

void PdfPageWriter::write(const PreparedPage& page)
{
    Painting& p = *painting_;
    if (!p.writer) {
        start(page.size);
    } else {
        p.writer->setPageSize(QPageSize(page.size, QPageSize::Point));
        p.writer->newPage();
    }
    ReportPainter::paintPage(p.painter, page, kResolution / 72.0);
    p.pictures.push_back(picturesOf(page));
    if (progress_)
        progress_(int(p.pictures.size()), expected_);
}

void PdfPageWriter::finish()
{
    Painting& p = *painting_;
    if (!p.writer)
        start(QSizeF(595.3, 841.9));   // no page: an empty A4 sheet, as an empty report prints
    p.painter.end();
    if (!p.painted.flush())
        throw Exception(
            QStringLiteral("No se pudo escribir el archivo temporal del PDF: %1").arg(p.painted.errorString()));
    // Replaces an existing file, and never leaves half a file behind.
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("No se pudo escribir el archivo \"%1\": %2").arg(file_, out.errorString()));
    try {
        completeDocument(p.painted.fileName(), p.pictures, settings_, out);
    } catch (const std::exception& e) {
        out.cancelWriting();
        throw Exception(QStringLiteral("No se pudo completar el documento PDF \"%1\": %2")
                            .arg(file_, QString::fromLocal8Bit(e.what())));
    }
    if (!out.commit())
        throw Exception(QStringLiteral("No se pudo escribir el archivo \"%1\": %2").arg(file_, out.errorString()));
}

void writePdf(const PreparedReport& report, const QString& file, const PdfSettings& settings,
              const ProgressFn& progress)
{
    PdfPageWriter writer(file, settings, progress, report.pageCount());
    writer.begin(report);
    for (const PreparedPage& page : report.pages)
        writer.write(page);
    writer.finish();
}

// The settings are fixed at construction; each write of this filter uses the same ones.
PdfExportFilter::PdfExportFilter(PdfSettings settings) : settings_(std::move(settings)) {}
QString PdfExportFilter::name() const { return QStringLiteral("PDF"); }
QString PdfExportFilter::fileFilter() const { return QStringLiteral("Archivos PDF (*.pdf)"); }
QString PdfExportFilter::suffix() const { return QStringLiteral("pdf"); }

void PdfExportFilter::write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const
{
    writePdf(report, file, settings_, progress);
}

std::unique_ptr<PageSink> PdfExportFilter::openPages(const QString& file, const ProgressFn& progress) const
{
    return std::make_unique<PdfPageWriter>(file, settings_, progress);
}

}   // namespace vreport
