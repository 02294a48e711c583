// vemora: the host that loads the VErUrora module, hands it the login and
// shows its editor; `vemora report` writes the module's parameter report to
// a file instead, with no window.
#include "Application.h"
#include "DemoSetup.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "FocusLog.h"
#include "HeadlessReport.h"
#include "HostLog.h"
#include "HostStyle.h"
#include "HostWindow.h"
#include "LastLogin.h"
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
    QCommandLineOption format{"format", "Formato del reporte: pdf, xlsx o rtf.", "formato"};
    QCommandLineOption out{"out", "Archivo del reporte; si ya existe, se reemplaza.", "archivo"};
    // Qt's own help option describes itself in English whatever the language.
    QCommandLineOption help{{"h", "help"}, "Muestra esta ayuda."};

    QList<QCommandLineOption> login() const { return {demo, protocol, alias, server, user, company, params}; }
};

const QString reportCommand = QStringLiteral("report");

// What the arguments ask for, read before the application object exists:
// the report, the help and a mistaken command need no display. Mistakes in
// the arguments are left to the parse that follows.
struct Invocation
{
    QString command;   // empty for the window
    bool help = false;
};

Invocation invocationOf(int argc, char** argv, const Options& o)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser p;
    p.addOptions(o.login());
    p.addOptions({o.size, o.format, o.out, o.help});
    p.parse(args);
    return {p.positionalArguments().value(0), p.isSet(o.help)};
}

void describeWindow(QCommandLineParser& p, const Options& o)
{
    p.setApplicationDescription(QStringLiteral("Vemora: parámetros de indemnización."));
    p.addOptions(o.login());
    p.addOption(o.size);
    p.addPositionalArgument(reportCommand,
                            QStringLiteral("Escribe el reporte de parámetros en un archivo, sin abrir ventanas "
                                           "(vemora report --help)."),
                            QStringLiteral("[report]"));
}

void describeReport(QCommandLineParser& p, const Options& o)
{
    p.setApplicationDescription(
        QStringLiteral("Vemora: escribe el reporte de parámetros de indemnización de la empresa del ingreso "
                       "en un archivo PDF, XLSX o RTF, sin abrir ventanas. La contraseña se toma de "
                       "VEMORA_PASSWORD o se pide en la terminal."));
    p.addPositionalArgument(reportCommand, QStringLiteral("Escribe el reporte."), QStringLiteral("report"));
    p.addOptions(o.login());
    p.addOptions({o.format, o.out});
}

bool interactive()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Without a dialog (no display, or a command that opens no window) the
// password is read from the terminal.
std::optional<QString> askPassword(const QString& user, bool dialog)
{
    if (qEnvironmentVariableIsSet("VEMORA_PASSWORD"))
        return qEnvironmentVariable("VEMORA_PASSWORD");
    if (!dialog || !interactive())
        return readPasswordLine();
    bool ok = false;
    const QString pw =
        QInputDialog::getText(nullptr, QStringLiteral("Vemora"), QStringLiteral("Contraseña de %1:").arg(user),
                              QLineEdit::Password, QString(), &ok);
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
std::optional<LoginContext> loginWithoutDialog(const QCommandLineParser& p, const Options& o,
                                               bool passwordDialog = true)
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
    const auto pw = askPassword(c.user, passwordDialog);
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

// `vemora report`: the report of the login's company written to the file,
// or the reason on the error stream and a failure status.
int runReport(const QCommandLineParser& p, const Options& o)
{
    const ReportRequest request{p.value(o.format).trimmed().toLower(), p.value(o.out)};
    std::optional<LoginContext> login;
    int status = 1;
    try {
        // What the command asks is checked before any password is asked for.
        if (!p.positionalArguments().mid(1).isEmpty())
            throw Exception(QStringLiteral("Sobra \"%1\": report no lleva más argumentos que sus opciones.")
                                .arg(p.positionalArguments().at(1)));
        const QString problem = request.problem();
        if (!problem.isEmpty())
            throw Exception(problem);
        if (!loginFlagsGiven(p, o))
            throw Exception(QStringLiteral("Falta el ingreso: use --demo o --protocol, --alias o --server, "
                                           "--user y --company."));
        login = loginWithoutDialog(p, o, false);
        ModuleLibrary module(ModuleLibrary::besideExecutable());
        writeReportWithoutWindow(module, *login, request);
        status = 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", messageOf(e).toLocal8Bit().constData());
    } catch (...) {
        std::fprintf(stderr, "Error desconocido.\n");
    }
    if (login)
        login->password.fill(u'\0');
    return status;
}

QSize initialSize(const QCommandLineParser& p, const Options& o)
{
    const QStringList wh = p.value(o.size).split(u'x');
    if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
        return QSize(wh[0].toInt(), wh[1].toInt());
    return QSize(1000, 700);
}
}   // namespace

int main(int argc, char** argv)
{
    // Answered before any window system is needed.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vemora %s (%s)\n", VEMORA_VERSION, VEMORA_BUILD_DATE);
            return 0;
        }

    Options o;
    const Invocation invocation = invocationOf(argc, argv, o);
    const QString& command = invocation.command;
    // The report opens no window: it needs no display, and shows nothing on
    // one; nor do the help and a mistaken command.
    if ((!command.isEmpty() || invocation.help) && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    VApplication app(argc, argv);
    QApplication::setStyle(new HostStyle);
    QCoreApplication::setApplicationName(QStringLiteral("vemora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEMORA_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vemora"));
    installSpanishQtTexts();

    QCommandLineParser parser;
    parser.addOption(o.help);
    parser.addOption(QCommandLineOption("version", "Muestra la versión."));
    if (command == reportCommand)
        describeReport(parser, o);
    else
        describeWindow(parser, o);
    parser.process(app);
    if (parser.isSet(o.help))
        parser.showHelp(0);
    if (!command.isEmpty() && command != reportCommand) {
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("Orden desconocida \"%1\": la única orden es report (vemora --help).")
                         .arg(command)
                         .toLocal8Bit()
                         .constData());
        return 1;
    }
    if (command == reportCommand || !interactive()) {
        // Nobody could answer a box here: messages go to the error stream.
        setMessageSink([](const MessageRequest& r) {
            std::fprintf(stderr, "%s\n", r.text.toLocal8Bit().constData());
            return r.kind == MsgKind::Confirmation ? MsgButton::Yes : MsgButton::Ok;
        });
    }
    if (command == reportCommand)
        return runReport(parser, o);
    logFocusChanges();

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
        // No login flags: the dialog starts from the last login it had accepted.
        LoginContext initial = lastLogin::load();
        initial.params = parser.value(o.params);
        LoginDialog dialog(initial);
        dialog.setAttempt([&](const LoginContext& c) { editor = module->load(c); });
        QObject::connect(&termination, &TerminationSignals::terminationRequested, &dialog, &QDialog::reject);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
        lastLogin::save(dialog.login());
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
