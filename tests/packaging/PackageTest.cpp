// The Debian packages cpack makes of this build: what each holds and
// depends on, the programs run from wherever the packages are unpacked (the
// run paths are relative), the manual pages and the service's unit.
#include "TempDir.h"
#include "ToolRun.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Part of the package file names, and what the control data and --version are held to.
const QString kVersion = QStringLiteral(VEMORA_VERSION);

// Both packages are unpacked into one tree, and the cases read either the .deb files through
// dpkg-deb or that tree. The directory and the cpack result are shared by the whole suite, so a
// case writes its files under names of its own and must not alter the unpacked tree; one that
// needs a damaged installation works on a copy.
class PackageTest : public ::testing::Test
{
protected:
    // The packages are made and unpacked once for every case.
    static void SetUpTestSuite()
    {
        dir_ = new TestDir;
        // gzip keeps the test quick; the packages made by hand use xz.
        const ToolRun made =
            runTool(QStringLiteral(VEMORA_CPACK), {"--config", VEMORA_BUILD_DIR "/CPackConfig.cmake", "-B",
                                                   dir_->file("out"), "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip"});
        // Kept rather than checked here, so that SetUp can fail each case with cpack's own output.
        made_ = new ToolRun(made);
        // The daemon's package goes over the host's because the daemon uses libraries that the
        // host's package holds.
        for (const QString& name : {QStringLiteral("vemora"), QStringLiteral("vemora-appserver")}) {
            const QString deb = dir_->file(QStringLiteral("out/%1_%2_amd64.deb").arg(name, kVersion));
            // -x only extracts the files: no maintainer script runs, and nothing is registered
            // with the system's package database.
            runTool("dpkg-deb", {"-x", deb, root()});
        }
    }
    static void TearDownTestSuite()
    {
        delete made_;
        delete dir_;
    }
    // A fatal failure in SetUp keeps the case's body from running, so no case works on packages
    // that were not made.
    void SetUp() override { ASSERT_EQ(made_->status, 0) << made_->out.toStdString() << made_->err.toStdString(); }

    // For example, "vemora" at version V gives out/vemora_V_amd64.deb, the name cpack is expected
    // to have used.
    static QString deb(const QString& name)
    {
        return dir_->file(QStringLiteral("out/%1_%2_amd64.deb").arg(name, kVersion));
    }
    static QString root() { return dir_->file("root"); }

    // Path → permissions ("-rw-r-----") of every file the package holds.
    static QMap<QString, QString> contents(const QString& name)
    {
        QMap<QString, QString> files;
        const ToolRun listed = runTool("dpkg-deb", {"-c", deb(name)});
        // A fatal assertion needs a function returning void; here the failure is recorded and the
        // map comes back with whatever was listed.
        EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
        for (const QString& line : listed.out.split(u'\n', Qt::SkipEmptyParts)) {
            // A listing line holds permissions, owner, size, date, time and path, so the path is
            // the sixth field. Directories, whose permissions begin with 'd', are left out.
            const QStringList f = line.split(QRegularExpression("\\s+"));
            if (f.size() >= 6 && !f[0].startsWith(u'd'))
                files.insert(f[5].mid(1), f[0]);   // "./usr/bin/x" → "/usr/bin/x"
        }
        return files;
    }

    // Asked for a single field, dpkg-deb prints its value without the name; the trim drops the
    // line end. A field the package lacks comes back empty.
    static QString field(const QString& name, const QString& key)
    {
        return runTool("dpkg-deb", {"-f", deb(name), key}).out.trimmed();
    }

    // A run of an unpacked program (of the tree unpacked under `tree`) with a
    // home of its own and no display.
    static ToolRun runInstalled(const QString& program, const QStringList& args, const QString& tree = root())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without LD_LIBRARY_PATH the programs must find their libraries through their own run
        // paths, and without the display variables they must manage with no screen.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LD_LIBRARY_PATH"})
            env.remove(name);
        // Settings and data go to the test's directory, away from those of whoever runs the suite.
        // The cases share this home.
        env.insert("HOME", dir_->file("home"));
        env.insert("XDG_DATA_HOME", dir_->file("home/data"));
        env.insert("XDG_CONFIG_HOME", dir_->file("home/config"));
        return runTool(tree + "/usr/bin/" + program, args, env);
    }

private:
    // Made in SetUpTestSuite and deleted in TearDownTestSuite, so both are null outside the
    // suite's run.
    static inline TestDir* dir_ = nullptr;
    static inline ToolRun* made_ = nullptr;

protected:
    // The cases are classes derived from this one and can't reach the private pointer; they get
    // the directory as a reference.
    static TestDir& dir() { return *dir_; }
};

TEST_F(PackageTest, EachPackageHoldsItsOwnFiles)
{
    const QMap<QString, QString> host = contents("vemora");
    const QMap<QString, QString> daemon = contents("vemora-appserver");
    const QStringList hostFiles = {"/usr/bin/vemora",
                                   "/usr/lib/vemora/VErUrora.so",
                                   "/usr/lib/vemora/libvplatform_core.so",
                                   "/usr/lib/vemora/libvplatform.so",
                                   "/usr/lib/vemora/libOVemoraOPR.so",
                                   "/usr/lib/vemora/libZIDiDuduvAR.so",
                                   "/usr/lib/vemora/libvreport.so",
                                   "/usr/lib/vemora/libvappserver_api.so",
                                   "/usr/lib/vemora/libvappserver_core.so",
                                   "/usr/lib/vemora/libvappserver_grpc.so",
                                   "/usr/lib/vemora/libvappserver_grpc_client.so",
                                   "/usr/lib/vemora/libverurora_sheets.so",
                                   "/usr/lib/vemora/libvreport_xlsx.so",
                                   "/usr/lib/vemora/libzididuduvar_xlsx.so",
                                   "/usr/include/VErUrora.h",
                                   "/usr/include/WideString.h",
                                   "/usr/include/VPlatformExport.h",
                                   "/usr/share/applications/vemora.desktop",
                                   "/usr/share/icons/hicolor/scalable/apps/vemora.svg",
                                   "/usr/share/man/man1/vemora.1.gz"};
    const QStringList daemonFiles = {
        "/usr/bin/vemora-appserver", "/usr/lib/systemd/system/vemora-appserver.service", "/etc/vemora/appserver.conf",
        "/usr/share/doc/vemora-appserver/examples/appserver.conf", "/usr/share/man/man1/vemora-appserver.1.gz"};
    // Each list is checked both ways: dpkg refuses to install a package that would overwrite a
    // file of another one, so a path in both packages would keep them from being installed
    // together.
    for (const QString& f : hostFiles) {
        EXPECT_TRUE(host.contains(f)) << "vemora lacks " << f.toStdString();
        EXPECT_FALSE(daemon.contains(f)) << "vemora-appserver holds " << f.toStdString();
    }
    for (const QString& f : daemonFiles) {
        EXPECT_TRUE(daemon.contains(f)) << "vemora-appserver lacks " << f.toStdString();
        EXPECT_FALSE(host.contains(f)) << "vemora holds " << f.toStdString();
    }
    // Nothing of the build's tests, benchmarks or static pieces.
    for (const QString& f : host.keys() + daemon.keys())
        EXPECT_FALSE(f.contains("test") || f.contains("bench") || f.endsWith(".a")) << f.toStdString();
    // The configuration may come to hold the store's password.
    EXPECT_EQ(daemon.value("/etc/vemora/appserver.conf"), "-rw-r-----");
    // value() gives an empty string for a path the package lacks, so this also fails when the
    // program is missing.
    EXPECT_EQ(host.value("/usr/bin/vemora"), "-rwxr-xr-x");
}

TEST_F(PackageTest, ControlDataNamesWhatEachNeeds)
{
    EXPECT_EQ(field("vemora", "Package"), "vemora");
    EXPECT_EQ(field("vemora", "Version"), kVersion);
    const QString hostDepends = field("vemora", "Depends");
    // libsodium is linked into the server core (its argon2 memory mapped by the core's own code).
    for (const char* runtime : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6printsupport6", "libsqlite3-0",
                                "libqpdf", "libxlsxwriter", "libzip", "libcsv", "libgrpc++", "libprotobuf"})
        EXPECT_TRUE(hostDepends.contains(QLatin1String(runtime))) << runtime << " in " << hostDepends.toStdString();

    // The exact version on vemora keeps the daemon in step with the libraries it takes from that
    // package.
    const QString daemonDepends = field("vemora-appserver", "Depends");
    for (const QString& need : {QStringLiteral("vemora (= %1)").arg(kVersion), QStringLiteral("adduser"),
                                QStringLiteral("libpq5"), QStringLiteral("libqt6core6")})
        EXPECT_TRUE(daemonDepends.contains(need)) << need.toStdString() << " in " << daemonDepends.toStdString();
    // The daemon's package pulls no widget library of its own.
    EXPECT_FALSE(daemonDepends.contains("libqt6widgets6")) << daemonDepends.toStdString();

    // -e extracts the control files, which -x leaves out, into a directory of their own.
    const QString control = dir().file("control");
    ASSERT_EQ(runTool("dpkg-deb", {"-e", deb("vemora-appserver"), control}).status, 0);
    for (const char* script : {"postinst", "prerm", "postrm"}) {
        const QFileInfo f(control + "/" + script);
        EXPECT_TRUE(f.isExecutable()) << script;
        // sh -n parses the script without running it, so no user or directory is made on this
        // machine.
        const ToolRun parsed = runTool("sh", {"-n", f.filePath()});
        EXPECT_EQ(parsed.status, 0) << script << ": " << parsed.err.toStdString();
    }
    QFile postinst(control + "/postinst");
    ASSERT_TRUE(postinst.open(QIODevice::ReadOnly));
    const QString made = QString::fromUtf8(postinst.readAll());
    // The steps are looked for as text: the system user, its data directory closed to others, and
    // the group that may read the configuration.
    for (const char* step : {"adduser --system", "install -d -o vemora -g vemora -m 0750 /var/lib/vemora",
                             "chown root:vemora /etc/vemora/appserver.conf"})
        EXPECT_TRUE(made.contains(QLatin1String(step))) << step;
    // The whole list must be this one file. dpkg treats a conffile as the administrator's and does
    // not silently replace a changed one on upgrade.
    QFile conffiles(control + "/conffiles");
    ASSERT_TRUE(conffiles.open(QIODevice::ReadOnly));
    EXPECT_EQ(conffiles.readAll().trimmed(), "/etc/vemora/appserver.conf");
}

TEST_F(PackageTest, InstalledProgramsRunFromWhereverTheyAreUnpacked)
{
    // Status 0 already shows that the dynamic linker found every library the program is linked to.
    const ToolRun version = runInstalled("vemora", {"--version"});
    EXPECT_EQ(version.status, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith("vemora " + kVersion)) << version.out.toStdString();

    const ToolRun help = runInstalled("vemora-appserver", {"--help"});
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains("vemora-appserver serve")) << help.out.toStdString();

    // The module is found where the package puts it, beside its libraries,
    // and so are the ones it opens on the first file of a kind (the
    // workbook's): each format the README names.
    const QString pdf = dir().file("parametros.pdf");
    const ToolRun report = runInstalled("vemora", {"report", "--demo", "--format", "pdf", "--out", pdf});
    // Fatal, because the PDF is read back next.
    ASSERT_EQ(report.status, 0) << report.out.toStdString() << report.err.toStdString();
    // The "-" sends the extracted text to standard output, where runTool collects it.
    const ToolRun text = runTool("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.out.contains("NIT")) << text.out.toStdString();
    // These formats load further libraries when they are written; here it is enough that the run
    // succeeds and the file is not empty.
    for (const char* format : {"xlsx", "rtf"}) {
        const QString out = dir().file(QStringLiteral("parametros.%1").arg(QLatin1String(format)));
        const ToolRun written = runInstalled("vemora", {"report", "--demo", "--format", format, "--out", out});
        EXPECT_EQ(written.status, 0) << format << ": " << written.err.toStdString();
        EXPECT_GT(QFileInfo(out).size(), 0) << format;
    }

    // Every library of the project resolves inside the unpacked tree, the
    // ones opened only when first needed included.
    for (const QString& binary :
         {root() + "/usr/bin/vemora", root() + "/usr/bin/vemora-appserver", root() + "/usr/lib/vemora/VErUrora.so",
          root() + "/usr/lib/vemora/libverurora_sheets.so", root() + "/usr/lib/vemora/libvreport_xlsx.so",
          root() + "/usr/lib/vemora/libzididuduvar_xlsx.so"}) {
        // ldd lists what a binary is linked to, not what it opens while running, so the libraries
        // opened on demand are examined as binaries in their own right.
        const ToolRun ldd = runTool("ldd", {binary});
        EXPECT_FALSE(ldd.out.contains("not found")) << ldd.out.toStdString();
        for (const QString& line : ldd.out.split(u'\n')) {
            if (line.contains(QRegularExpression("lib(vplatform|vappserver|vreport|OVemoraOPR|ZIDiDuduvAR)"))) {
                // A line reads "libvreport.so => path". The path must lie in the unpacked tree; a
                // copy found in the build directory or on the system fails the case even though it
                // would load.
                EXPECT_TRUE(line.contains("=> " + root() + "/usr/")) << line.toStdString();
            }
        }
    }
}

// A library opened only on the first file of its kind that is not there
// (a package damaged, a file removed) fails that file with a Spanish reason
// that names it, and no file; the other formats still work.
TEST_F(PackageTest, AMissingWorkbookLibraryFailsTheWorkbookWithItsReason)
{
    // Works on a copy, since the other cases use the shared tree.
    const QString tree = dir().file("sin-libro");
    // The directory must exist before the copy: cp then puts usr inside it. Were it absent, cp
    // would make the tree itself the copy of usr, and the paths below would not exist.
    ASSERT_TRUE(QDir().mkpath(tree));
    ASSERT_EQ(runTool("cp", {"-a", root() + "/usr", tree}).status, 0);
    // Fatal: with the library still in place the export would succeed and the case would show
    // nothing about its absence.
    ASSERT_TRUE(QFile::remove(tree + "/usr/lib/vemora/libvreport_xlsx.so"));

    const QString xlsx = dir().file("sin-libro.xlsx");
    const ToolRun refused = runInstalled("vemora", {"report", "--demo", "--format", "xlsx", "--out", xlsx}, tree);
    // Exactly 1, an orderly refusal; a program that died while loading the library would end
    // otherwise.
    EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("No se pudo cargar la biblioteca que escribe libros de Excel"))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("libvreport_xlsx.so")) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(xlsx));

    const QString pdf = dir().file("sin-libro.pdf");
    // The same damaged tree still writes a PDF, which does not need the removed library.
    const ToolRun pdfRun = runInstalled("vemora", {"report", "--demo", "--format", "pdf", "--out", pdf}, tree);
    EXPECT_EQ(pdfRun.status, 0) << pdfRun.err.toStdString();
}

// The unpacked daemon serves a store it made, and the unpacked host reports
// from it over the network, through the client library it opens on demand.
TEST_F(PackageTest, InstalledHostReportsFromTheInstalledDaemon)
{
    const QString store = "sqlite:" + dir().file("servidor.db"), password = dir().file("demo.password");
    // init makes the store with the demo data and writes the demo user's password to the file,
    // from which the case reads it for the login below.
    const ToolRun init =
        runInstalled("vemora-appserver", {"init", "--store", store, "--demo", "--password-file", password});
    ASSERT_EQ(init.status, 0) << init.err.toStdString();
    QFile secret(password);
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    const QString demoPassword = QString::fromUtf8(secret.readAll()).trimmed();

    // A configuration of its own, empty, rather than the machine's.
    const QString config = dir().file("appserver.conf");
    // Opening for writing creates the empty file, and the unnamed QFile closes it at the end of
    // the statement, before the daemon starts.
    QFile(config).open(QIODevice::WriteOnly);
    QProcess daemon;
    // The announcement is then found whichever stream the daemon writes it to.
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system choose a free port, so the case can't collide with a server already
    // running; the port actually taken is read from the daemon's announcement.
    daemon.start(root() + "/usr/bin/vemora-appserver",
                 {"serve", "--config", config, "--store", store, "--listen", "127.0.0.1:0"});
    QString said;
    const QRegularExpression listening("escuchando en 127\\.0\\.0\\.1:(\\d+)");
    QRegularExpressionMatch m;
    // Output can arrive in pieces, so it is gathered and matched again after each one. The loop
    // ends on a match, when 20 seconds pass with no output, or when the daemon exits; the last two
    // leave no match and fail the assertion below.
    while (!(m = listening.match(said)).hasMatch() && daemon.waitForReadyRead(20000))
        said += QString::fromUtf8(daemon.readAll());
    ASSERT_TRUE(m.hasMatch()) << said.toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", dir().file("home"));
    env.insert("XDG_CONFIG_HOME", dir().file("home/config"));
    // The password travels in the environment, so it does not appear among the command's
    // arguments.
    env.insert("VEMORA_PASSWORD", demoPassword);
    const QString pdf = dir().file("remoto.pdf");
    const ToolRun report = runTool(root() + "/usr/bin/vemora",
                                   {"report", "--protocol", "grpc", "--server", "127.0.0.1:" + m.captured(1), "--user",
                                    "DEMO", "--company", "1", "--format", "pdf", "--out", pdf},
                                   env);
    // Stopped before the report is judged, so a failed assertion does not leave the daemon
    // running. The wait gives it up to 20 seconds to end, and the status request further down
    // relies on that.
    daemon.terminate();
    daemon.waitForFinished(20000);
    ASSERT_EQ(report.status, 0) << report.out.toStdString() << report.err.toStdString();
    EXPECT_TRUE(runTool("pdftotext", {pdf, "-"}).out.contains("NIT"));
    // With nobody listening on that port any more, status has to report failure.
    const ToolRun status = runInstalled("vemora-appserver", {"status", "--server", "127.0.0.1:" + m.captured(1)});
    EXPECT_EQ(status.status, 1) << "the daemon has stopped";
}

TEST_F(PackageTest, ManualPagesComeFromTheProgramsHelp)
{
    struct Case
    {
        QString page;
        // Pieces of the page's source, not of the page as displayed: .SH and .SS open sections and
        // subsections, and a hyphen is written \-, with the backslash doubled again for C++.
        QStringList texts;
    };
    const Case cases[] = {
        {"vemora",
         {".SH NOMBRE", "vemora \\- parámetros", "\\-\\-demo", ".SS vemora report", "\\-\\-format", "VEMORA_PASSWORD"}},
        {"vemora-appserver",
         {".SH NOMBRE", "vemora\\-appserver serve", "\\-\\-listen", ".SH CONFIGURACIÓN", "/etc/vemora/appserver.conf",
          "SIGHUP"}},
    };
    for (const Case& c : cases) {
        // -dc writes the unpacked page to standard output and leaves the compressed file in place.
        const ToolRun page = runTool("gzip", {"-dc", root() + "/usr/share/man/man1/" + c.page + ".1.gz"});
        ASSERT_EQ(page.status, 0) << page.err.toStdString();
        // The pages come from help printed during the build, and no path of the build directory
        // may stay in them.
        EXPECT_FALSE(page.out.contains(VEMORA_BUILD_DIR)) << c.page.toStdString();
        for (const QString& t : c.texts)
            EXPECT_TRUE(page.out.contains(t)) << c.page.toStdString() << " lacks " << t.toStdString();
    }
}

TEST_F(PackageTest, ServiceUnitIsHardenedAndVerifies)
{
    QFile unit(root() + "/usr/lib/systemd/system/vemora-appserver.service");
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    // These lines are checked before the tool is looked for, so they count even on a machine
    // without systemd-analyze.
    for (const char* line : {"ExecStart=/usr/bin/vemora-appserver serve", "User=vemora", "StateDirectory=vemora",
                             "NoNewPrivileges=yes", "PrivateTmp=yes", "ProtectSystem=strict", "ProtectHome=yes",
                             "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX", "LimitNOFILE=65536",
                             "ExecReload=/bin/kill -HUP $MAINPID"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;

    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    // verify wants the program where ExecStart names it: the unpacked one.
    const QString copy = dir().file("vemora-appserver.service");
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // replace() changes the string it is called on, so it works on a copy of the constant text.
    // ExecStart then names a program that exists, as verify demands.
    out.write(QString(text).replace("/usr/bin/vemora-appserver", root() + "/usr/bin/vemora-appserver").toUtf8());
    // Closing flushes the file, which the tool is about to read.
    out.close();
    const ToolRun verified = runTool(analyze, {"verify", "--man=no", copy});
    EXPECT_EQ(verified.status, 0) << verified.err.toStdString();
    // Messages about other units of the machine are let pass; one that names this unit fails the
    // case even when the status is 0.
    EXPECT_FALSE(verified.err.contains("vemora-appserver.service:")) << verified.err.toStdString();
}

}   // namespace
