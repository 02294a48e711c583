#pragma once
#include "LoginContext.h"
#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

// Asks for the whole login when the host starts without one.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(const LoginContext& initial, QWidget* parent = nullptr);
    LoginContext login() const;

public slots:
    // Refuses (with the reason) a login that cannot be used.
    void accept() override;

private:
    void updateFields();

    QComboBox* protocol_;
    QLineEdit* server_;
    QLineEdit* alias_;
    QLineEdit* user_;
    QLineEdit* password_;
    QSpinBox* company_;
    QString params_;
};
