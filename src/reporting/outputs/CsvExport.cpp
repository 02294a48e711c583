/*
 * Turns a prepared report into separated text held in memory, then hands the finished bytes to
 * writeOutputFile. csvDocument walks the pages, their bands and the rows that textRows makes of a
 * band's texts, and csvField quotes the values that need it; lines, shapes and pictures are not
 * written. The filter keeps the settings and passes them on to writeCsv.
 */
#include "CsvExport.h"
#include "OutputFile.h"
#include "PreparedReport.h"
#include "TextRows.h"

namespace vreport {

namespace {

QString csvField(const QString& text, QChar separator)
{
    const bool quoted = text.contains(separator) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
                        || text.contains(QLatin1Char('\r'));
    if (!quoted)
        return text;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // as well: 5" pipe becomes "5"" pipe".
    QString s = text;
    s.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

}   // namespace

QByteArray csvDocument(const PreparedReport& report, const CsvExportSettings& settings, const ProgressFn& progress)
{
    QString out;
    const int total = report.pageCount();
    for (int i = 0; i < total; ++i) {
        for (const PreparedBand& band : report.pages[size_t(i)].bands) {
            // A record has as many fields as its row has texts, so records of one document can
            // differ in length.
            for (const auto& row : textRows(textRuns(band))) {
                QStringList fields;
                for (const TextRun* run : row)
                    fields << csvField(run->text, settings.separator);
                out += fields.join(settings.separator) + QLatin1String("\r\n");
            }
        }
        if (progress)
            progress(i + 1, total);
    }
    return out.toUtf8();
}

void writeCsv(const PreparedReport& report, const QString& file, const CsvExportSettings& settings,
              const ProgressFn& progress)
{
    writeOutputFile(file, csvDocument(report, settings, progress));
}

CsvExportFilter::CsvExportFilter(CsvExportSettings settings) : settings_(settings) {}
QString CsvExportFilter::name() const { return QStringLiteral("CSV"); }
QString CsvExportFilter::fileFilter() const { return QStringLiteral("Archivos CSV (*.csv)"); }
QString CsvExportFilter::suffix() const { return QStringLiteral("csv"); }

void CsvExportFilter::write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const
{
    writeCsv(report, file, settings_, progress);
}

}   // namespace vreport
