#pragma once
#include "OVemoraExport.h"
#include "TVDatasetLog.h"
#include <QDialog>
#include <functional>

class QLabel;
class QTableWidget;

// A record's change history, read only, newest first: "Usuario", "Fecha",
// "Operación", "Campo", "Valor anterior", "Valor nuevo". Escape closes it.
class OVEMORA_EXPORT HistoryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HistoryDialog(const QVector<TVDatasetLog::Entry>& entries, QWidget* parent = nullptr);
    ~HistoryDialog() override;

    QTableWidget* table() const { return table_; }
    QLabel* emptyLabel() const { return empty_; }

    // "I", "M", "E" as the user reads them.
    static QString operationText(const QString& code);

private:
    QTableWidget* table_ = nullptr;
    QLabel* empty_ = nullptr;
};

// Replaces the modal run (tests): the hook gets the built dialog. Returns
// the previous hook; an empty one restores the modal run.
using HistoryDialogHook = std::function<void(HistoryDialog& dialog)>;
OVEMORA_EXPORT HistoryDialogHook setHistoryDialogHook(HistoryDialogHook hook);

OVEMORA_EXPORT void runHistoryDialog(HistoryDialog& dialog);
