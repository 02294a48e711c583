#pragma once
#include "OVemoraExport.h"
#include "SClientDataSet.h"
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

// Shown when the server refused a change because another user changed or
// deleted the row: per field the user's value beside the server's, those
// that differ highlighted, and the three ways out.
class OVEMORA_EXPORT ReconcileDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReconcileDialog(const ReconcileConflict& conflict, QWidget* parent = nullptr);
    ~ReconcileDialog() override;

    // Rows: one per field; columns "Campo", "Sus valores", "Valores en el servidor".
    QTableWidget* table() const { return table_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* button(ReconcileAction action) const;
    bool isHighlighted(int row) const;

    // What the user chose; Abort until a button is pressed (Escape too).
    ReconcileAction action() const { return action_; }
    void choose(ReconcileAction action);

private:
    QTableWidget* table_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* merge_ = nullptr;
    QPushButton* cancel_ = nullptr;
    ReconcileAction action_ = ReconcileAction::Abort;
};

// Replaces the modal run of the dialog (tests): the hook gets the built
// dialog and answers instead of a person. Returns the previous hook; an
// empty one restores the modal run.
using ReconcileDialogHook = std::function<ReconcileAction(ReconcileDialog& dialog)>;
OVEMORA_EXPORT ReconcileDialogHook setReconcileDialogHook(ReconcileDialogHook hook);

// Shows the dialog modally and answers the user's choice; a handler for
// SClientDataSet::OnReconcileError.
OVEMORA_EXPORT ReconcileAction showReconcileDialog(QWidget* parent, const ReconcileConflict& conflict);
