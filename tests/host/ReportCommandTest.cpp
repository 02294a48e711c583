// `vemora report` as a script runs it: the module loaded with the login, the
// parameter report of the login's company written to a file, no window, the
// status and the error stream telling how it went.
#include "DemoStore.h"
#include "OutputReaders.h"
#include "PdfTools.h"
#include "StoreAdmin.h"
#include "TempDir.h"
#include <QCoreApplication>
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
struct HostRun
{
    int status = -1;
    QString out;   // standard output and error stream together
};

// The host with no display and no platform chosen, and a home of the
// test's own, so that the demo store it makes is not the user's.
HostRun runHost(const TestDir& home, const QStringList& args, const QString& password = {}, const QString& locale = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "VEMORA_PASSWORD"})
        env.remove(name);
    if (!locale.isEmpty()) {
        for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANGUAGE"})
            env.remove(name);
        env.insert("LANG", locale);
    }
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.file("data"));
    if (!password.isEmpty())
        env.insert("VEMORA_PASSWORD", password);
    QProcess host;
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.setStandardInputFile(QProcess::nullDevice());
    host.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vemora"), args);
    HostRun r;
    if (!host.waitForFinished(60000)) {
        host.kill();
        host.waitForFinished();
        ADD_FAILURE() << "vemora " << args.join(' ').toStdString() << " did not end";
    }
    r.out = QString::fromLocal8Bit(host.readAll());
    r.status = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    return r;
}

QByteArray fileStart(const QString& file, int bytes)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
}

// The demo store, made in the test's home as --demo makes it.
appserver::DemoCredentials demoStoreIn(const TestDir& home)
{
    return appserver::ensureDemoStore(home.file("tienda.db"), home.file("tienda.password"));
}

QStringList loginTo(const appserver::DemoCredentials& store, int company)
{
    return {"--protocol", "local",    "--alias",   store.storeFile,
            "--user",     store.user, "--company", QString::number(company)};
}
}   // namespace

// --demo, with no display at all: the PDF replaces what the file held and
// reads back as the preview shows the report, under the header of demo
// company 1.
TEST(ReportCommand, DemoToPdfWithoutADisplay)
{
    TestDir home;
    const QString pdf = home.file("parametros.pdf");
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("un archivo anterior");
    }
    const HostRun r = runHost(home, {"report", "--demo", "--format", "pdf", "--out", pdf});
    ASSERT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_TRUE(fileStart(pdf, 5) == "%PDF-");

    const QString text = toolOutput("pdftotext", {"-layout", pdf, "-"});
    for (const char* t : {"Industrias Andinas S.A.S.", "NIT: 900123456", "Módulo - Parámetros de Indemnización",
                          "Limite UVT", "Número de Registros de Detalle: ", "Usuario: DEMO", "Vemora: VNmPInde"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
    // Company 1's parameter row comes first: limit 204, percentage 20, discount "Sí".
    const auto row = QRegularExpression(QStringLiteral("\\n204\\s+20\\s[^\\n]*(Sí|No)\\n")).match(text);
    EXPECT_EQ(row.captured(1), QString::fromUtf8("Sí")) << text.toStdString();
    // Another company's name stands only where its own parameter row names it.
    EXPECT_EQ(text.count("Comercializadora del Caribe"),
              text.count(QRegularExpression("Empresa: \\d+ Comercializadora del Caribe")));
    EXPECT_TRUE(text.contains("Empresa: 1 Industrias Andinas S.A.S.")) << text.toStdString();
    EXPECT_EQ(pdfInfo(pdf, "Author"), "FastReport");
    EXPECT_EQ(pdfInfo(pdf, "Subject"), "FastReport PDF export");

    // The demo's password, made on first use, is never shown.
    QFile password(home.file("data/vemora/demo.password"));
    ASSERT_TRUE(password.open(QIODevice::ReadOnly));
    const QString secret = QString::fromUtf8(password.readAll()).trimmed();
    ASSERT_FALSE(secret.isEmpty());
    EXPECT_FALSE(r.out.contains(secret));
}

// Under a Colombian locale the dates keep four-digit years, as the form
// and the grids show them; numbers keep the decimal comma.
TEST(ReportCommand, UnderAColombianLocaleDatesHaveFourDigitYears)
{
    TestDir home;
    const QString pdf = home.file("parametros.pdf");
    const HostRun r = runHost(home, {"report", "--demo", "--format", "pdf", "--out", pdf}, {}, "es_CO.UTF-8");
    ASSERT_EQ(r.status, 0) << r.out.toStdString();
    const QString text = toolOutput("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains("01/01/2024")) << "the demo's first range date\n" << text.toStdString();
    const QRegularExpression shortYear(QStringLiteral("\\b\\d{1,2}/\\d{1,2}/\\d{2}\\b(?!/)"));
    EXPECT_FALSE(shortYear.match(text).hasMatch()) << shortYear.match(text).captured().toStdString();
}

// With login flags the header is that of the company logged in to.
TEST(ReportCommand, SpreadsheetAndRtfOfTheLoginCompany)
{
    TestDir home;
    const appserver::DemoCredentials store = demoStoreIn(home);

    const QString xlsx = home.file("parametros.xlsx");
    HostRun r =
        runHost(home, loginTo(store, 2) + QStringList{"report", "--format", "xlsx", "--out", xlsx}, store.password);
    ASSERT_EQ(r.status, 0) << r.out.toStdString();
    const XlsxSheet sheet = readXlsxSheet(xlsx);
    EXPECT_FALSE(sheet.find("NIT: 800654321").isEmpty()) << sheet.xml.toStdString();
    EXPECT_TRUE(sheet.find("NIT: 900123456").isEmpty());
    const QString limit = sheet.find("204");
    ASSERT_FALSE(limit.isEmpty());
    EXPECT_EQ(sheet.cells[limit].type, "") << "the limit is a number cell";

    const QString rtf = home.file("parametros.rtf");
    r = runHost(home, loginTo(store, 3) + QStringList{"report", "--format", "rtf", "--out", rtf}, store.password);
    ASSERT_EQ(r.status, 0) << r.out.toStdString();
    const QByteArray bytes = fileStart(rtf, 1 << 20);
    EXPECT_TRUE(bytes.startsWith("{\\rtf1"));
    EXPECT_TRUE(bytes.contains("NIT: 860777888"));
    EXPECT_FALSE(r.out.contains(store.password));
}

// A company's logo is a PNG or a JPEG (the admin command takes both, by
// what the file holds whatever its name says): a JPEG one heads the report
// in every format, read by what its bytes are.
TEST(ReportCommand, AJpegLogoHeadsTheReportInEveryFormat)
{
    TestDir home;
    const appserver::DemoCredentials store = demoStoreIn(home);
    QImage picture(120, 60, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    appserver::CompanyChange change;
    change.logo = jpeg;
    appserver::StoreAdmin(store.storeFile).changeCompany(2, change);

    const auto report = [&](const char* format) {
        const QString file = home.file(QStringLiteral("jpeg.%1").arg(QLatin1String(format)));
        const HostRun r =
            runHost(home, loginTo(store, 2) + QStringList{"report", "--format", format, "--out", file}, store.password);
        EXPECT_EQ(r.status, 0) << format << ": " << r.out.toStdString();
        return file;
    };
    const QString pdf = report("pdf");
    EXPECT_EQ(fileStart(pdf, 1 << 22).count("/Subtype /Image"), pdfInfo(pdf, "Pages").toInt()) << "a logo a page";
    const QStringList media = zipEntries(report("xlsx")).filter(QStringLiteral("xl/media/"));
    EXPECT_EQ(media.size(), 1) << media.join(' ').toStdString();
    const QByteArray rtf = fileStart(report("rtf"), 1 << 22);
    EXPECT_TRUE(rtf.contains("\\pngblip") || rtf.contains("\\jpegblip")) << "no picture in the RTF";
}

// Every failure: a failure status, the reason once, no file, no password.
TEST(ReportCommand, FailsWithTheReasonAndLeavesNoFile)
{
    TestDir home;
    const appserver::DemoCredentials store = demoStoreIn(home);
    {
        QFile plain(home.file("archivo"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    const QString out = home.file("reporte.pdf");
    const QString underFile = home.file("archivo/reporte.pdf");
    const QString missingDir = home.file("no-existe/reporte.xlsx");
    const struct
    {
        const char* name;
        QStringList args;
        QString password;
        QString file;
        QString message;
    } cases[] = {
        {"unknown format",
         {"--demo", "--format", "doc", "--out", home.file("reporte.doc")},
         {},
         home.file("reporte.doc"),
         QStringLiteral("Formato desconocido \"doc\": use pdf, xlsx o rtf.")},
        {"no format",
         {"--demo", "--out", out},
         {},
         out,
         QStringLiteral("Falta el formato del reporte: use --format pdf, xlsx o rtf.")},
        {"no output file",
         {"--demo", "--format", "pdf"},
         {},
         out,
         QStringLiteral("Falta el archivo de salida: use --out ARCHIVO.")},
        {"no login",
         {"--format", "pdf", "--out", out},
         {},
         out,
         QStringLiteral("Falta el ingreso: use --demo o --protocol, --alias o --server, --user y --company.")},
        {"wrong password", loginTo(store, 1) + QStringList{"--format", "pdf", "--out", out}, "clave-equivocada", out,
         QStringLiteral("Usuario o contraseña no válidos.")},
        {"company not granted", loginTo(store, 7) + QStringList{"--format", "pdf", "--out", out}, store.password, out,
         QStringLiteral("La empresa 7 no existe.")},
        {"folder is a file", loginTo(store, 1) + QStringList{"--format", "pdf", "--out", underFile}, store.password,
         underFile, QStringLiteral("No se pudo escribir el archivo \"%1\"").arg(underFile)},
        {"missing folder", loginTo(store, 1) + QStringList{"--format", "xlsx", "--out", missingDir}, store.password,
         missingDir, QStringLiteral("No se pudo escribir el archivo \"%1\"").arg(missingDir)},
        {"stray argument",
         {"--demo", "--format", "pdf", "--out", out, "otro"},
         {},
         out,
         QStringLiteral("Sobra \"otro\": report no lleva más argumentos que sus opciones.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun r = runHost(home, QStringList{"report"} + c.args, c.password);
        EXPECT_NE(r.status, 0) << r.out.toStdString();
        EXPECT_EQ(r.out.count(c.message), 1) << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(c.file));
        EXPECT_FALSE(r.out.contains(store.password));
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(r.out.contains(c.password));
        }
    }
    // Nor anything half written beside them.
    const QStringList left = QDir(home.path()).entryList({"*reporte*", ".*reporte*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// The command is listed in the host's help, and has its own; no other
// command is taken for the window.
TEST(ReportCommand, HelpInSpanishAndNoOtherCommand)
{
    TestDir home;
    const HostRun general = runHost(home, {"--help"});
    EXPECT_EQ(general.status, 0);
    EXPECT_TRUE(general.out.contains("report")) << general.out.toStdString();
    EXPECT_TRUE(general.out.contains("Escribe el reporte de parámetros en un archivo")) << general.out.toStdString();
    EXPECT_TRUE(general.out.contains("Muestra esta ayuda."));

    const HostRun report = runHost(home, {"report", "--help"});
    EXPECT_EQ(report.status, 0);
    for (const char* t : {"--format <formato>", "Formato del reporte: pdf, xlsx o rtf.", "--out <archivo>", "--demo",
                          "--user <usuario>", "VEMORA_PASSWORD"})
        EXPECT_TRUE(report.out.contains(QString::fromUtf8(t))) << t << "\n" << report.out.toStdString();
    EXPECT_FALSE(report.out.contains("--size"));

    const HostRun unknown = runHost(home, {"reporte", "--demo"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.out.contains("Orden desconocida \"reporte\": la única orden es report (vemora --help)."))
        << unknown.out.toStdString();
}
