/*
 * Collects the texts of bands and pages and groups them into visual rows for the exporters. The
 * vectors hold pointers into the bands' items, so the report must outlive them and stay unchanged.
 */
#include "TextRows.h"
#include <algorithm>

namespace vreport {

std::vector<const TextRun*> textRuns(const PreparedBand& band)
{
    std::vector<const TextRun*> runs;
    for (const Primitive& p : band.items)
        if (const auto* t = std::get_if<TextRun>(&p))
            runs.push_back(t);
    return runs;
}

std::vector<const TextRun*> textRuns(const PreparedPage& page)
{
    std::vector<const TextRun*> runs;
    for (const PreparedBand& band : page.bands) {
        const auto more = textRuns(band);
        runs.insert(runs.end(), more.begin(), more.end());
    }
    return runs;
}

std::vector<std::vector<const TextRun*>> textRows(std::vector<const TextRun*> runs)
{
    std::stable_sort(runs.begin(), runs.end(),
                     [](const TextRun* a, const TextRun* b) { return a->rect.top() < b->rect.top(); });
    std::vector<std::vector<const TextRun*>> rows;
    double rowTop = 0;
    for (const TextRun* run : runs) {
        // The distance is measured from the row's first top, not from the previous run, so rows
        // can't drift. Tops 10, 10.8 and 11.6 give two rows, since 11.6 - 10 exceeds 1.
        if (rows.empty() || run->rect.top() - rowTop > kSameEdgePoints) {
            rows.emplace_back();
            rowTop = run->rect.top();
        }
        rows.back().push_back(run);
    }
    for (auto& row : rows)
        std::stable_sort(row.begin(), row.end(),
                         [](const TextRun* a, const TextRun* b) { return a->rect.left() < b->rect.left(); });
    return rows;
}

QString singleLine(const QString& text)
{
    QString s = text;
    // Replaced as a pair first, or the loop below would turn one line break into two blanks.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : s)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return s;
}

}   // namespace vreport
