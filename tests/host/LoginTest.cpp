#include "Dialogs.h"
#include "LoginContext.h"
#include "LoginDialog.h"
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(Login, ProblemsAreFoundBeforeTheLoad)
{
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
    EXPECT_EQ(with([](LoginContext& c) { c.company = 40000; }),
              QStringLiteral("La empresa debe ser un número entre 0 y 32767."));
    for (const char* server : {"h:50051", "10.0.0.1:1"})
        EXPECT_EQ(with([&](LoginContext& c) { c.protocol = "grpc"; c.server = server; }), "") << server;
    for (const char* server : {"", "h", "h:", "h:0", "h:70000", ":50051", "h:50051:1"})
        EXPECT_EQ(with([&](LoginContext& c) { c.protocol = "grpc"; c.server = server; }),
                  QStringLiteral("El servidor debe escribirse SERVIDOR:PUERTO."))
            << server;
}

TEST(Login, TheLastLoadArgumentIsVersionAndBuildDate)
{
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+;\\d{4}-\\d{2}-\\d{2}$").match(clientVersionAndDate()).hasMatch())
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
    dlg.show();
    dlg.accept();   // no user yet
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("Falta el usuario."));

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
    setMessageSink(old);
}
