/*
 * Shows the live chart under a convention selector and prints it on request. The view reads the
 * rows from the source and redraws itself when they change, so the dialog only passes on the title
 * and the chosen convention. Printing takes the view's current input and lays it out again for the
 * sheet.
 */
#include "RangeChartDialog.h"
#include "Application.h"
#include "ConventionSetting.h"
#include "PdfExport.h"
#include "PngExport.h"
#include "RangeChartView.h"
#include "ReportPreview.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

RangeChartDialog::RangeChartDialog(RangeTableSource* source, const QString& title, QWidget* parent)
    : QDialog(parent), view_(new RangeChartView(source, this)), convention_(conventionSelector(this))
{
    setWindowTitle(QStringLiteral("Gráfico de rangos"));
    view_->setTitle(title);
    // The selector was preset in its constructor function, before the connection below exists, so
    // the first convention has to be handed over here.
    view_->setConvention(selectedConvention(convention_));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Convención de límites:"), convention_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    QPushButton* print = buttons->addButton(QStringLiteral("&Imprimir o exportar..."), QDialogButtonBox::ActionRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(view_, 1);
    layout->addWidget(buttons);
    // Fires for changes made from code as well, so the picture follows the selector even where
    // nothing is saved.
    connect(convention_, &QComboBox::currentIndexChanged, this,
            [this] { view_->setConvention(selectedConvention(convention_)); });
    connect(print, &QPushButton::clicked, this, &RangeChartDialog::printOrExport);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The report engine's preview prints the page and writes it as PDF or PNG.
void RangeChartDialog::printOrExport()
{
    // The input is read at the click, so the preview shows the rows of that moment. The view's own
    // page is not reused, because it was laid out for the window's size.
    Application().guard([this] {
        vreport::ReportPreview::showModal(
            rangeChartReport(view_->input()),
            {std::make_shared<vreport::PdfExportFilter>(), std::make_shared<vreport::PngExportFilter>()}, this);
    });
}
