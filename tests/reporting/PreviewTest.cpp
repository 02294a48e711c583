/*
 * Drives the preview window as a user would, but with its dialogs replaced: answers come from
 * callbacks, and the checks of a modal window run inside its show hook. The reports are prepared
 * from a few numbered rows, five to a page, so page numbers and search hits can be worked out by
 * hand. The hooks, the export registry and the application printer are shared by the whole
 * program, so a test that changes them has to put them back.
 */
#include "Dialogs.h"
#include "PdfExport.h"
#include "Printer.h"
#include "ReportPreparer.h"
#include "ReportPreview.h"
#include "TempDir.h"
#include "ToyLink.h"
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vreport;

namespace {

// Twelve rows make three pages, seven make two. The link is local and is gone when the function
// returns: the prepared report keeps its own texts and no longer needs the data.
PreparedReport report(int rows, const QString& prefix = QStringLiteral("Fila"))
{
    ToyLink data;
    for (int i = 1; i <= rows; ++i)
        data.rows.push_back({{"N", QStringLiteral("%1 %2").arg(prefix).arg(i)}});
    ReportDefinition d;
    d.name = "vista";
    d.title = QStringLiteral("Informe de prueba");
    Band b;
    b.name = "Filas";
    b.kind = BandKind::MasterData;
    b.link = "D";
    b.height = 50;   // five rows a page
    b.elements = {Element::textElement("n", {0, 0, 80, 6}, "[D.\"N\"]", TextFont::px(12))};
    d.bands = {b};
    return prepareReport(d, {{"D", &data}});
}

// A format as another output would register it: records what it was given.
class RecordingFilter : public ReportExportFilter
{
public:
    // Mutable because write() is const and still has to record its calls.
    mutable QStringList written;
    mutable int progressCalls = 0;
    QString name() const override { return QStringLiteral("Texto de prueba"); }
    QString fileFilter() const override { return QStringLiteral("Texto (*.txt)"); }
    QString suffix() const override { return QStringLiteral("txt"); }
    void write(const PreparedReport& r, const QString& file, const ProgressFn& progress) const override
    {
        // Only the path is noted and no file is created. Progress is reported once per page, as a
        // real format would do.
        written << file;
        for (int i = 1; i <= r.pageCount(); ++i, ++progressCalls)
            progress(i, r.pageCount());
    }
};

// Stands in for the file dialog and the message box while a test runs. Its callbacks hold a
// pointer to this object, so it must stay in place and take them out again before it goes.
struct Seams
{
    QStringList asked;
    QString answer;
    ReportPreview::FileAnswer oldFiles;
    MessageSink oldSink;
    QStringList messages;
    Seams()
    {
        oldFiles =
            ReportPreview::setFileAnswer([this](const QString& caption, const QString&, const QString& proposed, bool) {
                // Notes the caption and the proposed name, without its folder, and returns the
                // prepared answer. An empty answer stands for a cancelled dialog.
                asked << caption + " | " + QFileInfo(proposed).fileName();
                return answer;
            });
        oldSink = setMessageSink([this](const MessageRequest& r) {
            // The text is kept and the message answered at once, as nobody is there to close a
            // box.
            messages << r.text;
            return MsgButton::Ok;
        });
    }
    ~Seams()
    {
        // Being in the destructor, this also runs when an ASSERT leaves the test early, so the
        // next test finds the former hooks.
        ReportPreview::setFileAnswer(oldFiles);
        setMessageSink(oldSink);
        ReportPreview::setShowHook({});
    }
};

}   // namespace

TEST(Preview, OpensModallyAtFullSizeAndIsDrivenByKeysThroughItsSeam)
{
    Seams seams;
    // The checks are inside the hook; without this flag the test would pass if the hook were never
    // called.
    bool ran = false;
    ReportPreview::setShowHook([&](ReportPreview& p) {
        ran = true;
        EXPECT_TRUE(p.isVisible());
        EXPECT_TRUE(p.isModal());
        EXPECT_EQ(p.windowTitle(), QStringLiteral("Vista previa - Informe de prueba"));
        EXPECT_DOUBLE_EQ(p.zoom(), 1.0);
        EXPECT_EQ(p.currentPage(), 0);
        ASSERT_EQ(p.report().pageCount(), 3);

        p.activateWindow();
        // The keys work as shortcuts, and Qt runs those only for an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
        QTest::keyClick(&p, Qt::Key_PageDown);
        EXPECT_EQ(p.currentPage(), 1);
        QTest::keyClick(&p, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(p.currentPage(), 2);
        p.nextPage();   // past the last page stays there
        EXPECT_EQ(p.currentPage(), 2);
        QTest::keyClick(&p, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(p.currentPage(), 0);
        auto* box = p.findChild<QSpinBox*>();
        ASSERT_NE(box, nullptr);
        // The box counts pages from 1 and currentPage() from 0, so 2 in the box is page index 1.
        box->setValue(2);
        EXPECT_EQ(p.currentPage(), 1);

        p.zoomIn();
        EXPECT_DOUBLE_EQ(p.zoom(), 1.25);
        p.fitPage();
        EXPECT_LT(p.zoom(), 1.0);
        p.fitWidth();
        // The page is taller than wide, so fitting its width leaves it larger than fitting all of
        // it.
        const double width = p.zoom();
        p.fitPage();
        EXPECT_LT(p.zoom(), width);
        QTest::keyClick(&p, Qt::Key_0, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(p.zoom(), 1.0);

        p.firstPage();
        // Rows 11 and 12 are on the third page, so the search has to go on past the first. There
        // is no second hit, so findNext() says no, stays on the page and shows a message.
        EXPECT_TRUE(p.find(QStringLiteral("fila 12")));   // case-insensitive
        EXPECT_EQ(p.currentPage(), 2);
        EXPECT_FALSE(p.findNext());
        EXPECT_EQ(p.currentPage(), 2);
        p.firstPage();
        EXPECT_TRUE(p.find(QStringLiteral("Fila 1")));
        EXPECT_EQ(p.currentPage(), 0);
        EXPECT_TRUE(p.findNext());   // "Fila 10" on the second page
        EXPECT_EQ(p.currentPage(), 1);
        EXPECT_FALSE(p.find(QStringLiteral("no está")));
        p.grab();   // paints the page with its highlights
        // The hook does not close it: the window closes after the hook.
    });
    ReportPreview::showModal(report(12));
    EXPECT_TRUE(ran);
    // Only the two searches that failed left a message, each with the text as it was typed.
    EXPECT_EQ(seams.messages, QStringList({QStringLiteral("No se encontró el texto \"fila 12\"."),
                                           QStringLiteral("No se encontró el texto \"no está\".")}));
}

TEST(Preview, ExportsThroughRegisteredFiltersAndQuickExportRepeatsTheLastOne)
{
    Seams seams;
    TestDir dir;
    auto recording = std::make_shared<RecordingFilter>();
    // Added before the preview is made, since the menu is read from the window right afterwards.
    ReportExportRegistry::instance().add(recording);
    ReportPreview p(report(7));
    QStringList menu;
    for (QAction* a : p.findChild<QMenu*>("MenuExportar")->actions())
        menu << a->text();
    // Every registered format, in registration order; PDF is always first.
    ASSERT_GE(menu.size(), 2);
    EXPECT_EQ(menu.front(), "PDF");
    EXPECT_EQ(menu.back(), "Texto de prueba");

    seams.answer = dir.file("salida");   // the suffix is added
    p.exportWith("PDF");
    EXPECT_TRUE(QFileInfo::exists(dir.file("salida.pdf")));
    p.exportWith("Texto de prueba");
    EXPECT_EQ(recording->written, QStringList({dir.file("salida.txt")}));
    // Two pages give two calls. This is checked before the quick export, which would add two more.
    EXPECT_EQ(recording->progressCalls, 2);

    seams.asked.clear();
    p.quickExport();   // the last format, into the last folder, without asking
    EXPECT_TRUE(seams.asked.isEmpty());
    // Nobody is asked for a name, so it is made from the report's title and the filter's suffix.
    EXPECT_EQ(recording->written.last(), dir.file("Informe de prueba.txt")) << "named after the title";

    seams.answer.clear();   // a cancelled dialog writes nothing
    p.exportWith("Texto de prueba");
    EXPECT_EQ(recording->written.size(), 2);
    // The registry outlives the test, so the filter is taken out again and later previews do not
    // offer it.
    ReportExportRegistry::instance().remove(recording->name());
}

TEST(Preview, SavesAndLoadsPreparedReports)
{
    Seams seams;
    TestDir dir;
    ReportPreview p(report(7));
    // The same answer serves both dialogs: the first preview saves to this file and the second
    // loads it.
    seams.answer = dir.file("guardado.vrp");
    p.saveReport();
    ReportPreview other(report(1, "Otra"));
    other.nextPage();
    other.loadReport();
    EXPECT_EQ(other.report().pageCount(), 2);
    EXPECT_EQ(other.currentPage(), 0);
    // Page 1 took rows 1 to 5, so the loaded second page holds 6 and 7 and nothing of the "Otra"
    // report.
    EXPECT_EQ(other.report().pageText(1), QStringLiteral("Fila 6\nFila 7"));
}

TEST(Preview, PageSetupIsThePlatformsPrinterSetup)
{
    ReportPreview p(report(1));
    int asked = 0;
    // The callback changes a copy of the printer's settings, and its result decides whether they
    // are taken over. The former callback is kept, to be put back before the checks.
    const auto old = Printer().setSetupAnswer([&](QPrinter& copy) {
        ++asked;
        copy.setPageOrientation(QPageLayout::Landscape);
        return false;   // cancelled: the printer keeps its orientation
    });
    const auto before = Printer().orientation();
    p.pageSetup();
    Printer().setSetupAnswer(old);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Printer().orientation(), before);
}

TEST(Preview, PrintsOnTheApplicationPrinter)
{
    // With a real printer installed the test would send paper out, so it runs only where printing
    // ends in a PDF file.
    if (!Printer().printsToPdf())
        GTEST_SKIP() << "a real printer is installed";
    Seams seams;
    TestDir dir;
    ReportPreview p(report(7));
    seams.answer = dir.file("impreso.pdf");
    p.print();
    EXPECT_GT(QFileInfo(dir.file("impreso.pdf")).size(), 0);
    // The file name was meant for that one job. It must not stay on the shared printer, or the
    // next print would go to the same file.
    EXPECT_TRUE(Printer().qprinter().outputFileName().isEmpty());
    seams.answer.clear();
    seams.asked.clear();
    p.print();   // cancelled: nothing printed
    // The second print did ask for a file, and the empty answer stopped it there.
    EXPECT_EQ(seams.asked.size(), 1);
}

// The outline goes to a page by its records; the tools gather the view's
// commands; the prepared pages cannot be edited, though the button is there.
TEST(Preview, HasItsOutlineToolsAndAnEditButtonThatStaysOff)
{
    Seams seams;
    bool ran = false;
    ReportPreview::setShowHook([&](ReportPreview& p) {
        ran = true;
        auto* outline = p.findChild<QTreeWidget*>();
        ASSERT_NE(outline, nullptr);
        EXPECT_FALSE(outline->isVisible());
        p.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
        QTest::keyClick(&p, Qt::Key_L, Qt::ControlModifier);
        EXPECT_TRUE(outline->isVisible());
        // Twelve rows at five a page give three pages, and the second holds records 6 to 10.
        ASSERT_EQ(outline->topLevelItemCount(), 3);
        EXPECT_EQ(outline->topLevelItem(2)->text(0), "Página 3");
        ASSERT_EQ(outline->topLevelItem(1)->childCount(), 5);
        // The outline numbers the records itself: the page prints "Fila 6" for this one.
        EXPECT_EQ(outline->topLevelItem(1)->child(0)->text(0), "Registro 6");
        // Selecting a record is enough to move the view to its page; this one is the first on page
        // 3.
        outline->setCurrentItem(outline->topLevelItem(2)->child(0));
        EXPECT_EQ(p.currentPage(), 2);

        auto* tools = p.findChild<QToolButton*>("Herramientas");
        ASSERT_NE(tools, nullptr);
        QStringList commands;
        for (QAction* a : tools->menu()->actions())
            commands << a->text();
        EXPECT_TRUE(commands.contains("Ancho de página")) << commands.join(", ").toStdString();
        auto* edit = p.findChild<QAction*>("Editar");
        ASSERT_NE(edit, nullptr);
        EXPECT_FALSE(edit->isEnabled());
    });
    ReportPreview::showModal(report(12));
    EXPECT_TRUE(ran);
}
