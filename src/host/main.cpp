// vemora: the host that loads the VErUrora module, hands it the login and
// shows its editor.
#include "Application.h"
#include "DemoSetup.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "HostLog.h"
#include "HostWindow.h"
#include "LoginContext.h"
#include "LoginDialog.h"
#include "ModuleLibrary.h"
#include "PasswordPrompt.h"
#include "TerminationSignals.h"
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QInputDialog>
#include <QTextStream>
#include <cstdio>
#include <cstring>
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

// The login from the flags, from the demo, or from the dialog; none when the
// user gives up.
std::optional<LoginContext> obtainLogin(const QCommandLineParser& p, const Options& o)
{
    LoginContext c;
    c.params = p.value(o.params);
    if (p.isSet(o.demo)) {
        const DemoLogin d = prepareDemoLogin();
        c.alias = d.alias;
        c.user = d.user;
        c.password = d.password;
        c.company = d.company;
        return c;
    }
    const bool fromFlags = p.isSet(o.protocol) || p.isSet(o.alias) || p.isSet(o.server) || p.isSet(o.user)
        || p.isSet(o.company);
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
    if (!fromFlags) {
        LoginDialog dlg(c);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.login();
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

    Options o;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vemora: parámetros de indemnización."));
    parser.addHelpOption();
    parser.addOption(QCommandLineOption("version", "Muestra la versión."));
    parser.addOptions({o.demo, o.protocol, o.alias, o.server, o.user, o.company, o.params, o.size});
    parser.process(app);
    if (!interactive()) {
        // Nobody could answer a box here: messages go to the error stream.
        setMessageSink([](const MessageRequest& r) {
            std::fprintf(stderr, "%s\n", r.text.toLocal8Bit().constData());
            return r.kind == MsgKind::Confirmation ? MsgButton::Yes : MsgButton::Ok;
        });
    }

    std::optional<LoginContext> login;
    std::unique_ptr<ModuleLibrary> module;
    const bool ready = Application().guard([&] {
        login = obtainLogin(parser, o);
        if (login)
            module = std::make_unique<ModuleLibrary>(ModuleLibrary::besideExecutable());
    });
    if (!ready)
        return 1;
    if (!login)
        return 0;

    Application().setTag(login->company);
    HostWindow window(*module);
    window.resize(initialSize(parser, o));
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window, &QWidget::close);

    WId editor = 0;
    if (!Application().guard([&] { editor = module->load(*login); }))
        return 1;
    qCInfo(lcHost, "cargado");
    login->password.fill(u'\0');
    if (!window.embed(editor)) {
        ShowErrorMessage(QStringLiteral("El módulo no entregó una ventana de este proceso."));
        return 1;
    }
    window.show();
    const int rc = app.exec();
    window.unloadModule();
    return rc;
}
