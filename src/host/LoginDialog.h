#pragma once
#include "LoginContext.h"
#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QSpinBox;

// Asks for the whole login when the host starts without one. With an
// attempt set, the dialog stays open until the attempt succeeds: a refused
// login shows the error and asks again, the other fields kept and the
// password emptied.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    // Tries a login; throws the error to show when it is refused.
    using Attempt = std::function<void(const LoginContext&)>;

    explicit LoginDialog(const LoginContext& initial, QWidget* parent = nullptr);
    LoginContext login() const;
    void setAttempt(Attempt attempt) { attempt_ = std::move(attempt); }

public slots:
    // Refuses (with the reason) a login that cannot be used, or one that
    // the attempt refuses.
    void accept() override;

private:
    void updateFields();
    bool tryLogin(LoginContext& login);

    QComboBox* protocol_;
    QLineEdit* server_;
    QLineEdit* alias_;
    QLineEdit* user_;
    QLineEdit* password_;
    QSpinBox* company_;
    QString params_;
    Attempt attempt_;
};
