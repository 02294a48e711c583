#pragma once
#include "OVemoraExport.h"
#include <QDialog>

class QLabel;
class QPushButton;

// The small modal notice shown while a call of the application server takes
// long: "Esperando al servidor de aplicaciones…" and "Cancelar". Cancelar,
// Escape or closing the notice ask once for the call to end
// (cancelRequested); the notice stays up until whoever shows it closes it,
// when the call has ended.
class OVEMORA_EXPORT ServerWaitNotice : public QDialog
{
    Q_OBJECT
public:
    explicit ServerWaitNotice(QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return cancel_; }
    QLabel* messageLabel() const { return message_; }
    bool cancelWasRequested() const { return requested_; }

    // Closes the notice for good (the call has ended).
    void finish();

signals:
    void cancelRequested();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* message_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool requested_ = false;
    bool finished_ = false;
};
