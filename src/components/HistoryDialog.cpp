/*
 * Shows a list of change entries in a read-only table and runs the dialog that holds it. The
 * constructor copies the entries into table items, so the dialog does not need the list
 * afterwards. runHistoryDialog() either enters the modal loop or passes the dialog to the
 * installed hook, which is one object shared by the whole process.
 */
#include "HistoryDialog.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

HistoryDialogHook& hook()
{
    // Created on first use, so a hook can be installed at any time, even during static
    // initialisation.
    static HistoryDialogHook h;
    return h;
}

QString timeText(double t)
{
    const FormatSettings& fs = formatSettings();
    return FormatDateTime(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, TDateTime(t));
}

}   // namespace

QString HistoryDialog::operationText(const QString& code)
{
    if (code == QLatin1String("I"))
        return QStringLiteral("Inserción");
    if (code == QLatin1String("M"))
        return QStringLiteral("Modificación");
    if (code == QLatin1String("E"))
        return QStringLiteral("Eliminación");
    // An unknown code is shown as it is, so the entry still appears with its operation readable.
    return code;
}

HistoryDialog::HistoryDialog(const QVector<TVDatasetLog::Entry>& entries, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(QStringLiteral("Historial de cambios del registro"));
    setModal(true);

    table_ = new QTableWidget(int(entries.size()), 6, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Usuario"), QStringLiteral("Fecha"), QStringLiteral("Operación"),
                                       QStringLiteral("Campo"), QStringLiteral("Valor anterior"),
                                       QStringLiteral("Valor nuevo")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < entries.size(); ++r) {
        const TVDatasetLog::Entry& e = entries[r];
        const QString texts[] = {e.user, timeText(e.time), operationText(e.operation), e.field, e.oldValue, e.newValue};
        // The table takes ownership of each item. The order of the texts must match the header
        // labels above.
        for (int c = 0; c < 6; ++c)
            table_->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
    // Comes after the filling, because the widths are measured from the items present.
    table_->resizeColumnsToContents();

    empty_ = new QLabel(QStringLiteral("El registro no tiene cambios registrados."), this);
    // Only the label depends on the entries; the table stays visible with its headers even when it
    // has no rows.
    empty_->setVisible(entries.isEmpty());

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    // The button's reject role leads to reject(), the same way out that Escape takes.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(empty_);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    table_->setFocus();
    resize(720, 360);
}

HistoryDialog::~HistoryDialog() = default;

HistoryDialogHook setHistoryDialogHook(HistoryDialogHook h)
{
    // The swap leaves the previous hook in the parameter, which is then returned so that the
    // caller can restore it later.
    std::swap(hook(), h);
    return h;
}

void runHistoryDialog(HistoryDialog& dialog)
{
    if (hook()) {
        hook()(dialog);
        return;
    }
    dialog.exec();
}
