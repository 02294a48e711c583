// The plug-in as a host sees it: VErUrora.so opened with dlopen, its exports
// called through their C names, the framework's globals read from the one
// copy of the framework library in the process.
#include "Application.h"
#include "Exceptions.h"
#include "PluginExports.h"
#include "StringList.h"
#include "Ugnlibre.h"
#include "Ugnnorma.h"
#include "VErUrora.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// Records the module's objects as the application creates and releases
// them, and the editor's close, in one sequence.
class Lifecycle : public QObject
{
public:
    // The recorder must exist before the load it watches, as the objects are created inside that
    // call. Both connections have this as context, so they end with the recorder.
    Lifecycle()
    {
        connect(&Application(), &TApplication::componentInserted, this, [this](QObject* o) {
            // metaObject() is virtual: a signal sent from a base constructor or destructor would
            // record the base's name instead of the one in kCreated or kReleased.
            events << QStringLiteral("+") + o->metaObject()->className();
            if (o->isWidgetType())
                o->installEventFilter(this);
        });
        connect(&Application(), &TApplication::componentReleasing, this,
                [this](QObject* o) { events << QStringLiteral("-") + o->metaObject()->className(); });
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Close)
            events << QStringLiteral("close ") + o->metaObject()->className();
        // False passes the event on to the widget; true would swallow the close that is being
        // recorded.
        return false;
    }
    QStringList events;
};

const QStringList kCreated = {"+TDtmGnLibre", "+TDtmNmPinde", "+TFrmNmPInde", "+TRptNmPInde", "+TCaptura"};
// The reverse of kCreated, with the form's close falling after the report's release and before the
// form's own.
const QStringList kReleased = {"-TCaptura",    "-TRptNmPInde", "close TFrmNmPInde",
                               "-TFrmNmPInde", "-TDtmNmPinde", "-TDtmGnLibre"};
}   // namespace

// The plug-in and the store are set up once for the suite, while the module is unloaded after each
// test. The framework's globals are not reset in between, so a test that reads one first makes the
// load that sets it.
class PluginExports : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The editor's creation logs in: a real store with the test's user.
        storeDir_ = new QTemporaryDir;
        store_ = storeDir_->filePath(QStringLiteral("vemora.db"));
        // The user is granted companies 1 and 3, the two numbers the loads below pass.
        makeAdminStore(store_);
        openPlugin(x_);
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the store's folder too. The last TearDown has already
        // unloaded the module by then.
        delete storeDir_;
        storeDir_ = nullptr;
    }
    // Runs after a failed ASSERT as well, so the next test starts with nothing loaded. A second
    // unload after a test's own does nothing.
    void TearDown() override { x_.unload(); }

    // A load through the plain export, with the host's wide strings.
    WId load(const QString& params, const QString& versionFecha)
    {
        // The order is that of the export's arguments: protocol, alias, server, user, password,
        // company, extra parameters, then client version and date in one text.
        const QString args[] = {"local",        store_, "servidor:50051", kAdminUser,
                                kAdminPassword, "1",    params,           versionFecha};
        WideString w[8];
        for (int i = 0; i < 8; ++i)
            w[i] = toWideString(args[i]);
        const WId id = x_.load(0, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
        for (WideString s : w)
            SysFreeString(s);   // the module keeps copies
        return id;
    }
    QWidget* editor(WId id) { return QWidget::find(id); }

    static inline ModuleExports x_;
    static inline QTemporaryDir* storeDir_ = nullptr;
    static inline QString store_;
};

// An exact comparison, so a symbol that leaks out of the library fails the test just as a missing
// export does.
TEST_F(PluginExports, ExportsExactlyTheTwelveNames)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), pluginPath()});
    ASSERT_TRUE(nm.waitForFinished(10000));
    ASSERT_EQ(nm.exitCode(), 0);
    QStringList names;
    // nm prints address, type and name on a line, so the last word is the symbol.
    for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        names << line.split(u' ', Qt::SkipEmptyParts).last();
    names.sort();
    QStringList expected = {"VOpLoadDll",        "VOpLoadDllW",      "VOpUnLoadDll",      "getServerGuidNet",
                            "getServerNameNet",  "getServerPublicT", "getServerGuidNetW", "getServerNameNetW",
                            "getServerPublicTW", "CambiarAltura",    "CambiarTamano",     "CambiarTamanoW"};
    expected.sort();
    EXPECT_EQ(names, expected);
}

TEST_F(PluginExports, LoadTakesOverTheLoginAndCreatesInOrder)
{
    Lifecycle life;
    const WId id = load(QStringLiteral("k=5 \"AND x = 1\""), QStringLiteral("2.3.1;2024-03-05"));
    EXPECT_EQ(life.events, kCreated);

    EXPECT_EQ(gStParSrv, "servidor:50051");
    EXPECT_EQ(gStParUsu, "ADMIN");
    EXPECT_EQ(gStParPas, "clave-secreta");
    EXPECT_EQ(gStParEmp, "1");
    EXPECT_EQ(gStAliasCnx, store_);
    EXPECT_EQ(gStProtocolo, "local");
    ASSERT_NE(gSlParams, nullptr);
    // The quotes keep "AND x = 1" together as one entry and are dropped from it. That entry starts
    // with AND, so it is also the condition in gStParHpv.
    EXPECT_EQ(gSlParams->lines(), (QStringList{"k=5", "AND x = 1"}));
    EXPECT_EQ(gStParHpv, "AND x = 1");
    // The identity texts from here to the public key token are the module's own; none of them
    // comes from the arguments of the load.
    EXPECT_EQ(gStServerGUID, "{14B17789-3B55-4642-B671-204E3665E5D5}");
    EXPECT_EQ(gStServerName, "VNmPinde.VNmPindeDMR");
    EXPECT_EQ(gStServerGUIDNet, "{3515B776-1E3A-4997-BE71-EF21BEE2BEF7}");
    EXPECT_EQ(gStServerNameNet, "VNmPindeBD.VNmPinde");
    EXPECT_EQ(gStPublicKeyToken, "9a41e0b7c38d25e6");
    EXPECT_EQ(gStVersionCliente, "2.3.1");
    EXPECT_EQ(gStFechaCliente, "2024-03-05");

    QWidget* w = editor(id);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), "TFrmNmPInde");
    EXPECT_NE(DtmGnLibre, nullptr);

    // Drops the creation events, so that the next comparison sees the release alone.
    life.events.clear();
    x_.unload();
    EXPECT_EQ(life.events, kReleased);
    EXPECT_EQ(DtmGnLibre, nullptr);
    EXPECT_EQ(QWidget::find(id), nullptr);
    life.events.clear();
    x_.unload();   // not loaded: nothing
    EXPECT_TRUE(life.events.isEmpty());
}

TEST_F(PluginExports, BlankExtraParametersLeaveTheListAlone)
{
    load(QStringLiteral("uno dos"), QStringLiteral("1;d"));
    x_.unload();
    // Taken after the unload: the list outlives the module's objects, and the blank load must
    // leave this very object in place, not an equal copy.
    TStringList* before = gSlParams;
    ASSERT_NE(before, nullptr);
    load(QStringLiteral(" \t "), QStringLiteral("1;d"));
    // The blanks arrive untrimmed in gStParHpv, although they are not cut into entries.
    EXPECT_EQ(gStParHpv, " \t ");
    EXPECT_EQ(gSlParams, before);
    EXPECT_EQ(gSlParams->lines(), (QStringList{"uno", "dos"}));
}

TEST_F(PluginExports, WideLoadAndTheClientVersionSplit)
{
    // The cut is at the first semicolon: "7.1;2024;extra" gives version "7.1" and date
    // "2024;extra". Without a semicolon the whole text is the version and the date is empty.
    const struct
    {
        const char16_t* arg;
        const char* version;
        const char* date;
    } cases[] = {
        {u"7.1;2024-01-31", "7.1", "2024-01-31"},
        {u"7.1", "7.1", ""},
        {u"7.1;2024;extra", "7.1", "2024;extra"},
        {u";2024", "", "2024"},
        {u"7.1;", "7.1", ""},
        {u"", "", ""},
    };
    for (const auto& c : cases) {
        const WId id = x_.loadW(0, u"local", reinterpret_cast<const char16_t*>(store_.utf16()), u"srv", u"ADMIN",
                                u"clave-secreta", u"3", u"", c.arg);
        EXPECT_NE(editor(id), nullptr);
        EXPECT_EQ(gStProtocolo, "local");
        EXPECT_EQ(gStParEmp, "3");
        EXPECT_EQ(gStParHpv, "");
        EXPECT_EQ(gStVersionCliente, QString::fromUtf8(c.version)) << QString::fromUtf16(c.arg).toStdString();
        EXPECT_EQ(gStFechaCliente, QString::fromUtf8(c.date)) << QString::fromUtf16(c.arg).toStdString();
        x_.unload();
    }
    // No login at all: the arguments are taken over as empty texts, and the
    // editor's creation refuses to log in without a store.
    EXPECT_THROW(x_.loadW(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), Exception);
    // The user and the store of the last case above are gone, so the globals were overwritten
    // before the login was refused.
    EXPECT_TRUE(gStParUsu.isEmpty());
    EXPECT_TRUE(gStAliasCnx.isEmpty());
}

TEST_F(PluginExports, ASecondLoadReleasesTheEarlierSetFirst)
{
    Lifecycle life;
    const WId first = load(QString(), QStringLiteral("1;d"));
    life.events.clear();
    const WId second = load(QString(), QStringLiteral("2;e"));
    // The whole earlier set is released, its form closed included, before the first object of the
    // new set is created.
    EXPECT_EQ(life.events, kReleased + kCreated);
    EXPECT_EQ(QWidget::find(first), nullptr);
    EXPECT_NE(editor(second), nullptr);
    EXPECT_EQ(gStVersionCliente, "2");
}

TEST_F(PluginExports, ServerIdentityAnswersLoadedOrNot)
{
    const char16_t* a = nullptr;
    const char16_t* b = nullptr;
    x_.guidNetW(a);
    x_.guidNetW(b);
    // Compares the addresses, not the texts: the wide getters hand out one lasting string, the
    // same before a load, during it and after the unload. The caller must not free it.
    EXPECT_EQ(a, b);
    EXPECT_EQ(QString::fromUtf16(a), "{3515B776-1E3A-4997-BE71-EF21BEE2BEF7}");
    load(QString(), QStringLiteral("1;d"));
    x_.guidNetW(b);
    EXPECT_EQ(a, b);
    x_.unload();
    x_.guidNetW(b);
    EXPECT_EQ(a, b);

    const char16_t* name = nullptr;
    const char16_t* token = nullptr;
    x_.nameNetW(name);
    x_.publicTW(token);
    EXPECT_EQ(QString::fromUtf16(name), "VNmPindeBD.VNmPinde");
    EXPECT_EQ(QString::fromUtf16(token), "9a41e0b7c38d25e6");

    WideString s = toWideString(QStringLiteral("antes"));   // freed by the export
    x_.guidNet(s);
    EXPECT_EQ(fromWideString(s), "{3515B776-1E3A-4997-BE71-EF21BEE2BEF7}");
    // The same variable goes in again, holding the string of the previous call, which the export
    // replaces. A null one, as t below, is accepted too.
    x_.nameNet(s);
    EXPECT_EQ(fromWideString(s), "VNmPindeBD.VNmPinde");
    WideString t = nullptr;
    x_.publicT(t);
    EXPECT_EQ(fromWideString(t), "9a41e0b7c38d25e6");
    // The length counts the 16 characters of the token without the terminating zero.
    EXPECT_EQ(SysStringLen(t), 16u);
    // The last string in each variable belongs to the caller.
    SysFreeString(s);
    SysFreeString(t);
}

TEST_F(PluginExports, ResizeAndTheConversionErrorThatResizesNothing)
{
    QWidget* w = editor(load(QString(), QStringLiteral("1;d")));
    ASSERT_NE(w, nullptr);
    x_.tamano(640, 480);
    EXPECT_EQ(w->size(), QSize(640, 480));
    // Only the height changes; the width stays at the 640 set just before.
    x_.altura(300);
    EXPECT_EQ(w->size(), QSize(640, 300));
    // A dollar sign marks a hexadecimal number, and $320 is 3 * 256 + 2 * 16 = 800. A blank before
    // the number is accepted, one after it is not, as "700 " below shows.
    x_.tamanoW(QStringLiteral("$320"), QStringLiteral(" 200"));
    EXPECT_EQ(w->size(), QSize(800, 200));

    // The width is converted first, so with two bad texts the error names "ancho".
    const struct
    {
        const char* width;
        const char* height;
        const char* bad;
    } errors[] = {
        {"700", "x", "x"},
        {"ancho", "500", "ancho"},
        {"ancho", "alto", "ancho"},
        {"700 ", "500", "700 "},
    };
    for (const auto& e : errors) {
        try {
            x_.tamanoW(QString::fromUtf8(e.width), QString::fromUtf8(e.height));
            ADD_FAILURE() << "no error for " << e.width << ", " << e.height;
        } catch (const EConvertError& err) {
            EXPECT_EQ(err.message(), QStringLiteral("'%1' no es un valor entero válido").arg(QString::fromUtf8(e.bad)));
        }
        // Holds for the pair "700" and "x" too: both texts are converted before anything is
        // resized, so a good width is not applied alone.
        EXPECT_EQ(w->size(), QSize(800, 200));
    }

    // The editor is destroyed here, so w must not be used after this line.
    x_.unload();
    x_.tamano(100, 100);   // not loaded: nothing
    x_.altura(100);
}
