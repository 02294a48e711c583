/*
 * Asks for a login and closes as accepted only once the login is usable and, if an attempt
 * function is set, that function has taken it without throwing. accept() reads the fields through
 * login(), checks them with LoginContext::problem and then hands them to tryLogin. After a refusal
 * the dialog stays open with the password emptied and the other fields as typed.
 */
#include "LoginDialog.h"
#include "Application.h"
#include "Dialogs.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <exception>

// The initial login's password is not put in its field. Its extra parameters have no field either,
// but are kept so that login() can return them unchanged.
LoginDialog::LoginDialog(const LoginContext& initial, QWidget* parent)
    : QDialog(parent),
      protocol_(new QComboBox(this)),
      server_(new QLineEdit(initial.server, this)),
      alias_(new QLineEdit(initial.alias, this)),
      user_(new QLineEdit(initial.user, this)),
      password_(new QLineEdit(this)),
      company_(new QSpinBox(this)),
      params_(initial.params)
{
    setWindowTitle(QStringLiteral("Vemora - Ingreso"));
    setObjectName(QStringLiteral("LoginDialog"));
    protocol_->setObjectName(QStringLiteral("cmbProtocolo"));
    server_->setObjectName(QStringLiteral("edtServidor"));
    alias_->setObjectName(QStringLiteral("edtAlias"));
    user_->setObjectName(QStringLiteral("edtUsuario"));
    password_->setObjectName(QStringLiteral("edtContrasena"));
    company_->setObjectName(QStringLiteral("spnEmpresa"));
    protocol_->addItems({QStringLiteral("local"), QStringLiteral("grpc")});
    protocol_->setCurrentText(initial.protocol);
    server_->setPlaceholderText(QStringLiteral("servidor:50051"));
    alias_->setPlaceholderText(QStringLiteral("archivo .db"));
    password_->setEchoMode(QLineEdit::Password);
    company_->setRange(0, 32767);
    company_->setValue(initial.company);
    // Room for a store's path or a server's name without scrolling.
    alias_->setMinimumWidth(320);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Protocolo"), protocol_);
    form->addRow(QStringLiteral("Servidor"), server_);
    form->addRow(QStringLiteral("Alias"), alias_);
    form->addRow(QStringLiteral("Usuario"), user_);
    form->addRow(QStringLiteral("Contraseña"), password_);
    form->addRow(QStringLiteral("Empresa"), company_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LoginDialog::reject);
    connect(protocol_, &QComboBox::currentTextChanged, this, &LoginDialog::updateFields);
    // The combo's text was set before its signal was connected, so the first state needs this
    // direct call.
    updateFields();
    // A login known but for its password: that is all there is to type.
    if (!initial.user.isEmpty())
        password_->setFocus();
}

void LoginDialog::updateFields()
{
    // A disabled field keeps its text, so switching the protocol back and forth loses nothing;
    // login() returns both fields, and problem() looks only at the one in use.
    const bool grpc = protocol_->currentText() == QLatin1String("grpc");
    server_->setEnabled(grpc);
    alias_->setEnabled(!grpc);
}

LoginContext LoginDialog::login() const
{
    LoginContext c;
    c.protocol = protocol_->currentText();
    c.server = server_->text().trimmed();
    c.alias = alias_->text().trimmed();
    c.user = user_->text().trimmed();
    // Not trimmed like the other texts: blanks may be part of a password.
    c.password = password_->text();
    c.company = company_->value();
    c.params = params_;
    return c;
}

void LoginDialog::accept()
{
    LoginContext c = login();
    const QString problem = c.problem();
    // With a problem found, tryLogin is not reached: no attempt is made and the typed password
    // stays in its field.
    const bool accepted = problem.isEmpty() && tryLogin(c);
    c.password.fill(u'\0');
    if (!problem.isEmpty()) {
        showMessageBox({problem, windowTitle(), MsgKind::Warning, false});
        return;
    }
    // A refused attempt needs no message here, as tryLogin has already reported it.
    if (accepted)
        QDialog::accept();
}

bool LoginDialog::tryLogin(LoginContext& c)
{
    // With no attempt function, a login that passes the check is accepted, and the password stays
    // in its field for login() to return.
    if (!attempt_)
        return true;
    // Nothing typed twice by accident while the slow password check runs;
    // the refusal is shown with the dialog usable again behind it.
    setEnabled(false);
    std::exception_ptr refusal;
    try {
        // The attempt refuses by throwing. Catching everything makes sure that the dialog is
        // enabled again below.
        attempt_(c);
    } catch (...) {
        refusal = std::current_exception();
    }
    setEnabled(true);
    // Kept no longer than needed: asked again after a refusal, of no use
    // after a success.
    password_->clear();
    // From here on login() returns an empty password, so an attempt that succeeds has to have used
    // or kept it already.
    if (!refusal)
        return true;
    // Possible only now that the dialog is enabled again, since a disabled widget does not take
    // the focus.
    password_->setFocus();
    // Rethrown inside the guard, so that the refusal is reported the way the application reports
    // its other errors.
    Application().guard([&] { std::rethrow_exception(refusal); });
    return false;
}
