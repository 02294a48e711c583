/*
 * Follows a login from its fields to a loaded module. LoginContext finds its own problems as
 * texts, LoginDialog stays open while there is one, and with an attempt set it also stays open
 * while the real module refuses the load. Messages go to a sink that records their text and
 * answers Ok, so no message box waits for a user; the sink replaced is put back at the end of the
 * test. Two shorter tests check the version string passed to the load and the Spanish texts of
 * Qt's buttons.
 */
#include "Application.h"
#include "DemoStore.h"
#include "Dialogs.h"
#include "LoginContext.h"
#include "LoginDialog.h"
#include "ModuleLibrary.h"
#include "QtTexts.h"
#include "TempDir.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QWidget>
#include <gtest/gtest.h>

TEST(Login, ProblemsAreFoundBeforeTheLoad)
{
    // Starts from a login complete for the default protocol, applies one change and answers the
    // problem found, so each expectation hangs on that change alone. An empty text means no
    // problem.
    const auto with = [](auto change) {
        LoginContext c;
        c.alias = "datos.db";
        c.user = "ADMIN";
        change(c);
        return c.problem();
    };
    EXPECT_EQ(with([](LoginContext&) {}), "");
    EXPECT_EQ(with([](LoginContext& c) { c.protocol = "ftp"; }),
              QStringLiteral("Protocolo desconocido \"ftp\": use local o grpc."));
    EXPECT_EQ(with([](LoginContext& c) { c.alias.clear(); }),
              QStringLiteral("Falta el alias: el archivo de la base de datos local."));
    EXPECT_EQ(with([](LoginContext& c) { c.user.clear(); }), QStringLiteral("Falta el usuario."));
    // 40000 is above 32767, the largest signed 16-bit number.
    EXPECT_EQ(with([](LoginContext& c) { c.company = 40000; }),
              QStringLiteral("La empresa debe ser un número entre 0 y 32767."));
    for (const char* server : {"h:50051", "10.0.0.1:1"})
        EXPECT_EQ(with([&](LoginContext& c) {
                      c.protocol = "grpc";
                      c.server = server;
                  }),
                  "")
            << server;
    // One broken part each: nothing at all, no colon, an empty port, port 0, a port above 65535,
    // no host, and a second colon. They share one message.
    for (const char* server : {"", "h", "h:", "h:0", "h:70000", ":50051", "h:50051:1"})
        EXPECT_EQ(with([&](LoginContext& c) {
                      c.protocol = "grpc";
                      c.server = server;
                  }),
                  QStringLiteral("El servidor debe escribirse SERVIDOR:PUERTO."))
            << server;
}

TEST(Login, TheLastLoadArgumentIsVersionAndBuildDate)
{
    // Checks the shape only: "1.0.0;2025-01-31" matches, and so would a month 99. The anchors
    // refuse anything before or after.
    EXPECT_TRUE(
        QRegularExpression("^\\d+\\.\\d+\\.\\d+;\\d{4}-\\d{2}-\\d{2}$").match(clientVersionAndDate()).hasMatch())
        << clientVersionAndDate().toStdString();
}

TEST(Login, TheDialogKeepsAnIncompleteLogin)
{
    std::vector<QString> shown;
    auto old = setMessageSink([&](const MessageRequest& r) {
        shown.push_back(r.text);
        return MsgButton::Ok;
    });
    LoginContext initial;
    initial.alias = "datos.db";
    LoginDialog dlg(initial);
    // Shown first, since a dialog never shown would fail the isVisible() check below whatever
    // accept() did.
    dlg.show();
    dlg.accept();   // no user yet
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("Falta el usuario."));

    // The fields are told apart by their state: the password by its echo mode, the user by being
    // empty and enabled. The alias already holds "datos.db" and is passed over.
    const auto edits = dlg.findChildren<QLineEdit*>();
    for (QLineEdit* e : edits)
        if (e->echoMode() == QLineEdit::Password)
            e->setText("secreto");
        else if (e->text().isEmpty() && e->isEnabled())
            e->setText("ADMIN");   // the user: the server is disabled for local
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.login().user, "ADMIN");
    EXPECT_EQ(dlg.login().password, "secreto");
    EXPECT_EQ(dlg.login().protocol, "local");
    // The sink above holds a reference to the local `shown`, so it must not stay installed after
    // the test returns.
    setMessageSink(old);
}

namespace {
// Answers the first match, or null, which the caller must check before use.
QLineEdit* editWithPlaceholder(QDialog& dlg, const QString& placeholder)
{
    for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
        if (e->placeholderText() == placeholder)
            return e;
    return nullptr;
}

QLineEdit* passwordEdit(QDialog& dlg)
{
    for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
        if (e->echoMode() == QLineEdit::Password)
            return e;
    return nullptr;
}
}   // namespace

// The dialog loads the real module with what was typed: each refusal is
// shown, the dialog asks again with the other fields kept and the password
// emptied, and the accepted login leaves the module loaded on its company.
TEST(Login, TheDialogAsksAgainAfterARefusedLoad)
{
    TestDir dir;
    const appserver::DemoCredentials store =
        appserver::ensureDemoStore(dir.file("vemora.db"), dir.file("vemora.password"));
    ModuleLibrary module(QCoreApplication::applicationDirPath() + QStringLiteral("/VErUrora.so"));
    std::vector<QString> shown;
    auto old = setMessageSink([&](const MessageRequest& r) {
        shown.push_back(r.text);
        return MsgButton::Ok;
    });

    LoginContext initial;
    initial.alias = store.storeFile;
    initial.user = store.user;
    LoginDialog dlg(initial);
    WId editor = 0;
    // A refused load throws out of this call before `editor` is assigned; the dialog is expected
    // to show the exception's text and stay open.
    dlg.setAttempt([&](const LoginContext& c) { editor = module.load(c); });
    dlg.show();
    QLineEdit* alias = editWithPlaceholder(dlg, "archivo .db");
    QLineEdit* password = passwordEdit(dlg);
    QLineEdit* user = nullptr;
    // The user's field is known only by the text it starts with, so it is looked up before the
    // loop below overwrites it.
    for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
        if (e->text() == store.user)
            user = e;
    auto* company = dlg.findChild<QSpinBox*>();
    ASSERT_TRUE(alias && password && user && company);

    const QString missing = dir.file("no-existe.db");
    // Each row spoils one part of a good login. An unknown user and a wrong password give the same
    // message, so it doesn't tell which of the two was wrong.
    const struct
    {
        QString alias, user, password;
        int company;
        QString message;
    } refused[] = {
        {missing, store.user, store.password, 1, QStringLiteral("No existe la base de datos '%1'.").arg(missing)},
        {store.storeFile, "NADIE", store.password, 1, QStringLiteral("Usuario o contraseña no válidos.")},
        {store.storeFile, store.user, "clave-equivocada", 1, QStringLiteral("Usuario o contraseña no válidos.")},
        {store.storeFile, store.user, store.password, 7, QStringLiteral("La empresa 7 no existe.")},
    };
    for (const auto& r : refused) {
        // Emptied each round, so comparing with a one-element list also proves the message was
        // shown exactly once.
        shown.clear();
        alias->setText(r.alias);
        user->setText(r.user);
        password->setText(r.password);
        company->setValue(r.company);
        dlg.accept();
        EXPECT_TRUE(dlg.isVisible()) << r.message.toStdString();
        EXPECT_EQ(shown, std::vector<QString>{r.message});
        EXPECT_EQ(alias->text(), r.alias);
        EXPECT_EQ(user->text(), r.user);
        EXPECT_EQ(company->value(), r.company);
        EXPECT_EQ(password->text(), "");
        EXPECT_FALSE(module.loaded());
    }

    shown.clear();
    alias->setText(store.storeFile);
    user->setText(store.user);
    password->setText(store.password);
    // No refused row used company 2, so the Tag of 2 checked below can only come from this login.
    company->setValue(2);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown[0].toStdString());
    EXPECT_TRUE(module.loaded());
    EXPECT_NE(QWidget::find(editor), nullptr);
    EXPECT_EQ(Application().Tag(), 2);
    EXPECT_EQ(password->text(), "");   // not kept once used
    // Comes after the checks on the editor and the Tag, which need the module loaded.
    module.unload();
    setMessageSink(old);
}

TEST(Login, QtsOwnButtonsSpeakSpanish)
{
    // Installed before the box is built, because the box sets its buttons' texts as it creates
    // them.
    ASSERT_TRUE(installSpanishQtTexts());
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    // Qt may mark a shortcut letter with '&'; without it "&Aceptar" compares equal to "Aceptar".
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text().remove(u'&'), QStringLiteral("Aceptar"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancelar"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(u'&'), QStringLiteral("Sí"));
}
