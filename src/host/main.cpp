// vemora: the host that loads the VErUrora module, hands it the login and
// shows its editor.
#include "Application.h"
#include "DemoSetup.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "FocusLog.h"
#include "HostLog.h"
#include "HostWindow.h"
#include "LoginContext.h"
#include "LoginDialog.h"
#include "ModuleLibrary.h"
#include "PasswordPrompt.h"
#include "QtTexts.h"
#include "TerminationSignals.h"
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QInputDialog>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {
struct Options
{
    QCommandLineOption demo{"demo", "Abre la demostración incluida (base local de ejemplo)."};
    QCommandLineOption protocol{"protocol", "local o grpc.", "protocolo"};
    QCommandLineOption alias{"alias", "local: el archivo SQLite.", "alias"};
    QCommandLineOption server{"server", "grpc: SERVIDOR:PUERTO.", "servidor"};
    QCommandLineOption user{"user", "Usuario.", "usuario"};
    QCommandLineOption company{"company", "Código de la empresa.", "empresa"};
    QCommandLineOption params{"params", "Parámetros adicionales.", "texto"};
    QCommandLineOption size{"size", "Tamaño inicial de la ventana, ANCHOxALTO.", "tamaño"};
};

bool interactive()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

std::optional<QString> askPassword(const QString& user)
{
    if (qEnvironmentVariableIsSet("VEMORA_PASSWORD"))
        return qEnvironmentVariable("VEMORA_PASSWORD");
    if (!interactive())
        return readPasswordLine();
    bool ok = false;
    const QString pw = QInputDialog::getText(nullptr, QStringLiteral("Vemora"),
                                             QStringLiteral("Contraseña de %1:").arg(user), QLineEdit::Password,
                                             QString(), &ok);
    if (!ok)
        return std::nullopt;
    return pw;
}

bool loginFlagsGiven(const QCommandLineParser& p, const Options& o)
{
    return p.isSet(o.demo) || p.isSet(o.protocol) || p.isSet(o.alias) || p.isSet(o.server) || p.isSet(o.user)
        || p.isSet(o.company);
}

// What the flags say of the login, the password aside.
LoginContext loginFromFlags(const QCommandLineParser& p, const Options& o)
{
    LoginContext c;
    c.params = p.value(o.params);
    if (p.isSet(o.protocol))
        c.protocol = p.value(o.protocol);
    c.alias = p.value(o.alias);
    c.server = p.value(o.server);
    c.user = p.value(o.user);
    if (p.isSet(o.company)) {
        // A text that is no number is out of range, and the login's own check says so.
        bool ok = false;
        const int company = p.value(o.company).toInt(&ok);
        c.company = ok ? company : -1;
    }
    return c;
}

// The whole login from the demo or from the flags; none when the user gives
// up at the password prompt.
std::optional<LoginContext> loginWithoutDialog(const QCommandLineParser& p, const Options& o)
{
    LoginContext c = loginFromFlags(p, o);
    if (p.isSet(o.demo)) {
        const DemoLogin d = prepareDemoLogin();
        c.protocol = QStringLiteral("local");
        c.alias = d.alias;
        c.user = d.user;
        c.password = d.password;
        c.company = d.company;
        return c;
    }
    const QString problem = c.problem();
    if (!problem.isEmpty())
        throw Exception(problem);
    const auto pw = askPassword(c.user);
    if (!pw)
        return std::nullopt;
    c.password = *pw;
    return c;
}

QString messageOf(const std::exception& e)
{
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->message();
    return QString::fromUtf8(e.what());
}

// One step of a start-up from flags or the demo. A failure is shown and
// answers false; on a display it also goes to the error stream, for whoever
// started the host from a script (offscreen, boxes go there already).
bool startStep(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        if (interactive())
            std::fprintf(stderr, "%s\n", messageOf(e).toLocal8Bit().constData());
        Application().handleException(e);
    } catch (...) {
        Application().handleException(Exception(QStringLiteral("Error desconocido.")));
    }
    return false;
}

QSize initialSize(const QCommandLineParser& p, const Options& o)
{
    const QStringList wh = p.value(o.size).split(u'x');
    if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
        return QSize(wh[0].toInt(), wh[1].toInt());
    return QSize(1000, 700);
}
} // namespace

int main(int argc, char** argv)
{
    // Answered before any window system is needed.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vemora %s (%s)\n", VEMORA_VERSION, VEMORA_BUILD_DATE);
            return 0;
        }

    VApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vemora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEMORA_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vemora"));
    installSpanishQtTexts();

    Options o;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vemora: parámetros de indemnización."));
    parser.addHelpOption();
    parser.addOption(QCommandLineOption("version", "Muestra la versión."));
    parser.addOptions({o.demo, o.protocol, o.alias, o.server, o.user, o.company, o.params, o.size});
    parser.process(app);
    logFocusChanges();
    if (!interactive()) {
        // Nobody could answer a box here: messages go to the error stream.
        setMessageSink([](const MessageRequest& r) {
            std::fprintf(stderr, "%s\n", r.text.toLocal8Bit().constData());
            return r.kind == MsgKind::Confirmation ? MsgButton::Yes : MsgButton::Ok;
        });
    }

    // Without login flags the dialog asks, and asks again until the module
    // accepts the login or the user gives up; with them a refused login ends
    // the host with an error.
    const bool fromDialog = !loginFlagsGiven(parser, o);
    std::optional<LoginContext> login;
    std::unique_ptr<ModuleLibrary> module;
    const bool ready = startStep([&] {
        if (!fromDialog)
            login = loginWithoutDialog(parser, o);
        if (fromDialog || login)
            module = std::make_unique<ModuleLibrary>(ModuleLibrary::besideExecutable());
    });
    if (!ready)
        return 1;
    if (!module)
        return 0;

    HostWindow window(*module);
    window.resize(initialSize(parser, o));
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window, &QWidget::close);
    QObject::connect(&window, &HostWindow::editorPainted, &window, [] { qCInfo(lcHost, "pintado"); });

    WId editor = 0;
    if (fromDialog) {
        LoginDialog dialog(loginFromFlags(parser, o));
        dialog.setAttempt([&](const LoginContext& c) { editor = module->load(c); });
        QObject::connect(&termination, &TerminationSignals::terminationRequested, &dialog, &QDialog::reject);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    } else {
        const bool loaded = startStep([&] { editor = module->load(*login); });
        login->password.fill(u'\0');
        if (!loaded)
            return 1;
    }
    qCInfo(lcHost, "cargado");
    if (!window.embed(editor)) {
        ShowErrorMessage(QStringLiteral("El módulo no entregó una ventana de este proceso."));
        return 1;
    }
    window.show();
    const int rc = app.exec();
    window.unloadModule();
    return rc;
}
