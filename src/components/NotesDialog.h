#pragma once
#include "OVemoraExport.h"
#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The note of a record, to read and edit: a plain-text editor, who wrote it
// last and when, "Guardar" and "Cancelar".
class OVEMORA_EXPORT NotesDialog : public QDialog
{
    Q_OBJECT
public:
    // author and when are empty for a record that has no note yet.
    NotesDialog(const QString& tituloForma, const QString& texto, const QString& author, const QString& when,
                QWidget* parent = nullptr);
    ~NotesDialog() override;

    QString texto() const;
    void setTexto(const QString& texto);
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* stampLabel() const { return stamp_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QPlainTextEdit* editor_ = nullptr;
    QLabel* stamp_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Replaces the modal run (tests): the hook gets the built dialog, may type
// into it, and answers whether it was saved. Returns the previous hook; an
// empty one restores the modal run.
using NotesDialogHook = std::function<bool(NotesDialog& dialog)>;
OVEMORA_EXPORT NotesDialogHook setNotesDialogHook(NotesDialogHook hook);

// Runs the dialog modally (or through the hook); true when "Guardar" was pressed.
OVEMORA_EXPORT bool runNotesDialog(NotesDialog& dialog);
