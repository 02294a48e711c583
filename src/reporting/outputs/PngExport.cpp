/*
 * Paints prepared pages into images and saves them as PNG files, one per page. renderPage does the
 * drawing through ReportPainter; writePng names, encodes and writes the pages in order.
 */
#include "PngExport.h"
#include "Exceptions.h"
#include "OutputFile.h"
#include "PreparedReport.h"
#include "ReportPainter.h"
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace vreport {

QImage renderPage(const PreparedPage& page, int dpi)
{
    // Page sizes are in points, 72 to the inch: 595 by 842 points at 150 dpi gives 1240 by 1754
    // pixels.
    const double scale = dpi / 72.0;
    QImage image((page.size * scale).toSize(), QImage::Format_RGB32);
    // The stored resolution lets viewers and printers recover the paper size from the pixels.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    ReportPainter::paintPage(p, page, scale);
    return image;
}

void writePng(const PreparedReport& report, const QString& file, int dpi, const ProgressFn& progress)
{
    if (report.pages.empty())
        throw Exception(cannotWriteMessage(file, QStringLiteral("el informe no tiene páginas")));
    const QFileInfo info(file);
    const int total = report.pageCount();
    for (int i = 0; i < total; ++i) {
        // For three pages, "out.png" gives out-1.png to out-3.png and out.png itself is not
        // written.
        const QString name =
            total == 1 ? file
                       : info.dir().filePath(QStringLiteral("%1-%2.png").arg(info.completeBaseName()).arg(i + 1));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!renderPage(report.pages[size_t(i)], dpi).save(&buffer, "PNG"))
            throw Exception(cannotWriteMessage(name, QStringLiteral("no se pudo codificar la imagen")));
        // Files are written one at a time, so an error on a later page leaves the earlier ones in
        // place.
        writeOutputFile(name, bytes);
        if (progress)
            progress(i + 1, total);
    }
}

QString PngExportFilter::name() const { return QStringLiteral("PNG"); }
QString PngExportFilter::fileFilter() const { return QStringLiteral("Imágenes PNG (*.png)"); }
QString PngExportFilter::suffix() const { return QStringLiteral("png"); }

void PngExportFilter::write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const
{
    writePng(report, file, dpi_, progress);
}

}   // namespace vreport
