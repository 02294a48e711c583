/*
 * Renders a prepared report as one UTF-8 string in which blanks stand for the horizontal distance
 * between texts. A first pass finds a left origin shared by the pages; then each page is cut into
 * rows by textRows and each text is padded to the column of its left edge. The filter class hands
 * its stored settings to writeText, which builds the whole document in memory before the file is
 * written.
 */
#include "TextExport.h"
#include "OutputFile.h"
#include "PreparedReport.h"
#include "TextRows.h"
#include <cmath>
#include <limits>

namespace vreport {

namespace {

// The left edge of the leftmost text of the report: column 0 on every page.
double reportLeft(const PreparedReport& report)
{
    double left = std::numeric_limits<double>::max();
    for (const PreparedPage& page : report.pages)
        for (const TextRun* run : textRuns(page))
            left = std::min(left, run->rect.left());
    // The untouched start value means the report has no texts, and 0 then serves as the origin.
    return left == std::numeric_limits<double>::max() ? 0 : left;
}

QString pageLines(const PreparedPage& page, double origin, double pitch)
{
    QString out;
    for (const auto& row : textRows(textRuns(page))) {
        QString line;
        for (const TextRun* run : row) {
            const QString text = singleLine(run->text);
            // Blank texts are skipped before padding, so they neither widen the line nor push
            // later texts to the right.
            if (text.trimmed().isEmpty())
                continue;
            // With origin 28 and pitch 7.2, a left edge at 100 gives 72 / 7.2 = column 10. If the
            // line already holds 12 characters, the text follows after one blank, at column 13.
            const auto column = qsizetype(std::lround(std::max(0.0, run->rect.left() - origin) / pitch));
            if (line.size() < column)
                line += QString(column - line.size(), QLatin1Char(' '));
            else if (!line.isEmpty())
                line += QLatin1Char(' ');
            line += text;
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        // A row of blank texts leaves no line, and vertical gaps on the page leave none either.
        if (!line.isEmpty())
            out += line + QLatin1Char('\n');
    }
    return out;
}

}   // namespace

QByteArray textDocument(const PreparedReport& report, const TextExportSettings& settings, const ProgressFn& progress)
{
    const double origin = reportLeft(report);
    // A zero or negative pitch would break the division in pageLines, so the default width
    // replaces it.
    const double pitch = settings.pointsPerCharacter > 0 ? settings.pointsPerCharacter : 7.2;
    QString out;
    const int total = report.pageCount();
    for (int i = 0; i < total; ++i) {
        if (i > 0)
            out += QLatin1Char('\f');
        out += pageLines(report.pages[size_t(i)], origin, pitch);
        if (progress)
            progress(i + 1, total);
    }
    return out.toUtf8();
}

void writeText(const PreparedReport& report, const QString& file, const TextExportSettings& settings,
               const ProgressFn& progress)
{
    writeOutputFile(file, textDocument(report, settings, progress));
}

TextExportFilter::TextExportFilter(TextExportSettings settings) : settings_(settings) {}
QString TextExportFilter::name() const { return QStringLiteral("Texto"); }
QString TextExportFilter::fileFilter() const { return QStringLiteral("Archivos de texto (*.txt)"); }
QString TextExportFilter::suffix() const { return QStringLiteral("txt"); }

void TextExportFilter::write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const
{
    writeText(report, file, settings_, progress);
}

}   // namespace vreport
