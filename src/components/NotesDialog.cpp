/*
 * Shows a record's note for editing and reports whether the user chose to save it. The constructor
 * fills the editor and the last-change line, and Guardar or a save shortcut ends the run through
 * accept. Callers go through runNotesDialog, which asks a replaceable hook first and otherwise
 * blocks in exec. The dialog stores nothing itself, so the caller reads texto() after a true
 * answer.
 */
#include "NotesDialog.h"
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

NotesDialogHook& hook()
{
    // Built on first use and empty at first, which stands for the modal run.
    static NotesDialogHook h;
    return h;
}

QString stampText(const QString& author, const QString& when)
{
    // Both parts must be empty for the no-note text; a date alone still gives the last-change
    // line.
    if (author.trimmed().isEmpty() && when.isEmpty())
        return QStringLiteral("El registro no tiene nota.");
    return QStringLiteral("Última modificación: %1, %2").arg(author.trimmed(), when);
}

}   // namespace

NotesDialog::NotesDialog(const QString& tituloForma, const QString& texto, const QString& author, const QString& when,
                         QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NotesDialog"));
    setWindowTitle(QStringLiteral("Notas - ") + tituloForma);
    setModal(true);

    editor_ = new QPlainTextEdit(this);
    editor_->setPlainText(texto);
    // Tab belongs to the dialog's buttons; a note is prose, not a table.
    editor_->setTabChangesFocus(true);
    stamp_ = new QLabel(stampText(author, when), this);

    auto* buttons = new QDialogButtonBox(this);
    save_ = buttons->addButton(QStringLiteral("Guardar"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter writes a new line in the editor; Ctrl+Enter saves from the keyboard.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(editor_, 1);
    layout->addWidget(stamp_);
    layout->addWidget(buttons);
    editor_->setFocus();
    resize(420, 300);
}

NotesDialog::~NotesDialog() = default;

QString NotesDialog::texto() const { return editor_->toPlainText(); }

void NotesDialog::setTexto(const QString& texto) { editor_->setPlainText(texto); }

NotesDialogHook setNotesDialogHook(NotesDialogHook h)
{
    // After the swap the parameter holds the previous hook, ready to be put back later.
    std::swap(hook(), h);
    return h;
}

bool runNotesDialog(NotesDialog& dialog)
{
    if (hook())
        return hook()(dialog);
    // A cancelled run leaves the typed text in the editor, so this answer, not texto(), tells
    // whether to keep it.
    return dialog.exec() == QDialog::Accepted;
}
