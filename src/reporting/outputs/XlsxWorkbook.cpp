// The .xlsx workbook of a prepared report, through libxlsxwriter: the body
// of libvreport_xlsx.so, which writeXlsx opens (XlsxWorkbookEntry.h).
#include "XlsxWorkbookEntry.h"
#include "Exceptions.h"
#include "NumericText.h"
#include "OutputFile.h"
#include "Pictures.h"
#include "PreparedReport.h"
#include "SheetGrid.h"
#include "TextRows.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <xlsxwriter.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <type_traits>

namespace vreport {

namespace {

// Leading blanks stay; a text made of nothing but blanks becomes empty.
QString withoutTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// A spreadsheet pixel is 1/96 inch and a point 1/72 inch, so 36 points become 48 pixels.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
// The first page of a sheet needs no break before it, so a sheet holds one page more than it can
// have breaks.
constexpr int kPagesPerSheet = LXW_BREAKS_MAX + 1;
constexpr double kPaperTolerance = 2;   // points

[[noreturn]] void fail(const QString& file, const QString& reason)
{
    throw Exception(cannotWriteMessage(file, reason));
}

// Turns a libxlsxwriter error code into an exception that names the export's target, not the
// temporary file being written.
void check(lxw_error error, const QString& file)
{
    if (error != LXW_NO_ERROR)
        fail(file, QString::fromUtf8(lxw_strerror(error)));
}

lxw_color_t lxwColour(const QColor& c)
{
    // QColor::rgb() sets the top byte to opaque alpha; the mask leaves the plain RGB value
    // libxlsxwriter takes.
    const lxw_color_t rgb = c.rgb() & 0xFFFFFF;
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : rgb;   // 0 means "no colour" to libxlsxwriter
}

// Maps a pen width to the nearest border style: 1 point is thin, 1.5 is medium, 3 is thick. The
// constants rise with the weight, which placeRule relies on when it keeps the larger of two.
uint8_t borderFor(double widthPoints)
{
    if (widthPoints <= 1.0)
        return LXW_BORDER_THIN;
    if (widthPoints <= 2.25)
        return LXW_BORDER_MEDIUM;
    return LXW_BORDER_THICK;
}

// The number format that shows the value with the decimals the text had.
QString numberFormat(int decimals)
{
    // Two decimals give "0.00"; none give "0", without a decimal point.
    return decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
}

// One format per distinct look: libxlsxwriter keeps every format it is
// given, so a report of many pages must not add one per cell.
class FormatCache
{
public:
    // The workbook owns the formats and frees them when it is closed; the cache holds bare
    // pointers, which must not be used after that.
    FormatCache(lxw_workbook* workbook, bool background) : workbook_(workbook), background_(background) {}

    lxw_format* text(const TextRun& run, const QString& numFormat, uint8_t top, uint8_t bottom)
    {
        const bool fill = background_ && run.background.alpha() > 0;
        // The leading "t" keeps these keys apart from the "b" keys of border() in the same map.
        // The -1 for no fill can't equal a colour, since rgb() is unsigned.
        const QString key = QStringLiteral("t|%1|%2|%3%4%5|%6|%7|%8|%9|%10|%11|%12")
                                .arg(run.font.family)
                                .arg(run.font.pointSize)
                                .arg(int(run.font.bold))
                                .arg(int(run.font.italic))
                                .arg(int(run.font.underline))
                                .arg(run.color.rgb())
                                .arg(fill ? qint64(run.background.rgb()) : -1)
                                .arg(int(run.alignment))
                                .arg(int(run.wordWrap))
                                .arg(numFormat)
                                .arg(top)
                                .arg(bottom);
        if (lxw_format* f = find(key))
            return f;
        lxw_format* f = workbook_add_format(workbook_);
        format_set_font_name(f, run.font.family.toUtf8().constData());
        format_set_font_size(f, run.font.pointSize);
        if (run.font.bold)
            format_set_bold(f);
        if (run.font.italic)
            format_set_italic(f);
        if (run.font.underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        format_set_font_color(f, lxwColour(run.color));
        if (fill) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, lxwColour(run.background));
        }
        // Alignment is a set of flags, so each is tested in turn; whatever is neither centred nor
        // right, justified text included, goes left.
        if (run.alignment & Qt::AlignHCenter)
            format_set_align(f, LXW_ALIGN_CENTER);
        else if (run.alignment & Qt::AlignRight)
            format_set_align(f, LXW_ALIGN_RIGHT);
        else
            format_set_align(f, LXW_ALIGN_LEFT);
        if (run.alignment & Qt::AlignVCenter)
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        else if (run.alignment & Qt::AlignBottom)
            format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
        else
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (run.wordWrap || run.text.contains(QLatin1Char('\n')))
            format_set_text_wrap(f);
        if (!numFormat.isEmpty())
            format_set_num_format(f, numFormat.toUtf8().constData());
        setBorders(f, top, bottom);
        formats_.emplace(key, f);
        return f;
    }

    // The look of a cell without text that exists just to carry a rule; the weights alone tell
    // such formats apart.
    lxw_format* border(uint8_t top, uint8_t bottom)
    {
        const QString key = QStringLiteral("b|%1|%2").arg(top).arg(bottom);
        if (lxw_format* f = find(key))
            return f;
        lxw_format* f = workbook_add_format(workbook_);
        setBorders(f, top, bottom);
        formats_.emplace(key, f);
        return f;
    }

private:
    lxw_format* find(const QString& key) const
    {
        const auto it = formats_.find(key);
        return it == formats_.end() ? nullptr : it->second;
    }

    static void setBorders(lxw_format* f, uint8_t top, uint8_t bottom)
    {
        // Weight 0 means no rule touches that side, and the format keeps its default there.
        if (top)
            format_set_top(f, top);
        if (bottom)
            format_set_bottom(f, bottom);
    }

    lxw_workbook* workbook_;
    bool background_;
    std::map<QString, lxw_format*> formats_;
};

// What one sheet cell will hold, gathered before anything is written because texts and rules can
// meet in the same cell. A null run marks a cell that a rule created; lastColumn stays -1 until
// setSpans, and top and bottom are border weights with 0 for none.
struct Cell
{
    const TextRun* run = nullptr;
    QString text;
    int lastColumn = -1;
    uint8_t top = 0;
    uint8_t bottom = 0;
};

using CellMap = std::map<std::pair<int, int>, Cell>;   // (row, column)

// A picture re-encoded as PNG at 96 dots per inch, the size a spreadsheet
// gives one pixel, so that the scale alone decides its size on the sheet.
struct SheetPicture
{
    QByteArray png;
    QSize pixels;
};

// Gives nothing when the picture can't be decoded or encoded again, so that one bad picture
// doesn't stop the export.
std::optional<SheetPicture> sheetPicture(const ImageRun& image)
{
    QImage img = decodedPicture(image);
    if (img.isNull())
        return std::nullopt;
    // 96 dots per inch divided by 0.0254 metres is 3779.5 dots per metre, rounded up.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    SheetPicture p{pngOf(img), img.size()};
    if (p.png.isEmpty())
        return std::nullopt;
    return p;
}

// A horizontal rule of the page: a line or a line shape.
struct Rule
{
    double y = 0;
    double left = 0;
    double right = 0;
    double width = 1;
};

std::optional<Rule> ruleOf(const Primitive& p)
{
    if (const auto* l = std::get_if<LineRun>(&p)) {
        // Vertical and slanting lines have no counterpart among row borders and are left out. A
        // line from y 100 to 100.6 still counts as horizontal and takes the y of its start.
        if (std::abs(l->from.y() - l->to.y()) > kSameEdgePoints)
            return std::nullopt;
        return Rule{l->from.y(), std::min(l->from.x(), l->to.x()), std::max(l->from.x(), l->to.x()), l->width};
    }
    if (const auto* s = std::get_if<ShapeRun>(&p); s && s->shape == ShapeKind::HorizontalLine)
        return Rule{s->rect.center().y(), s->rect.left(), s->rect.right(), s->penWidth};
    return std::nullopt;
}

// Writes sheets one at a time into a shared workbook. Each call of write builds a grid for its own
// pages, sizes columns and rows from it, then fills the cells page by page. The format cache and
// the settings are held by reference and must outlive the writer.
class SheetWriter
{
public:
    SheetWriter(lxw_workbook* workbook, FormatCache& formats, const XlsxSettings& settings, const QString& file)
        : workbook_(workbook), formats_(formats), settings_(settings), file_(file)
    {}

    // Writes the pages on a new sheet; calls done() after each page.
    void write(const QString& sheetName, const std::vector<SheetPage>& pages, const std::function<void()>& done)
    {
        lxw_worksheet* ws = workbook_add_worksheet(workbook_, sheetName.toUtf8().constData());
        if (!ws)
            fail(file_, QStringLiteral("no se pudo crear la hoja %1").arg(sheetName));
        // The grid knows this sheet's pages alone, so a long report can have different columns on
        // its next sheet. The list must not be empty, as the page setup reads its first entry.
        const SheetGrid grid(pages, settings_.emptyRows);
        setUpPage(ws, grid, pages.front());
        for (int c = 0; c < grid.columnCount(); ++c)
            check(worksheet_set_column_pixels(ws, lxw_col_t(c), lxw_col_t(c),
                                              std::lround(grid.columnWidth(c) * kPixelsPerPoint), nullptr),
                  file_);
        std::vector<lxw_row_t> breaks;
        for (int p = 0; p < grid.pageCount(); ++p) {
            // Row heights are given in points, unlike the column widths above, which are converted
            // to pixels.
            for (size_t r = 0; r < grid.rows(p).size(); ++r)
                check(worksheet_set_row(ws, lxw_row_t(grid.pageFirstRow(p) + int(r)), grid.rows(p)[r].height, nullptr),
                      file_);
            writePage(ws, grid, p, pages[size_t(p)]);
            if (p > 0 && settings_.pageBreaks)
                breaks.push_back(lxw_row_t(grid.pageFirstRow(p)));
            done();
        }
        if (!breaks.empty()) {
            // libxlsxwriter reads the breaks up to a 0. No real break is 0, because the first page
            // gets none and each page takes at least one row.
            breaks.push_back(0);
            check(worksheet_set_h_pagebreaks(ws, breaks.data()), file_);
        }
    }

private:
    void setUpPage(lxw_worksheet* ws, const SheetGrid& grid, const SheetPage& first)
    {
        const QSizeF size = first.size;
        // Compares in points and in both orientations, so a landscape Letter page of 792 by 612
        // also matches; the orientation is set separately. Other sizes leave the paper at the
        // library's default.
        const auto near = [](const QSizeF& a, double w, double h) {
            return (std::abs(a.width() - w) < kPaperTolerance && std::abs(a.height() - h) < kPaperTolerance)
                   || (std::abs(a.width() - h) < kPaperTolerance && std::abs(a.height() - w) < kPaperTolerance);
        };
        if (near(size, 612, 792))
            worksheet_set_paper(ws, 1);   // US Letter
        else if (near(size, 595.28, 841.89))
            worksheet_set_paper(ws, 9);   // A4
        if (size.width() > size.height())
            worksheet_set_landscape(ws);
        else
            worksheet_set_portrait(ws);
        // The margins the page had: the grid starts where its texts start.
        const double left = grid.columnLeft(0);
        // The right edge of the last column. On a page 612 wide with columns from 36 to 576, the
        // right margin is 612 - 576 = 36 points, or 0.5 inch after the division by 72. Columns
        // reaching past the page give 0.
        const double used = grid.columnLeft(grid.columnCount() - 1) + grid.columnWidth(grid.columnCount() - 1);
        const double right = std::max(0.0, size.width() - used);
        const double top = grid.rows(0).empty() ? 0 : grid.rows(0).front().top;
        worksheet_set_margins(ws, left / 72, right / 72, top / 72, top / 72);
        // Printed from the spreadsheet, the page's width fits the paper's.
        worksheet_fit_to_pages(ws, 1, 0);
    }

    void writePage(lxw_worksheet* ws, const SheetGrid& grid, int page, const SheetPage& sheetPage)
    {
        CellMap cells;
        for (const PreparedBand* band : sheetPage.bands)
            for (const Primitive& p : band->items)
                if (const auto* t = std::get_if<TextRun>(&p))
                    placeText(cells, grid, page, *t);
        // Must run before the rules are placed: a rule adds cells of its own to the map, and
        // setSpans would take them for the next text and cut the span short.
        setSpans(cells, grid);
        for (const PreparedBand* band : sheetPage.bands)
            for (const Primitive& p : band->items)
                if (const auto rule = ruleOf(p))
                    placeRule(cells, grid, page, *rule);
        writeCells(ws, cells);
        if (settings_.pictures)
            for (const PreparedBand* band : sheetPage.bands)
                for (const Primitive& p : band->items)
                    if (const auto* i = std::get_if<ImageRun>(&p))
                        insertPicture(ws, grid, page, *i);
    }

    static void placeText(CellMap& cells, const SheetGrid& grid, int page, const TextRun& t)
    {
        // Creates the cell on first use. When a second text lands here, the first run still
        // decides the look and the width of the span.
        Cell& cell = cells[{grid.rowAt(page, t.rect.top()), grid.columnAt(t.rect.left())}];
        if (cell.run) {
            // Two texts that fall in one cell share it rather than one being lost.
            cell.text += QLatin1Char(' ') + t.text;
        } else {
            cell.run = &t;
            // A fixed-length field's padding is no part of its value in a cell.
            cell.text = withoutTrailingBlanks(t.text);
        }
    }

    // A text spans the columns under its width, up to the next text of its row.
    static void setSpans(CellMap& cells, const SheetGrid& grid)
    {
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const auto [row, column] = it->first;
            if (!it->second.run)
                continue;
            // A text in column 1 whose right edge lies in column 4 spans up to 4, but with another
            // text in column 3 it stops at 2. The map is ordered by row and then column, so the
            // next entry is the nearest neighbour to the right.
            int last = grid.lastColumnBefore(it->second.run->rect.right());
            const auto next = std::next(it);
            if (next != cells.end() && next->first.first == row)
                last = std::min(last, next->first.second - 1);
            // Even a text narrower than its column covers that column.
            it->second.lastColumn = std::max(column, last);
        }
    }

    // A rule becomes the top border of the row below it, or the bottom
    // border of the page's last row when nothing follows it.
    static void placeRule(CellMap& cells, const SheetGrid& grid, int page, const Rule& rule)
    {
        int row = grid.rowFrom(page, rule.y);
        bool top = true;
        if (row < 0) {
            if (grid.rows(page).empty())
                return;
            // The page's last row in sheet numbering, so the rule stays in its own page's block
            // instead of moving to the next page.
            row = grid.pageFirstRow(page) + int(grid.rows(page).size()) - 1;
            top = false;
        }
        const int first = grid.columnAt(rule.left);
        // A column that starts where the rule ends is not included: with edges 0, 100 and 200, a
        // rule from 0 to 200 covers columns 0 and 1.
        const int last = std::max(first, grid.lastColumnBefore(rule.right));
        const uint8_t weight = borderFor(rule.width);
        for (int c = first; c <= last; ++c) {
            // Either adds a border to a text's cell or creates one without text. Where two rules
            // meet on the same side, the heavier stays.
            Cell& cell = cells[{row, c}];
            (top ? cell.top : cell.bottom) = std::max(top ? cell.top : cell.bottom, weight);
        }
    }

    void writeCells(lxw_worksheet* ws, const CellMap& cells)
    {
        // The end of the latest merged range; -1 matches no row. Since the map runs left to right
        // within a row, a merged text is met before the cells it covers.
        int coveredRow = -1;
        int coveredTo = -1;
        for (const auto& [at, cell] : cells) {
            const auto [row, column] = at;
            if (!cell.run) {
                if (row == coveredRow && column <= coveredTo)
                    continue;   // inside a merged text: its format carries the border
                check(worksheet_write_blank(ws, lxw_row_t(row), lxw_col_t(column),
                                            formats_.border(cell.top, cell.bottom)),
                      file_);
                continue;
            }
            // With typed cells off no text is parsed, so figures go out as strings too.
            const std::optional<NumericText> number = settings_.typedCells ? parseNumericText(cell.text) : std::nullopt;
            lxw_format* format =
                formats_.text(*cell.run, number ? numberFormat(number->decimals) : QString(), cell.top, cell.bottom);
            const QByteArray text = cell.text.toUtf8();
            // Merging needs at least two cells, as libxlsxwriter refuses a range of one; a text in
            // a single column is written below instead.
            if (cell.lastColumn > column) {
                check(worksheet_merge_range(ws, lxw_row_t(row), lxw_col_t(column), lxw_row_t(row),
                                            lxw_col_t(cell.lastColumn), number ? "" : text.constData(), format),
                      file_);
                coveredRow = row;
                coveredTo = cell.lastColumn;
            }
            // The merge can write just a string, so a number is merged as an empty text first and
            // then written over the range's first cell. This order matters: merging afterwards
            // would replace the number.
            if (number)
                check(worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(column), number->value, format), file_);
            else if (cell.lastColumn <= column)
                check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(column), text.constData(), format), file_);
        }
    }

    void insertPicture(lxw_worksheet* ws, const SheetGrid& grid, int page, const ImageRun& image)
    {
        std::optional<SheetPicture> picture = sheetPicture(image);
        if (!picture || image.rect.isEmpty())
            return;   // an unreadable picture draws nothing on the page either
        const int row = grid.rowAt(page, image.rect.top());
        const int column = grid.columnAt(image.rect.left());
        // rowAt answers in sheet rows, so the page's first row is taken off to index the page's
        // own list.
        const SheetRow& sheetRow = grid.rows(page)[size_t(row - grid.pageFirstRow(page))];
        lxw_image_options options = {};
        options.x_offset = int32_t(std::lround((image.rect.left() - grid.columnLeft(column)) * kPixelsPerPoint));
        // rowAt accepts a row starting up to one point below the picture's top; the limit keeps
        // that from giving a negative offset.
        options.y_offset = int32_t(std::lround(std::max(0.0, image.rect.top() - sheetRow.top) * kPixelsPerPoint));
        // The scale is the wanted size over the real one: a picture 300 pixels wide in a frame of
        // 112.5 points, or 150 pixels, gets 0.5.
        options.x_scale = image.rect.width() * kPixelsPerPoint / picture->pixels.width();
        options.y_scale = image.rect.height() * kPixelsPerPoint / picture->pixels.height();
        pictures_.push_back(std::move(picture->png));   // alive until the workbook is closed
        const QByteArray& png = pictures_.back();
        check(worksheet_insert_image_buffer_opt(ws, lxw_row_t(row), lxw_col_t(column),
                                                reinterpret_cast<const unsigned char*>(png.constData()),
                                                size_t(png.size()), &options),
              file_);
    }

    lxw_workbook* workbook_;
    FormatCache& formats_;
    const XlsxSettings& settings_;
    QString file_;
    // Grows over all sheets, so the memory for the encoded pictures is held until the writer is
    // destroyed.
    std::list<QByteArray> pictures_;
};

// The bands of each page that the settings keep.
std::vector<SheetPage> sheetPages(const PreparedReport& report, const XlsxSettings& settings)
{
    // The pages hold pointers to the report's bands, so the report must outlive them. A page left
    // without bands is still added, which keeps its place in the page order.
    std::vector<SheetPage> pages;
    const size_t count = report.pages.size();
    for (size_t i = 0; i < count; ++i) {
        SheetPage page;
        page.size = report.pages[i].size;
        for (const PreparedBand& band : report.pages[i].bands) {
            // First and last are counted over the whole report, before it is split into sheets: of
            // three pages, page 0 keeps the header and page 2 the footer.
            if (!settings.pageHeadersFooters && band.kind == BandKind::PageHeader && i > 0)
                continue;
            if (!settings.pageHeadersFooters && band.kind == BandKind::PageFooter && i + 1 < count)
                continue;
            page.bands.push_back(&band);
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

void writeWorkbook(const PreparedReport& report, const QString& file, const XlsxSettings& settings,
                   const ProgressFn& progress)
{
    // The workbook is written beside the file and put in its place only once
    // complete, so a failed export leaves an existing file as it was.
    const QFileInfo target(file);
    // Placed in the target's own folder because the rename at the end can't move a file across
    // file systems. If anything throws, the object's destructor deletes the file.
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temp.open())
        fail(file, temp.errorString());
    // Closing keeps the name reserved and the file in place; libxlsxwriter then opens it by path.
    temp.close();
    const QByteArray tempName = QFile::encodeName(temp.fileName());

    lxw_workbook* workbook = workbook_new(tempName.constData());
    if (!workbook)
        fail(file, QStringLiteral("no se pudo crear el libro"));
    const QByteArray title = (report.title.isEmpty() ? report.name : report.title).toUtf8();
    lxw_doc_properties properties = {};
    properties.title = const_cast<char*>(title.constData());   // read only
    FormatCache formats(workbook, settings.background);
    SheetWriter writer(workbook, formats, settings, file);   // holds the pictures until the close
    try {
        check(workbook_set_properties(workbook, &properties), file);
        std::vector<SheetPage> pages = sheetPages(report, settings);
        // A workbook needs at least one sheet, so a report without pages gets one blank Letter
        // page.
        if (pages.empty())
            pages.push_back(SheetPage{QSizeF(612, 792), {}});
        const int total = report.pageCount();
        int done = 0;
        // With 1024 pages to a sheet, 2500 pages become Hoja1 and Hoja2 with 1024 each and Hoja3
        // with 452.
        for (size_t first = 0, sheet = 1; first < pages.size(); first += kPagesPerSheet, ++sheet) {
            const size_t end = std::min(pages.size(), first + size_t(kPagesPerSheet));
            const std::vector<SheetPage> part(pages.begin() + ptrdiff_t(first), pages.begin() + ptrdiff_t(end));
            writer.write(QStringLiteral("Hoja%1").arg(sheet), part, [&] {
                // Counts on across sheets and stays within the total, so the blank page added for
                // an empty report is not announced.
                if (progress && done < total)
                    progress(++done, total);
            });
        }
    } catch (...) {
        // Closing is what frees the workbook. Its result is ignored so that the first error is the
        // one reported.
        workbook_close(workbook);
        throw;
    }
    // The file is really written here, so a full disk shows up at this point. It stands outside
    // the try block because a failed close must not be followed by a second one.
    check(workbook_close(workbook), file);

    // QTemporaryFile creates its file for the owner alone; the finished workbook becomes readable
    // by others as well.
    QFile::setPermissions(temp.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                               | QFileDevice::ReadOther);
    // std::rename replaces an existing target in one step, where QFile::rename would refuse to.
    if (std::rename(tempName.constData(), QFile::encodeName(file).constData()) != 0)
        fail(file, QString::fromLocal8Bit(std::strerror(errno)));
    // The temporary name is gone after the rename, so there is nothing left to delete; until here
    // every failure still removes the file.
    temp.setAutoRemove(false);
}

}   // namespace
}   // namespace vreport

// C linkage keeps the name unmangled so that it can be looked up as a string, and the visibility
// attribute exports it even when the library hides its symbols by default.
extern "C" __attribute__((visibility("default"))) void vreportWriteXlsx(const vreport::PreparedReport& report,
                                                                        const QString& file,
                                                                        const vreport::XlsxSettings& settings,
                                                                        const vreport::ProgressFn& progress)
{
    vreport::writeWorkbook(report, file, settings, progress);
}

// The entry's type and name are what the opener expects.
static_assert(std::is_same_v<decltype(&vreportWriteXlsx), vreport::XlsxWorkbookEntry>);
