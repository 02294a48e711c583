// A host other than vemora: it opens the plug-in itself, calls the load with
// a login and never touches the application's Tag. The current company is
// the login's all the same.
#include "Application.h"
#include "DemoStore.h"
#include "TempDir.h"
#include "VErUrora.h"
#include <QCoreApplication>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(OtherHost, TheCompanyComesFromTheLogin)
{
    TestDir dir;
    const appserver::DemoCredentials store =
        appserver::ensureDemoStore(dir.file("vemora.db"), dir.file("vemora.password"));
    const QString plugin = QCoreApplication::applicationDirPath() + QStringLiteral("/VErUrora.so");
    // RTLD_NOW resolves every function the plug-in needs here, so a missing one fails at this line
    // with dlerror()'s text. RTLD_LOCAL keeps its names out of the global scope; the entry points
    // come from dlsym.
    void* lib = dlopen(plugin.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // decltype takes only the pointer types from the header, so the test needs no link to the
    // functions themselves.
    auto load = reinterpret_cast<decltype(&VOpLoadDllW)>(dlsym(lib, "VOpLoadDllW"));
    auto unload = reinterpret_cast<decltype(&VOpUnLoadDll)>(dlsym(lib, "VOpUnLoadDll"));
    ASSERT_TRUE(load && unload);

    const auto u16 = [](const QString& s) { return s.toStdU16String(); };
    // Two different companies in turn: a Tag left at 3 by the first load would fail the second
    // round.
    for (const char* company : {"3", "2"}) {
        // The array owns the strings, so the c_str() pointers stay valid for the whole call. The
        // company travels as text.
        const std::u16string args[] = {u"local",
                                       u16(store.storeFile),
                                       u"",
                                       u16(store.user),
                                       u16(store.password),
                                       u16(QString::fromLatin1(company)),
                                       u"",
                                       u"1.0.0;2025-01-31"};
        const WId editor = load(0, args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(), args[4].c_str(),
                                args[5].c_str(), args[6].c_str(), args[7].c_str());
        EXPECT_NE(QWidget::find(editor), nullptr);
        EXPECT_EQ(Application().Tag(), QString::fromLatin1(company).toInt()) << company;
        unload();
    }
}
