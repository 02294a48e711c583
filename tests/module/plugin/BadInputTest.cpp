// Texts and numbers a host should not send, handed to VErUrora.so through
// its exports: each gives a clear error or a sound result, never a crash.
#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "PluginExports.h"
#include "TempDir.h"
#include "Ugnnorma.h"
#include "VErUrora.h"
#include <QWidget>
#include <gtest/gtest.h>
#include <limits>
#include <utility>

namespace {

// The eight texts of a load, in the order of the exports' arguments.
enum Arg { Protocolo, Alias, Servidor, Usuario, Password, Empresa, Parametros, VersionFecha, ArgCount };
const char* const kArgNames[ArgCount] = {"protocolo", "alias",   "servidor",   "usuario",
                                         "password",  "empresa", "parametros", "versionFecha"};

struct Outcome
{
    bool loaded = false;
    QString error;   // the exception's message when refused
};

class PluginBadInput : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TestDir;
        store_ = dir_->file(QStringLiteral("vemora.db"));
        makeAdminStore(store_);
        openPlugin(x_);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        previousSink_ = setMessageSink([this](const MessageRequest& r) {
            shown << r.text;
            return MsgButton::Ok;
        });
    }
    void TearDown() override
    {
        x_.unload();
        setMessageSink(previousSink_);
    }

    static QStringList goodArgs()
    {
        return {QStringLiteral("local"),
                store_,
                QString(),
                kAdminUser,
                kAdminPassword,
                QStringLiteral("1"),
                QString(),
                QStringLiteral("1.0;2026-12-23")};
    }

    // Both loads with the same texts; the plain one gets a null wide string
    // where the text is null, an allocated empty one where it is empty.
    Outcome loadPlain(const QStringList& a)
    {
        WideString w[ArgCount];
        for (int i = 0; i < ArgCount; ++i)
            w[i] = a[i].isNull() ? nullptr : toWideString(a[i]);
        Outcome o = attempt([&] { return x_.load(0, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]); });
        for (WideString s : w)
            SysFreeString(s);
        return o;
    }
    Outcome loadWide(const QStringList& a)
    {
        const char16_t* p[ArgCount];
        for (int i = 0; i < ArgCount; ++i)
            p[i] = a[i].isNull() ? nullptr : reinterpret_cast<const char16_t*>(a[i].utf16());
        return attempt([&] { return x_.loadW(0, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]); });
    }
    template <class Load>
    Outcome attempt(Load load)
    {
        Outcome o;
        try {
            const WId id = load();
            o.loaded = QWidget::find(id) != nullptr;
        } catch (const Exception& e) {
            o.error = e.message();
        }
        x_.unload();
        return o;
    }

    static inline TestDir* dir_ = nullptr;
    static inline QString store_;
    static inline ModuleExports x_;
    MessageSink previousSink_;
    QStringList shown;
};

QString withChar(const QString& text, qsizetype at, char16_t c)
{
    QString s = text;
    s.insert(at, QChar(c));
    return s;
}

const QString kLong(100000, u'7');

// Null, empty and 100 000 characters in each argument, through both loads:
// the same outcome from each, a refusal in the framework's or the server's
// words, and nothing left loaded after one.
TEST_F(PluginBadInput, NullEmptyAndLongTextsInEveryArgument)
{
    const QString noAccess = QStringLiteral("El usuario ADMIN no tiene acceso a la empresa ");
    const QString badLogin = QStringLiteral("Usuario o contraseña no válidos.");
    const QString noAlias = QStringLiteral("No se indicó la base de datos de la conexión (alias vacío).");
    // The expected refusal for a null or empty text, then for a long one; empty: it loads.
    const struct
    {
        Arg arg;
        QString emptyError;
        QString longError;
    } cases[] = {
        {Protocolo, {}, QStringLiteral("Protocolo de conexión desconocido: '%1'.").arg(kLong)},
        {Alias, noAlias, QStringLiteral("No existe la base de datos '%1'.").arg(kLong)},
        {Servidor, {}, {}},
        {Usuario, badLogin, badLogin},
        {Password, badLogin, badLogin},
        {Empresa, noAccess + QStringLiteral("(vacía)."), noAccess + kLong + u'.'},
        {Parametros, {}, {}},
        {VersionFecha, {}, {}},
    };
    for (const auto& c : cases) {
        const struct
        {
            QString text;
            QString error;
        } texts[] = {{QString(), c.emptyError}, {QStringLiteral(""), c.emptyError}, {kLong, c.longError}};
        for (const auto& t : texts) {
            const char* form = t.text.isNull() ? " null" : t.text.isEmpty() ? " empty" : " long";
            SCOPED_TRACE(std::string(kArgNames[c.arg]) + form);
            QStringList a = goodArgs();
            a[c.arg] = t.text;
            for (const Outcome& o : {loadPlain(a), loadWide(a)}) {
                EXPECT_EQ(o.loaded, t.error.isEmpty());
                EXPECT_EQ(o.error, t.error);
                EXPECT_TRUE(Application().components().isEmpty());
            }
        }
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').left(300).toStdString();
}

// What a long text becomes once loaded: taken over whole.
TEST_F(PluginBadInput, LongExtraParametersAndVersionAreTakenOverWhole)
{
    QStringList a = goodArgs();
    a[Parametros] = QStringLiteral("uno \"AND x = '%1'\"").arg(kLong);
    a[VersionFecha] = kLong + u';' + kLong;
    WideString w[ArgCount];
    for (int i = 0; i < ArgCount; ++i)
        w[i] = toWideString(a[i]);
    EXPECT_NE(QWidget::find(x_.load(0, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7])), nullptr);
    for (WideString s : w)
        SysFreeString(s);
    EXPECT_EQ(gStParHpv, QStringLiteral("AND x = '%1'").arg(kLong));
    EXPECT_EQ(gStVersionCliente, kLong);
    EXPECT_EQ(gStFechaCliente, kLong);
}

// An unpaired surrogate would reach the store, the server and the password
// check as U+FFFD, and a zero would end a file name early: refused, naming
// the argument and the place, before any global changes.
TEST_F(PluginBadInput, UnpairedSurrogatesAndZerosAreRefusedBeforeAnythingChanges)
{
    const char* const words[ArgCount] = {"protocolo",
                                         "alias",
                                         "servidor",
                                         "usuario",
                                         "contraseña",
                                         "empresa",
                                         "parámetros adicionales",
                                         "versión y fecha del cliente"};
    const struct
    {
        char16_t c;
        const char* what;
    } flaws[] = {
        {0xD800, "un sustituto UTF-16 sin pareja"},
        {0xDFFF, "un sustituto UTF-16 sin pareja"},
        {0x0000, "un carácter nulo"},
    };
    ASSERT_TRUE(loadPlain(goodArgs()).loaded);
    for (int arg = 0; arg < ArgCount; ++arg) {
        for (const auto& f : flaws) {
            SCOPED_TRACE(std::string(kArgNames[arg]) + " " + f.what);
            QStringList a = goodArgs();
            a[arg] = withChar(arg == Servidor || arg == Parametros ? QStringLiteral("abc") : a[arg], 1, f.c);
            const QString expected = QStringLiteral("El argumento %1 de la carga del módulo tiene %2 en la posición 2.")
                                         .arg(QString::fromUtf8(words[arg]), QString::fromUtf8(f.what));
            EXPECT_EQ(loadPlain(a).error, expected);
            if (f.c != 0) {   // a zero ends the W load's text: it never arrives
                EXPECT_EQ(loadWide(a).error, expected);
            }
            EXPECT_EQ(gStParUsu, kAdminUser);
            EXPECT_EQ(gStAliasCnx, store_);
            EXPECT_EQ(gStParEmp, "1");
        }
    }
    // A surrogate pair is a character like any other.
    QStringList a = goodArgs();
    a[Parametros] = QStringLiteral("nota=\U0001F4C4");
    EXPECT_TRUE(loadPlain(a).loaded);
    EXPECT_TRUE(loadWide(a).loaded);
}

// The company is compared as the number it is with the granted ones: a
// text that would wrap to a granted company as 16 or 32 bits is refused, a
// number as a company that does not exist.
TEST_F(PluginBadInput, CompanyNumbersOutOfRange)
{
    for (const char* company : {"32768", "-32769", "65537", "-1", "0"}) {
        QStringList a = goodArgs();
        a[Empresa] = QString::fromUtf8(company);
        EXPECT_EQ(loadPlain(a).error, QStringLiteral("La empresa %1 no existe.").arg(QString::fromUtf8(company)));
    }
    for (const char* company : {"4294967297", "1.0", "0x1", "1 2", "１"}) {
        QStringList a = goodArgs();
        a[Empresa] = QString::fromUtf8(company);
        EXPECT_EQ(loadPlain(a).error,
                  QStringLiteral("El usuario ADMIN no tiene acceso a la empresa %1.").arg(QString::fromUtf8(company)));
    }
    for (const auto& [company, tag] : {std::pair{" 3 ", 3}, {"+3", 3}, {"03", 3}, {"1", 1}}) {
        QStringList a = goodArgs();
        a[Empresa] = QString::fromUtf8(company);
        EXPECT_TRUE(loadPlain(a).loaded) << company;
        EXPECT_EQ(Application().Tag(), tag) << company;
    }
}

// Sizes past any screen, negative or null, on the editor embedded as a host
// embeds it: Qt bounds them (the editor's minimum, 16 777 215 at most) and
// the window still paints; CambiarTamanoW refuses texts that are no 32-bit
// integer and resizes nothing.
TEST_F(PluginBadInput, ResizeExtremes)
{
    QStringList a = goodArgs();
    const char16_t* p[ArgCount];
    for (int i = 0; i < ArgCount; ++i)
        p[i] = reinterpret_cast<const char16_t*>(a[i].utf16());
    QWidget host;
    host.resize(800, 600);
    QWidget* editor = QWidget::find(x_.loadW(0, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]));
    ASSERT_NE(editor, nullptr);
    editor->setParent(&host);
    host.show();
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const struct
    {
        int w, h;
        QSize expected;
    } sizes[] = {
        {kMax, kMax, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)},
        {-5, -5, editor->minimumSize()},
        {kMin, kMin, editor->minimumSize()},
        {0, 0, editor->minimumSize()},
        {640, 480, QSize(640, 480).expandedTo(editor->minimumSize())},
    };
    for (const auto& s : sizes) {
        x_.tamano(s.w, s.h);
        EXPECT_EQ(editor->size(), s.expected) << s.w << "x" << s.h;
        EXPECT_FALSE(host.grab().isNull());
    }
    x_.altura(kMax);
    EXPECT_EQ(editor->height(), QWIDGETSIZE_MAX);
    x_.tamano(640, 480);
    const QSize before = editor->size();
    for (const QString& text : {kLong, withChar(QStringLiteral("12"), 1, 0xD800), QStringLiteral("2147483648"),
                                QStringLiteral("-2147483649"), QString()}) {
        EXPECT_THROW(x_.tamanoW(text, QStringLiteral("10")), EConvertError) << text.left(20).toStdString();
        EXPECT_EQ(editor->size(), before);
    }
    x_.unload();
}

}   // namespace
