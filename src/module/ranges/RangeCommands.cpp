/*
 * Adds the ranges menu to the editor and connects its commands to one shared RangeTableSource over
 * the detail rows and the types. Check, finder and chart each have one window that is created on
 * first use and shown again later, while the dated view opens a new window at each call.
 * addRangeCommands reads DtmNmPInde at once, so the data module must exist before it is called.
 * The connections use the editor as context and end with it.
 */
#include "RangeCommands.h"
#include "Application.h"
#include "data/DNmPinde.h"
#include "Fields.h"
#include "RangeChartDialog.h"
#include "RangeCheckDialog.h"
#include "RangeFiles.h"
#include "RangeFinderDialog.h"
#include "RangeHistoryDialog.h"
#include "RangeTableSource.h"
#include "SClientDataSet.h"
#include "editor/UNmPInde.h"
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

QString companyName()
{
    const SClientDataSet* company = DtmNmPInde->QryGnEmpre;
    // The name is read only from an open query with a row. In other cases the empty result makes
    // chartTitle leave the company out.
    return company->active() && !company->isEmpty() ? DtmNmPInde->QryGnEmpreNOM_EMPR->AsString().trimmed() : QString();
}

QString chartTitle()
{
    const QString company = companyName();
    return company.isEmpty() ? QStringLiteral("Rangos de indemnización")
                             : QStringLiteral("Rangos de indemnización — ") + company;
}

RangeFinderDialog::Table currentTable(RangeTableSource* source)
{
    // The finder gets functions instead of a copy, so each call reads the rows as they are then.
    // They capture the plain source pointer, which must stay valid as long as the finder can call
    // them.
    RangeFinderDialog::Table t;
    t.ranges = [source] { return source->table(); };
    t.typeName = [source](const ranges::IndemnityRange& r) { return source->typeNames().value(r.type); };
    t.dateRule = [source](const ranges::IndemnityRange& r) { return source->dateRuleText(RangeTableSource::rowOf(r)); };
    t.caption = QStringLiteral("la tabla de la ventana");
    return t;
}

// Opens the window made by `make` the first time, and brings it up again after.
template <class Dialog>
void showOnce(QPointer<Dialog>& dialog, const std::function<Dialog*()>& make)
{
    Application().guard([&] {
        // QPointer turns null when the dialog is destroyed, and then a new one is made. A dialog
        // that was merely closed still exists and returns with its earlier state.
        if (!dialog)
            dialog = make();
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });
}

}   // namespace

void addRangeCommands(TFrmNmPInde* editor)
{
    auto* source = new RangeTableSource(DtmNmPInde->QryNmPdind, DtmNmPInde->QryNmTinde, editor);
    QMenu* menu = editor->MMnFrm->addMenu(QStringLiteral("Ra&ngos"));
    menu->setObjectName(QStringLiteral("Rangos1"));

    auto* check = menu->addAction(QStringLiteral("&Revisar rangos"));
    check->setObjectName(QStringLiteral("RevisarRangos1"));
    check->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    auto* find = menu->addAction(QStringLiteral("&Consultar rango"));
    find->setObjectName(QStringLiteral("ConsultarRango1"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    auto* chart = menu->addAction(QStringLiteral("&Gráfico de rangos"));
    chart->setObjectName(QStringLiteral("GraficoRangos1"));
    chart->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    auto* dated = menu->addAction(QStringLiteral("Rangos a una &fecha..."));
    dated->setObjectName(QStringLiteral("RangosFecha1"));
    menu->addSeparator();
    auto* importing = menu->addAction(QStringLiteral("&Importar rangos..."));
    importing->setObjectName(QStringLiteral("ImportarRangos1"));
    auto* exporting = menu->addAction(QStringLiteral("&Exportar rangos..."));
    exporting->setObjectName(QStringLiteral("ExportarRangos1"));
    // Limits the three shortcuts to when the focus is in the editor or one of its child widgets.
    for (QAction* a : {check, find, chart})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // That context looks at the widgets an action belongs to. With the menu alone the keys would
    // not work while the focus is in the editor's fields, so the editor gets the actions too.
    editor->addActions({check, find, chart});
    QObject::connect(dated, &QAction::triggered, editor, [=] {
        Application().guard([=] {
            // The ranges follow the parameter record on which the cursor stands.
            const TField* company = DtmNmPInde->QryNmPIndeCOD_EMPR;
            // With the query closed or the code null, as on a record not yet filled in, the
            // application's Tag serves as the company code.
            const int code =
                DtmNmPInde->QryNmPInde->active() && !company->IsNull() ? company->AsInteger() : Application().Tag();
            auto* d = new RangeHistoryDialog(editor->DCOMCnction, code, source->typeNames(), editor);
            // Each call creates a window of its own, so closing must delete it, or closed ones
            // would pile up under the editor until it goes.
            d->setAttribute(Qt::WA_DeleteOnClose);
            d->show();
        });
    });
    QObject::connect(importing, &QAction::triggered, editor,
                     [=] { Application().guard([=] { importRanges(source, editor); }); });
    // The company name is read at each export, not when the menu is built.
    QObject::connect(exporting, &QAction::triggered, editor,
                     [=] { Application().guard([=] { exportRanges(source, companyName(), editor); }); });

    // The lambdas outlive this function, so the pointers live on the heap and are shared. A
    // QPointer captured by value would be const inside the lambda, and showOnce could not store
    // the new dialog in it.
    auto checkDialog = std::make_shared<QPointer<RangeCheckDialog>>();
    auto findDialog = std::make_shared<QPointer<RangeFinderDialog>>();
    auto chartDialog = std::make_shared<QPointer<RangeChartDialog>>();
    QObject::connect(check, &QAction::triggered, editor, [=] {
        showOnce<RangeCheckDialog>(*checkDialog, [=] { return new RangeCheckDialog(source, editor); });
    });
    QObject::connect(find, &QAction::triggered, editor, [=] {
        showOnce<RangeFinderDialog>(*findDialog, [=] { return new RangeFinderDialog(currentTable(source), editor); });
    });
    QObject::connect(chart, &QAction::triggered, editor, [=] {
        // The title is worked out inside the creating function, so it is set when the window is
        // made and stays the same when that window is shown again.
        showOnce<RangeChartDialog>(*chartDialog, [=] { return new RangeChartDialog(source, chartTitle(), editor); });
    });
}
