/*
 * Checks how a report definition and its data links become pages: page breaks, master and detail,
 * callbacks, expressions, growing texts, pictures, errors and delivery to a sink. A test builds a
 * definition with the small helpers below, feeds it rows from ToyLink objects, runs prepareReport
 * and looks at the bands and texts of the result. The links are handed over by pointer, so they
 * must live until the run ends. Positions are compared in points, while the definitions give
 * millimetres unless they choose another unit.
 */
#include "DateTime.h"
#include "ExpectThrowText.h"
#include "FormatSettings.h"
#include "PageSink.h"
#include "ReportPreparer.h"
#include "ToyLink.h"
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace vreport;

namespace {

// Gives rows of one field counted from 1: numbered("COD", 2, "A") holds A1 and A2. A count of 0
// gives no rows, and then the field name is lost too, so a link without rows has to declare its
// columns itself.
QVector<QVariantMap> numbered(const QString& field, int count, const QString& prefix = {})
{
    QVector<QVariantMap> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({{field, prefix + QString::number(i)}});
    return rows;
}

// Sets only what all kinds of band share. Callers add link, master or dataBand through
// bands.back() right after the push_back, before another band takes that place.
Band band(const QString& name, BandKind kind, double height, std::vector<Element> elements = {})
{
    Band b;
    b.name = name;
    b.kind = kind;
    b.height = height;
    b.elements = std::move(elements);
    return b;
}

Element text(const QString& name, const QString& expression, QRectF rect = {0, 0, 100, 5})
{
    return Element::textElement(name, rect, expression, TextFont::px(11));
}

// A4 portrait, 10 mm margins: 277 mm of bands, 20 of page header, 5 of
// column header, 10 of page footer: eight 30 mm rows and 2 mm to spare.
ReportDefinition listing()
{
    ReportDefinition d;
    d.name = QStringLiteral("Listado");
    d.bands.push_back(band("Cabecera", BandKind::PageHeader, 20, {text("Pagina", "Página [Page] de [TotalPages]")}));
    d.bands.push_back(band("Filas", BandKind::MasterData, 30, {text("Nombre", "Fila [Datos.\"NOMBRE\"]")}));
    d.bands.back().link = QStringLiteral("Datos");
    // The column header is declared after the rows and still prints above them: the kind of a band
    // decides its place on the page, not its position in this list.
    d.bands.push_back(band("Columnas", BandKind::ColumnHeader, 5, {text("Titulo", "Nombre")}));
    d.bands.push_back(band("Pie", BandKind::PageFooter, 10, {text("Pie", "Pie de página")}));
    return d;
}

// The pointers lead into the page's own bands, so the report must outlive them and its bands must
// not be changed meanwhile. The result may be empty, which is why callers assert its size before
// they index it.
std::vector<const PreparedBand*> bandsNamed(const PreparedPage& page, const QString& name)
{
    std::vector<const PreparedBand*> out;
    for (const PreparedBand& b : page.bands)
        if (b.name == name)
            out.push_back(&b);
    return out;
}

// Pictures, lines and shapes are passed over. A band without any text gives an empty string, which
// would still take up an entry in printOrder.
QString firstText(const PreparedBand& b)
{
    for (const Primitive& p : b.items)
        if (const auto* t = std::get_if<TextRun>(&p))
            return t->text;
    return {};
}

// Every band's first text over every page, in print order.
QStringList printOrder(const PreparedReport& r)
{
    // Page headers and footers are left out because they repeat with the pages and would hide the
    // order of the data bands.
    QStringList out;
    for (const PreparedPage& page : r.pages)
        for (const PreparedBand& b : page.bands)
            if (b.kind != BandKind::PageHeader && b.kind != BandKind::PageFooter)
                out << firstText(b);
    return out;
}

}   // namespace

TEST(Prepare, BandThatDoesNotFitStartsAPageWithHeaderAndFooterOnEveryPage)
{
    ToyLink rows(numbered("NOMBRE", 17));
    const PreparedReport r = prepareReport(listing(), {{"Datos", &rows}});
    ASSERT_EQ(r.pageCount(), 3);
    // Of the 242 mm left for rows, eight take 240, so 17 rows fall into 8, 8 and 1.
    const int perPage[] = {8, 8, 1};
    for (int p = 0; p < 3; ++p) {
        const PreparedPage& page = r.pages[size_t(p)];
        SCOPED_TRACE(p);
        EXPECT_EQ(bandsNamed(page, "Filas").size(), size_t(perPage[p]));
        ASSERT_EQ(bandsNamed(page, "Cabecera").size(), 1u);
        ASSERT_EQ(bandsNamed(page, "Pie").size(), 1u);
        ASSERT_EQ(bandsNamed(page, "Columnas").size(), 1u);
        // The 10 mm margin and the 20 mm page header put the column header at 30 mm on each page,
        // the later ones included.
        EXPECT_NEAR(bandsNamed(page, "Columnas")[0]->rect.top(), 30 * kPointsPerMm, 1e-6);
        // The first page already names the total of 3, which is known only once the last row has
        // been placed.
        EXPECT_EQ(firstText(*bandsNamed(page, "Cabecera")[0]), QStringLiteral("Página %1 de 3").arg(p + 1));
        const PreparedBand& footer = *bandsNamed(page, "Pie")[0];
        // The footer sits at the bottom margin; no row runs into it.
        EXPECT_NEAR(footer.rect.bottom(), (297 - 10) * kPointsPerMm, 0.01);
        for (const PreparedBand* row : bandsNamed(page, "Filas"))
            EXPECT_LE(row->rect.bottom(), footer.rect.top() + 1e-6);
    }
    // The rows go on from page to page with none lost or repeated at a break: 8 + 8 are on the
    // first two pages, so the third starts with row 17.
    EXPECT_EQ(firstText(*bandsNamed(r.pages[2], "Filas")[0]), "Fila 17");
    // One opening serves the whole run, even though the header needs the total of pages.
    EXPECT_EQ(rows.opens, 1);
}

TEST(Prepare, EmptyLinkStillGivesOnePageWithHeaderAndFooter)
{
    ToyLink rows;
    // With no rows to take the field names from, the link has to name its column, because the row
    // band still refers to NOMBRE.
    rows.columns = {"NOMBRE"};
    const PreparedReport r = prepareReport(listing(), {{"Datos", &rows}});
    ASSERT_EQ(r.pageCount(), 1);
    EXPECT_EQ(r.pageText(0), QStringLiteral("Página 1 de 1\nNombre\nPie de página"));

    ReportDefinition quiet = listing();   // a listing that prints nothing for no rows
    // Without rows this flag leaves out the whole report, headers and footers too, so there are 0
    // pages. The same definition gives its page again as soon as the link has one row.
    quiet.printIfEmpty = false;
    EXPECT_EQ(prepareReport(quiet, {{"Datos", &rows}}).pageCount(), 0);
    rows.rows = numbered("NOMBRE", 1);
    EXPECT_EQ(prepareReport(quiet, {{"Datos", &rows}}).pageCount(), 1);
}

TEST(Prepare, MasterDetailMovesTheMastersCursorAndWalksTheReopenedDetail)
{
    ToyLink master({{{"COD", "A"}}, {{"COD", "B"}}, {{"COD", "C"}}});
    ToyLink detail;
    detail.columns = {"COD"};
    // Master C has no detail rows, which is the case that tells whether the header and footer of a
    // detail print without data.
    const QHash<QString, QVector<QVariantMap>> ranges{
        {"A", numbered("COD", 2, "A")}, {"B", numbered("COD", 1, "B")}, {"C", {}}};
    // The client's own rule: a move of the master re-opens the detail.
    master.afterScroll = [&] {
        // Runs whenever the master's cursor moves, and reads the key of the row it has just
        // reached. The detail's cursor goes back to 0 so that its walk starts at the first of the
        // new rows. The preparer must therefore move the master before it reads the detail.
        detail.rows = ranges.value(master.rows[master.cursor]["COD"].toString());
        detail.cursor = 0;
    };

    ReportDefinition d;
    d.name = "MD";
    d.bands.push_back(band("Maestro", BandKind::MasterData, 8, {text("m", "M [Maestro.\"COD\"]")}));
    d.bands.back().link = "Maestro";
    d.bands.push_back(band("Encabezado", BandKind::Header, 5, {text("h", "H")}));
    // dataBand ties this header to the detail, and the footer below is tied in the same way. They
    // print around each master's group of detail rows and not once for the report.
    d.bands.back().dataBand = "Detalle";
    d.bands.push_back(band("Detalle", BandKind::DetailData, 5, {text("d", "D [Detalle.\"COD\"]")}));
    d.bands.back().link = "Detalle";
    d.bands.back().master = "Maestro";
    d.bands.push_back(band("Cierre", BandKind::Footer, 5, {text("f", "F")}));
    d.bands.back().dataBand = "Detalle";
    d.bands.push_back(band("Total", BandKind::Summary, 5, {text("t", "Total: [Count(Maestro)]")}));
    const DataLinks links{{"Maestro", &master}, {"Detalle", &detail}};

    // A has two details and B one, each group between H and F. C has none, so M C stands alone,
    // and the summary counts the three masters.
    EXPECT_EQ(printOrder(prepareReport(d, links)),
              QStringList({"M A", "H", "D A1", "D A2", "F", "M B", "H", "D B1", "F", "M C", "Total: 3"}));

    // A header that prints for an empty detail, and a sub-detail printed once
    // with empty fields when it has no rows.
    d.band("Encabezado")->printIfEmpty = true;
    d.band("Detalle")->kind = BandKind::SubDetail;
    d.band("Detalle")->printIfEmpty = true;
    // The nine lines for A and B stay as they were (five and four), so mid(9) starts at M C. The
    // sub-detail now prints once with its field empty, and its footer follows although the
    // footer's own settings were not touched.
    EXPECT_EQ(printOrder(prepareReport(d, links)).mid(9), QStringList({"M C", "H", "D ", "F", "Total: 3"}));
}

TEST(Prepare, BeforePrintHidesABandChangesItsTextsAndSetsVariables)
{
    ToyLink rows({{{"N", "1"}, {"DES", "S"}}, {{"N", "2"}, {"DES", "N"}}, {{"N", "3"}, {"DES", "S"}}});
    ReportDefinition d;
    d.bands.push_back(band(
        "Filas", BandKind::MasterData, 5,
        {text("n", "[Datos.\"N\"]"), text("des", "[gStDes]", {50, 0, 20, 5}), text("oculto", "no", {80, 0, 20, 5})}));
    d.bands.back().link = "Datos";
    // Runs for each row before the band's texts are worked out, so [gStDes] already shows the
    // value set for the same row.
    d.band("Filas")->beforePrint = [](BandContext& c) {
        c.setVariable("gStDes", c.fieldText("Datos", "DES") == "S" ? "Sí" : "No");
        c.element("oculto")->visible = false;
        if (c.fieldText("Datos", "N") == "2")
            c.setVisible(false);
        if (c.fieldText("Datos", "N") == "3")
            c.setText("n", "tres");
    };
    d.bands.push_back(band("Total", BandKind::Summary, 5, {text("t", "[Count(Filas)]")}));

    const PreparedReport r = prepareReport(d, {{"Datos", &rows}});
    // Row 2 is hidden, so neither its number nor its "No" appears, and Count(Filas) gives 2: it
    // counts the bands printed, not the rows read. Row 3 prints the replaced text "tres".
    EXPECT_EQ(r.pageText(0), QStringLiteral("1\nSí\ntres\nSí\n2"));
    // The definition itself is untouched by the callbacks.
    EXPECT_EQ(d.element("n")->text, "[Datos.\"N\"]");
}

TEST(Prepare, NamesResolveFromVariablesAndSystemValuesBeforeGetValue)
{
    ReportDefinition d;
    d.title = QStringLiteral("NÓMINA");
    // gStNomProg is declared without a value and gFijo with one. Only the first is left for
    // getValue to answer.
    d.variables = {{" Globales", "gStNomProg", QVariant()}, {" Reporte", "gFijo", "fijo"}};
    QStringList asked;
    d.getValue = [&](const QString& name, QVariant& value) {
        asked << name;
        if (name == "gStNomProg")
            value = "VNmPInde";
        if (name == "gSmCodEmpr")
            value = 7;
    };
    d.bands.push_back(band("Resumen", BandKind::Summary, 5,
                           {text("a", "[gStNomProg]|[gFijo]|[gSmCodEmpr]|[Desconocida]|[Page]|"
                                      "[Title]|[Date] [Time]")}));
    // A fixed moment is passed to the run, so [Date] and [Time] do not depend on the clock.
    const QDateTime at(QDate(2026, 3, 4), QTime(15, 6, 7));
    const PreparedReport r = prepareReport(d, {}, {at});
    const TDateTime when = toTDateTime(at);
    // An unknown name prints as nothing and does not stop the report, hence the two bars in a row.
    // The date and time are formatted here with the same settings the report uses, so the test
    // holds for whatever formats are set.
    EXPECT_EQ(r.pageText(0), QStringLiteral("VNmPInde|fijo|7||1|NÓMINA|%1 %2")
                                 .arg(FormatDateTime(formatSettings().shortDateFormat, when),
                                      FormatDateTime(formatSettings().longTimeFormat, when)));
    // The list shows who was asked: a declared value, the page, the title, the date and the time
    // are found without getValue, and each remaining name is asked for once.
    EXPECT_EQ(asked, QStringList({"gStNomProg", "gSmCodEmpr", "Desconocida"}));
}

TEST(Prepare, StretchedTextGrowsItsBandAndTheNextBandStartsBelow)
{
    const QString longText = QString("palabra ").repeated(60);
    ToyLink rows({{{"T", longText}}, {{"T", "corto"}}});
    ReportDefinition d;
    // Positions and heights are now pixels at 96 per inch, so one unit is 0.75 points.
    d.unit = Unit::Pixel96;
    Element wrap = text("t", "[Datos.\"T\"]", {96, 0, 96, 15});
    wrap.wordWrap = true;
    wrap.stretch = true;
    d.bands.push_back(band("Filas", BandKind::MasterData, 17, {wrap}));
    d.bands.back().link = "Datos";

    const PreparedReport r = prepareReport(d, {{"Datos", &rows}});
    const auto filas = bandsNamed(r.pages[0], "Filas");
    ASSERT_EQ(filas.size(), 2u);
    const auto& grown = std::get<TextRun>(filas[0]->items[0]);
    // 96 px at 96 per inch is one inch: 72 points, from the 10 mm margin.
    EXPECT_NEAR(grown.rect.left(), 10 * kPointsPerMm + 72, 1e-6);
    EXPECT_NEAR(grown.rect.width(), 72, 1e-6);
    // The 11 px font is 8.25 points high, so ten lines are at least 82.5 points. Fewer lines would
    // need more than six of the 60 words on each, in a column one inch wide.
    EXPECT_GT(grown.rect.height(), 10 * 11 * 0.75);   // ten lines at least
    // The text starts at the top of its band, and once it has grown the band ends where the text
    // ends. The 2 px that the design leaves below it (17 against 15) are not added.
    EXPECT_NEAR(filas[0]->rect.height(), grown.rect.height(), 1e-6);
    EXPECT_NEAR(filas[1]->rect.top(), filas[0]->rect.bottom(), 1e-6);
    EXPECT_NEAR(filas[1]->rect.height(), 17 * 0.75, 1e-6);   // the short one keeps its height
}

TEST(Prepare, PicturesKeepPngAndJpegAndTurnOtherFormatsIntoPng)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto encoded = [&](const char* format) {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        image.save(&b, format);
        return bytes;
    };
    // The fourth row has the field but no bytes, which must count as no picture and not as an
    // error.
    ToyLink rows({{{"P", encoded("PNG")}}, {{"P", encoded("JPEG")}}, {{"P", encoded("BMP")}}, {{"P", QByteArray()}}});
    ReportDefinition d;
    d.bands.push_back(
        band("Filas", BandKind::MasterData, 30, {Element::pictureElement("logo", {0, 0, 40, 25}, "Datos", "P")}));
    d.bands.back().link = "Datos";
    const PreparedReport r = prepareReport(d, {{"Datos", &rows}});
    const auto filas = bandsNamed(r.pages[0], "Filas");
    ASSERT_EQ(filas.size(), 4u);
    const char* formats[] = {"PNG", "JPEG", "PNG"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(filas[size_t(i)]->items.size(), 1u);
        const auto& pic = std::get<ImageRun>(filas[size_t(i)]->items[0]);
        EXPECT_EQ(pic.format, formats[i]);
        // Decoding with the stated format proves that the bytes match their label, above all for
        // the BMP that became a PNG.
        EXPECT_FALSE(QImage::fromData(pic.data, pic.format.constData()).isNull());
        // 2:1 in a 40 × 25 mm frame: 40 × 20, centred vertically.
        EXPECT_NEAR(pic.rect.width(), 40 * kPointsPerMm, 1e-6);
        EXPECT_NEAR(pic.rect.height(), 20 * kPointsPerMm, 1e-6);
        // The frame is 25 mm high and the picture 20, so half of the 5 mm left over lies above it.
        // The frame starts at the top of the band, so the offset can be measured from there.
        EXPECT_NEAR(pic.rect.top() - filas[size_t(i)]->rect.top(), 2.5 * kPointsPerMm, 1e-6);
    }
    EXPECT_TRUE(filas[3]->items.empty());   // an empty field draws nothing
}

TEST(Prepare, NumbersCarryTheirTypedValueDatesAndTextsDoNot)
{
    ToyLink rows({{{"N", 12.5}, {"C", "007"}}});
    ReportDefinition d;
    d.bands.push_back(band("Filas", BandKind::MasterData, 5,
                           {text("n", "[Datos.\"N\"]"), text("c", "[Datos.\"C\"]"), text("m", "N: [Datos.\"N\"]")}));
    d.bands.back().link = "Datos";
    const PreparedReport r = prepareReport(d, {{"Datos", &rows}});
    // The items stand in the order of the band's elements, here one text run for each.
    const auto& items = r.pages[0].bands[0].items;
    EXPECT_EQ(std::get<TextRun>(items[0]).value, QVariant(12.5));
    // The "007" is a text in the link, and turning it into a number would lose its zeros. The
    // third element mixes a number with other words, so its result is a text as well.
    EXPECT_FALSE(std::get<TextRun>(items[1]).value.isValid());
    EXPECT_FALSE(std::get<TextRun>(items[2]).value.isValid());
}

TEST(Prepare, DefinitionErrorsNameWhatIsMissing)
{
    ToyLink rows(numbered("NOMBRE", 1));
    EXPECT_THROW_TEXT(prepareReport(listing(), {}),
                      "El informe \"Listado\" usa el enlace de datos \"Datos\", que no se le ha dado.");
    ReportDefinition bad = listing();
    // The link exists this time, so the run gets as far as looking up the field.
    bad.band("Filas")->elements[0].text = "[Datos.\"OTRO\"]";
    EXPECT_THROW_TEXT(prepareReport(bad, {{"Datos", &rows}}),
                      "El campo \"OTRO\" no existe en el enlace de datos \"Datos\".");
    ReportDefinition orphan = listing();
    // The stray band names a master that no band has. The link for the rows is given, so the
    // message is about the master and not about missing data.
    orphan.bands.push_back(band("Suelto", BandKind::DetailData, 5));
    orphan.bands.back().master = "Nadie";
    EXPECT_THROW_TEXT(prepareReport(orphan, {{"Datos", &rows}}),
                      "La banda de detalle \"Suelto\" no nombra una banda de datos maestra existente.");
}

TEST(Prepare, DisabledElementsAndBandsNeverPrint)
{
    ToyLink rows(numbered("NOMBRE", 2));
    ReportDefinition d = listing();
    d.band("Filas")->elements.push_back(text("apagado", "NO"));
    d.element("apagado")->enabled = false;
    d.band("Cabecera")->enabled = false;
    const PreparedReport r = prepareReport(d, {{"Datos", &rows}});
    // Without the page header the text begins with the column header, and "NO" is missing from
    // both rows.
    EXPECT_EQ(r.pageText(0), QStringLiteral("Nombre\nFila 1\nFila 2\nPie de página"));
}

namespace {
// Keeps the texts of the pages it is handed, and what the run had handed
// over by the time each row was read.
class RecordingSink : public PageSink
{
public:
    QStringList titles;
    std::vector<QString> pageTexts;
    bool finished = false;
    void begin(const PreparedReport& report) override { titles << report.title; }
    void addPage(PreparedPage&& page) override
    {
        // pageText belongs to a report, so the page is moved into a report of its own to read it.
        // It is the only page there, hence index 0.
        PreparedReport one;
        one.pages.push_back(std::move(page));
        pageTexts.push_back(one.pageText(0));
    }
    void finish() override { finished = true; }
};
}   // namespace

// A sink gets each page once it is finished, while later rows are still
// being read, and the same pages the whole run keeps; a report that prints
// the total of pages holds its pages until the last tells the total.
TEST(Prepare, PagesGoToASinkAsTheyAreFinished)
{
    for (const bool withTotal : {false, true}) {
        SCOPED_TRACE(withTotal);
        ReportDefinition d = listing();
        d.title = QStringLiteral("Listado de filas");
        // listing() prints [TotalPages] in its header. Taking it out is what allows the pages to
        // leave early.
        if (!withTotal)
            d.bands.front().elements.front().text = QStringLiteral("Página [Page]");
        ToyLink rows(numbered("NOMBRE", 17));
        const PreparedReport whole = prepareReport(d, {{"Datos", &rows}});

        RecordingSink sink;
        std::vector<size_t> handedAtRow;
        // Set after the run above that keeps its pages, so that only the cursor moves of the run
        // with the sink are recorded.
        rows.afterScroll = [&] { handedAtRow.push_back(sink.pageTexts.size()); };
        EXPECT_EQ(prepareReport(d, {{"Datos", &rows}}, sink), 3);
        EXPECT_TRUE(sink.finished);
        EXPECT_EQ(sink.titles, QStringList{"Listado de filas"});
        ASSERT_EQ(sink.pageTexts.size(), 3u);
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(sink.pageTexts[size_t(p)], whole.pageText(p)) << p;
        // Row 17 is read while page 2 is still open: page 1 is out by then,
        // unless the pages wait for their total.
        ASSERT_FALSE(handedAtRow.empty());
        // Page 1 is handed over when row 9 does not fit. Page 2 closes only when row 17 does not
        // fit, which is after that row has been read, so the count is still 1. With the total it
        // is 0.
        EXPECT_EQ(handedAtRow.back(), withTotal ? 0u : 1u);
    }
}
