#pragma once
#include "Application.h"
#include "StoreAdmin.h"
#include "TempDir.h"
#include "Ugnnorma.h"
#include <QString>
#include <gtest/gtest.h>

// A master form's store and login: a real SQLite store with the demo data
// and ANA (companies 1 and 2), the application's company unset, and the
// login globals as the load writes them before a form is created. The
// globals are cleared after each test.
class MasterFormTest : public ::testing::Test
{
protected:
    static constexpr const char* kPassword = "clave de Ana";

    void SetUp() override
    {
        store = dir.file("vemora.sqlite");
        appserver::StoreAdmin admin(store);
        admin.upgrade();
        admin.addDemoData();
        admin.addUser({"ANA", "Ana Pérez", "A", {1, 2}}, kPassword, appserver::HashCost::Minimal);
        Application().setTag(0);
    }
    void TearDown() override
    {
        gStParUsu = gStParPas = gStParEmp = gStAliasCnx = gStProtocolo = QString();
        gStCodiUsua = gStPassUsua = gStCodiEmpr = gStTipoUsuario = QString();
    }

    // What the load writes before the form is created.
    void login(const QString& user, const QString& password, const QString& company)
    {
        gStProtocolo = QStringLiteral("local");
        gStAliasCnx = store;
        gStParUsu = user;
        gStParPas = password;
        gStParEmp = company;
    }

    TestDir dir;
    QString store;
};
