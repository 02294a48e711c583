// The editor's report commands as the load makes them, on a real store with
// a real login: the placeholders of the parameter query filled before the
// master form's reports command, the parameter report shown from each of its
// four triggers with the printer's orientation copied into the printed
// report, and the printer setup of the file menu.
#include "Application.h"
#include "EditorFixture.h"
#include "Exceptions.h"
#include "ExpectThrowText.h"
#include "Printer.h"
#include "ReportPreview.h"
#include "SClientDataSet.h"
#include "StoreAdmin.h"
#include "data/DNmPinde.h"
#include "editor/UNmPInde.h"
#include "plugin/ModuleLifecycle.h"
#include "reports/RNmPInde.h"
#include <QAction>
#include <QMenu>
#include <QPrinter>
#include <QToolButton>
#include <functional>
#include <utility>
#include <vector>

using vreport::ReportPreview;

namespace {

// SetUp adds this company and grants it to DEMO. Its number is what the command puts in place of
// the company placeholder, so the expected texts below read "COD_EMPR = 7".
constexpr int kCompany = 7;
constexpr int kCompanyWithRanges = 2;   // the seed's: one parameter record, three ranges

// What a shown preview held.
struct ShownPreview
{
    // Compared with the form's address and not dereferenced, so it may outlive the widget it
    // points to.
    const QWidget* parent = nullptr;
    bool modal = false;
    int pages = 0;
    // One entry per page, so texts[0] is the first page; check the page count before indexing.
    QStringList texts;
    QStringList exportFormats;
    // Read inside the show hook, which tells whether the placeholders were already filled when the
    // listing appeared, and not just by the time the command had ended.
    QString parameterQuery;   // the parameter query's text at that moment
};

// A page's texts but its time of preparation.
QString withoutClock(const QString& texts)
{
    // Two previews of the same data can be prepared at different seconds. The lines that begin
    // with "Hora: " are dropped and the rest keep their order, so what remains can be compared as
    // a whole.
    QStringList lines = texts.split(QLatin1Char('\n'));
    lines.removeIf([](const QString& l) { return l.startsWith(QLatin1String("Hora: ")); });
    return lines.join(QLatin1Char('\n'));
}

// Lets the report commands run with nobody at the screen: a hook records what each preview holds
// and closes it at once, so a test clicks a trigger and then reads the shown list. The printer and
// the hook belong to the process and not to the test, so TearDown must put both back.
class ReportCommandsTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the administrator below works on its store.
        EditorFixture::SetUp();
        appserver::StoreAdmin admin(store);
        admin.runScript(
            QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR) VALUES "
                           "(7, 'SIETE', 'Empresa Siete S.A.', NULL, 900000007, 169);"));
        admin.grantCompanies(QStringLiteral("DEMO"), {kCompany});

        // Saved before a test can change it; TearDown restores it so that the next test starts
        // with the same printer.
        printerWas_ = Printer().orientation();
        // The lambda holds this fixture's address, so the hook must not stay installed once the
        // fixture is gone.
        ReportPreview::setShowHook([this](ReportPreview& p) {
            // The values follow the order of the struct's fields; the two empty lists are filled
            // below, while the preview still exists.
            ShownPreview s{p.parentWidget(), p.isModal(), p.report().pageCount(), {}, {}, query().CommandText()};
            for (int i = 0; i < s.pages; ++i)
                s.texts << p.report().pageText(i);
            // Restricting the search to direct children keeps it from picking a menu that belongs
            // to a nested widget. Without such a menu the format list stays empty, which the
            // comparison with the module's filters would show.
            if (QMenu* formats = p.findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
                for (const QAction* a : formats->actions())
                    s.exportFormats << a->text();
            shown.push_back(s);
            // Ends the modal preview, so that the click which opened it can return to the test.
            // Everything needed has been copied by now.
            p.reject();
        });
    }

    void TearDown() override
    {
        // Both callbacks refer to objects of the test that has just run, its locals included, so
        // they are removed before the fixture is taken down.
        ReportPreview::setShowHook({});
        Printer().setSetupAnswer({});
        Printer().setOrientation(printerWas_);
        EditorFixture::TearDown();
    }

    // Goes through the data module pointer at each call, so it needs a loaded module. Ask again
    // after a reload instead of keeping the reference.
    SClientDataSet& query() { return *DtmNmPInde->QryNmPInde; }
    // The page setting kept in the report itself, which can differ from the printer's until a
    // report command copies it.
    vreport::Orientation printedOrientation() const { return RptNmPInde->QCKReporte.page.orientation; }

    std::vector<ShownPreview> shown;

private:
    QPageLayout::Orientation printerWas_ = QPageLayout::Portrait;
};

// --- the master form's reports command ---------------------------------------

TEST_F(ReportCommandsTest, ThePlaceholdersOfTheParameterQueryAreFilledOnceAndTheQueryReopened)
{
    // One run of the command: the query text before it, the parameters the dataset has, and the
    // text expected after it.
    struct Case
    {
        const char* what;
        QString text;
        std::vector<std::pair<QString, QString>> params;   // added to the dataset before the run
        QString filled;
    };
    const QString select = QStringLiteral("SELECT * FROM NM_PINDE WHERE ");
    // The last case shows the rules together. The company goes in as a bare 7 and the dates as
    // quoted text, with inner quotes doubled: O'Neil becomes 'O''Neil' at both of its places. With
    // the start placeholder alone, the case before it, the start is replaced by '' and no
    // parameter is needed.
    const std::vector<Case> cases = {
        {"no placeholder",
         QStringLiteral(" SELECT * FROM NM_PINDE \n"),
         {},
         QStringLiteral(" SELECT * FROM NM_PINDE \n")},
        {"the company twice",
         select + "COD_EMPR = :P_COD_EMPR OR COD_EMPR = :P_COD_EMPR",
         {},
         select + "COD_EMPR = 7 OR COD_EMPR = 7"},
        {"lower case found but not replaced", select + "COD_EMPR = :p_cod_empr", {}, select + "COD_EMPR = :p_cod_empr"},
        // The dataset has no date parameters: none is read.
        {"start without end",
         select + "COD_EMPR = :P_COD_EMPR AND :P_FEC_INIC = ''",
         {},
         select + "COD_EMPR = 7 AND '' = ''"},
        {"both dates, quotes doubled",
         select + "COD_EMPR = :P_COD_EMPR AND :P_FEC_INIC <> :P_FEC_FINA AND :P_FEC_FINA <> ''",
         {{QStringLiteral("P_FEC_INIC"), QStringLiteral("2026-01-01")},
          {QStringLiteral("P_FEC_FINA"), QStringLiteral("O'Neil")}},
         select + "COD_EMPR = 7 AND '2026-01-01' <> 'O''Neil' AND 'O''Neil' <> ''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own load, so neither the text nor the parameters added by the case
        // before carry over.
        TFrmNmPInde& f = load(kCompany);
        for (const auto& [name, value] : c.params)
            query().addParam(name, FieldType::String)->setAsString(value);
        // Closed by hand, so that finding the query active after the click proves that the command
        // opened it.
        query().close();
        query().setCommandText(c.text);

        shown.clear();
        f.SpdBttnReportes->click();
        EXPECT_EQ(query().CommandText(), c.filled);
        EXPECT_TRUE(query().active()) << "the query runs on the filled text";
        ASSERT_EQ(shown.size(), 1u) << "the master form's listing";
        EXPECT_EQ(shown[0].parameterQuery, c.filled) << "the listing ran on the filled text";

        // Nothing is left to fill: a second run keeps the text.
        query().close();
        // Closed again for the same reason as before the first click; the text now has no
        // upper-case placeholder, so filling it must change nothing.
        f.SpdBttnReportes->click();
        EXPECT_EQ(query().CommandText(), c.filled);
        EXPECT_TRUE(query().active());
        unloadModule();
    }
}

// With both date placeholders in the text the command does read the date parameters, and this
// dataset has none. The company has been written back by then, so the text keeps its 7 next to two
// unfilled dates.
TEST_F(ReportCommandsTest, BothDatesWithoutTheirParametersFailAfterTheCompanyIsStored)
{
    TFrmNmPInde& f = load(kCompany);
    const QString select = QStringLiteral("SELECT * FROM NM_PINDE WHERE COD_EMPR = ");
    query().close();
    query().setCommandText(select + ":P_COD_EMPR AND :P_FEC_INIC <> :P_FEC_FINA");

    // The handler is called directly and not through click(), because Qt does not support
    // exceptions that leave a slot during signal delivery.
    EXPECT_THROW_TEXT(f.SpdBttnReportesClick(), QStringLiteral("Parámetro 'P_FEC_INIC' no encontrado"));
    EXPECT_EQ(query().CommandText(), select + "7 AND :P_FEC_INIC <> :P_FEC_FINA");
    EXPECT_FALSE(query().active()) << "the command ended before the master form's and the open";
    EXPECT_TRUE(shown.empty());
}

// --- the parameter report ------------------------------------------------------

TEST_F(ReportCommandsTest, EveryReportTriggerShowsTheSameFreshPreviewInThePrintersOrientation)
{
    TFrmNmPInde& f = load(kCompanyWithRanges);
    // The lambdas refer to the loaded form, which stays loaded through the whole test.
    const std::vector<std::pair<const char*, std::function<void()>>> triggers = {
        {"spbReporte", [&] { f.spbReporte->click(); }},
        {"spbPreview", [&] { f.spbPreview->click(); }},
        {"Imprimir3", [&] { f.Imprimir3->trigger(); }},
        {"Imprimir1", [&] { f.Imprimir1->trigger(); }},
    };
    const std::vector<std::pair<QPageLayout::Orientation, vreport::Orientation>> orientations = {
        {QPageLayout::Landscape, vreport::Orientation::Landscape},
        {QPageLayout::Portrait, vreport::Orientation::Portrait},
    };
    // The expected menu entries come from the data module's own filters, so a filter added there
    // needs no change here; the order must match too.
    QStringList formats;
    for (const auto& filter : DtmNmPInde->ReportExportFilters())
        formats << filter->name();

    // The seed's three parameter records, under the chosen company's header.
    f.spbReporte->click();
    ASSERT_EQ(shown.size(), 1u);
    // A copy, because the loop below clears the list; it serves as the reference for all the later
    // previews.
    const ShownPreview first = shown.front();
    ASSERT_EQ(first.pages, 1);
    for (const char* text : {"Cooperativa Cafetera del Sur", "Número de Registros de Detalle: 3", "Usuario: DEMO"})
        EXPECT_TRUE(first.texts[0].contains(QString::fromUtf8(text))) << text;

    // Two orientations by four triggers give eight runs, each compared with the first preview.
    for (const auto& [printer, printed] : orientations) {
        for (const auto& [name, trigger] : triggers) {
            SCOPED_TRACE(name);
            Printer().setOrientation(printer);
            // The report is first set to the opposite of what is expected, so that a trigger which
            // failed to copy the printer's orientation could not pass by luck. For a landscape
            // printer the report starts in portrait and must end in landscape.
            RptNmPInde->QCKReporte.page.orientation = printed == vreport::Orientation::Portrait
                                                          ? vreport::Orientation::Landscape
                                                          : vreport::Orientation::Portrait;
            shown.clear();
            trigger();
            EXPECT_EQ(printedOrientation(), printed);
            ASSERT_EQ(shown.size(), 1u) << "one modal preview per command";
            const ShownPreview& s = shown.front();
            EXPECT_EQ(s.parent, &f);
            EXPECT_TRUE(s.modal);
            EXPECT_EQ(s.exportFormats, formats);
            ASSERT_EQ(s.pages, 1);
            EXPECT_EQ(withoutClock(s.texts[0]), withoutClock(first.texts[0]));
        }
    }

    // Each command prepares the report anew: a change saved since shows.
    f.spbPreview->click();
    // The last run of the loop left one preview in the list, so this one is the second, at index
    // 1, and the next will be at index 2.
    ASSERT_EQ(shown.size(), 2u);
    query().edit();
    query().FieldByName(QStringLiteral("LIM_SMLV"))->setAsInteger(4321);
    query().post();
    // The old preview must lack the number, otherwise finding it in the next one would prove
    // nothing.
    EXPECT_FALSE(shown[1].texts[0].contains(QStringLiteral("4321")));
    f.spbReporte->click();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[2].texts[0].contains(QStringLiteral("4321")));
}

// The setup changes the printer, while the report keeps its own orientation until a report command
// copies the printer's. The test therefore looks at both after each step.
TEST_F(ReportCommandsTest, PageSetupChangesOnlyThePrinterAndOnlyWhenAccepted)
{
    TFrmNmPInde& f = load(kCompanyWithRanges);
    Printer().setOrientation(QPageLayout::Portrait);
    // Run once in portrait to give the printed report a known orientation before the setup is
    // asked for.
    f.spbReporte->click();
    ASSERT_EQ(printedOrientation(), vreport::Orientation::Portrait);

    int asked = 0;
    bool accept = false;
    // Takes the place of the setup dialog. It turns the copy to landscape each time, and the
    // returned value decides whether the printer takes the change over. The counter shows that the
    // question was really asked.
    Printer().setSetupAnswer([&](QPrinter& copy) {
        ++asked;
        copy.setPageOrientation(QPageLayout::Landscape);
        return accept;
    });
    f.PrepararPgina1->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Printer().orientation(), QPageLayout::Portrait) << "a cancelled setup changes nothing";
    EXPECT_EQ(printedOrientation(), vreport::Orientation::Portrait);

    // The answer holds this variable by reference, so changing it here is enough to accept the
    // second setup.
    accept = true;
    f.PrepararPgina1->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Printer().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printedOrientation(), vreport::Orientation::Portrait) << "the printed report follows at the next report";
    f.spbReporte->click();
    EXPECT_EQ(printedOrientation(), vreport::Orientation::Landscape);
}

}   // namespace
