/*
 * Asks the user how to settle a conflict between their version of a record and the server's. The
 * constructor words the situation, lists both sets of values in a read-only table and connects
 * three buttons to choose(), which records the action and closes the dialog. showReconcileDialog
 * is the way in: it builds the dialog, then either hands it to a replaceable hook or runs it
 * modally and returns the recorded action. Nothing is written to the record here; carrying out the
 * action is left to the caller.
 */
#include "ReconcileDialog.h"
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

ReconcileDialogHook& hook()
{
    static ReconcileDialogHook h;
    return h;
}

// Doubles as the mark that isHighlighted looks for, so using this colour on another row would make
// it count as differing.
const QColor kDiffers(255, 236, 179);   // a soft amber: noticed, not alarming

QString messageFor(const ReconcileConflict& c)
{
    QString text =
        c.message.isEmpty() ? QStringLiteral("El registro fue modificado o eliminado por otro usuario.") : c.message;
    // The two tests are independent: this one tells what the other user did, the next one what
    // this user was doing. Keeping one's own values therefore reads as a removal for a delete and
    // as a save otherwise.
    if (c.deletedOnServer)
        text += QStringLiteral("\nOtro usuario eliminó el registro en el servidor.");
    else
        text += QStringLiteral("\nOtro usuario modificó el registro; los campos resaltados difieren.");
    if (c.operation == ReconcileConflict::Operation::Delete)
        text += QStringLiteral("\n\"usar los del servidor\" conserva el registro como está en el servidor; "
                               "\"conservar los míos\" lo elimina.");
    else
        text += QStringLiteral("\n\"usar los del servidor\" descarta sus cambios; "
                               "\"conservar los míos\" los guarda sobre los valores del servidor.");
    return text;
}

}   // namespace

ReconcileDialog::ReconcileDialog(const ReconcileConflict& conflict, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReconcileDialog"));
    setWindowTitle(QStringLiteral("Registro modificado por otro usuario"));
    setModal(true);

    message_ = new QLabel(messageFor(conflict), this);
    message_->setWordWrap(true);

    table_ = new QTableWidget(int(conflict.fields.size()), 3, this);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Campo"), QStringLiteral("Sus valores"), QStringLiteral("Valores en el servidor")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < conflict.fields.size(); ++r) {
        const ReconcileField& f = conflict.fields[r];
        const QString texts[] = {f.label, f.userText, f.serverText};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (f.differs) {
                item->setBackground(kDiffers);
                // font() returns a copy, so the bold version has to be set back on the item.
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            if (c == 0)
                item->setToolTip(f.name);
            // The table takes ownership of the item, so it is not deleted here.
            table_->setItem(r, c, item);
        }
    }
    // Has to follow the filling, because the widths are measured from the cells present.
    table_->resizeColumnsToContents();

    auto* buttons = new QDialogButtonBox(this);
    refresh_ = buttons->addButton(QStringLiteral("usar los del servidor"), QDialogButtonBox::ActionRole);
    merge_ = buttons->addButton(QStringLiteral("conservar los míos"), QDialogButtonBox::ActionRole);
    cancel_ = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // Enter alone neither discards the user's values nor overwrites another's.
    cancel_->setDefault(true);
    // A button with ActionRole makes the box emit neither accepted nor rejected, so the buttons
    // are connected through their own clicked signals.
    connect(refresh_, &QPushButton::clicked, this, [this] { choose(ReconcileAction::Refresh); });
    connect(merge_, &QPushButton::clicked, this, [this] { choose(ReconcileAction::Merge); });
    connect(cancel_, &QPushButton::clicked, this, [this] { choose(ReconcileAction::Abort); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    resize(560, 420);
}

ReconcileDialog::~ReconcileDialog() = default;

QPushButton* ReconcileDialog::button(ReconcileAction action) const
{
    switch (action) {
    case ReconcileAction::Refresh: return refresh_;
    case ReconcileAction::Merge: return merge_;
    case ReconcileAction::Abort: return cancel_;
    }
    return nullptr;
}

bool ReconcileDialog::isHighlighted(int row) const
{
    // item() gives null for a row outside the table, which counts as not highlighted. Looking at
    // column 0 is enough, since the constructor paints the three cells of a row alike.
    const QTableWidgetItem* item = table_->item(row, 0);
    return item && item->background().color() == kDiffers;
}

void ReconcileDialog::choose(ReconcileAction action)
{
    // Refresh and Merge both end in accept, so the dialog's result code cannot tell them apart;
    // action_ carries the choice.
    action_ = action;
    if (action == ReconcileAction::Abort)
        reject();
    else
        accept();
}

ReconcileDialogHook setReconcileDialogHook(ReconcileDialogHook h)
{
    // The swap leaves the previous hook in the parameter, so a caller can restore it afterwards.
    std::swap(hook(), h);
    return h;
}

ReconcileAction showReconcileDialog(QWidget* parent, const ReconcileConflict& conflict)
{
    ReconcileDialog dialog(conflict, parent);
    // The hook receives a fully built dialog that has not been shown, and its answer is returned
    // directly, without reading action().
    if (hook())
        return hook()(dialog);
    // Escape and closing the window leave the choice at Abort.
    dialog.exec();
    return dialog.action();
}
