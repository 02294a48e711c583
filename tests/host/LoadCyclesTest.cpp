// The host's own path, load after load in one process: the demo store, the
// module opened beside the executable, the editor embedded in the host's
// window, painted, and unloaded when the window closes. After a warm-up,
// nothing may pile up from one cycle to the next: memory, open files,
// windows and the module's objects all come back to where they were, also
// after the editor wrote the files whose writers are libraries it opens with
// the first one, which stay open while the module comes and goes.
//
// 1000 cycles by default (about 15 s), 200 under a sanitizer, whose leak
// report is what counts there; VEMORA_LOAD_CYCLES sets another number (a
// few dozen under valgrind), VEMORA_LOAD_CYCLES_REPORT=1 prints the figures.
#include "Application.h"
#include "DemoSetup.h"
#include "Exceptions.h"
#include "HostWindow.h"
#include "LoginContext.h"
#include "ModuleLibrary.h"
#include "StoreAdmin.h"
#include "TempDir.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

namespace {

// Memory figures mean little under a sanitizer (its quarantine holds freed
// blocks on purpose) or under valgrind; its own leak report speaks there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

constexpr int kWarmUpCycles = 20;
constexpr int kDefaultCycles = kMemoryIsMeasurable ? 1000 : 200;
// Growth allowed between the end of the warm-up and the last cycle, over
// the whole run: 3 KB left behind by each cycle exceeds it at 1000 cycles,
// while the allocator's slack and Qt's own caches (half a megabyte) stay
// well inside. Fewer than 100 cycles say too little to be checked.
constexpr long kRssAllowanceKb = 3 * 1024;

long residentKb()
{
    malloc_trim(0);   // freed memory the allocator still holds is not a leak
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int openFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

int cyclesToRun()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VEMORA_LOAD_CYCLES", &ok);
    return ok && n > 0 ? n : kDefaultCycles;
}

// Triggers the editor's command `name`, whose save dialog is answered with
// `file` as a user types it.
void saveThrough(QWidget* editor, const char* name, const QString& file)
{
    auto* command = editor->findChild<QAction*>(QLatin1String(name));
    ASSERT_NE(command, nullptr) << name;
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();
        answered = true;
    });
    command->trigger();
    EXPECT_TRUE(answered) << name << ": no save dialog";
    EXPECT_TRUE(QFileInfo(file).size() > 0) << name << ": " << file.toStdString();
}

// The files whose writers are libraries opened with the first of them: the
// browse grid's workbook and the ranges' workbook and CSV file.
// New files each time: a file that is there would be asked about.
void exportFiles(QWidget* editor, const QString& folder)
{
    static int run = 0;
    const QString stem = folder + QStringLiteral("/%1-").arg(++run);
    saveThrough(editor, "Exportar", stem + QStringLiteral("grilla.xlsx"));
    saveThrough(editor, "ExportarRangos1", stem + QStringLiteral("rangos.xlsx"));
    saveThrough(editor, "ExportarRangos1", stem + QStringLiteral("rangos.csv"));
}

// The host's window for one load: the editor embedded, shown, painted once
// with the data its creation opened, then the window closed (which unloads)
// and deleted. The editor's handle is answered for the checks after it.
// With `exportsTo`, the editor writes its files there before it goes.
WId runOneCycle(ModuleLibrary& module, const LoginContext& login, const QString& exportsTo = {})
{
    auto* window = new HostWindow(module);
    window->resize(900, 600);
    QEventLoop painted;
    QObject::connect(window, &HostWindow::editorPainted, &painted, &QEventLoop::quit);
    QTimer::singleShot(10000, &painted, &QEventLoop::quit);
    const WId editor = module.load(login);
    EXPECT_TRUE(window->embed(editor));
    window->show();
    painted.exec();
    if (!exportsTo.isEmpty())
        exportFiles(QWidget::find(editor), exportsTo);
    window->close();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return editor;
}

// A login the module refuses once the user has logged in (a company not
// granted): the objects made before the refusal go with the host's unload.
void refusedLoad(ModuleLibrary& module, const LoginContext& login)
{
    EXPECT_THROW(module.load(login), Exception);
    EXPECT_FALSE(module.loaded());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Counts
{
    int topLevel = 0;
    int widgets = 0;
    int components = 0;
    bool operator==(const Counts&) const = default;
};

Counts liveObjects()
{
    return {int(QApplication::topLevelWidgets().size()), int(QApplication::allWidgets().size()),
            int(Application().components().size())};
}

void PrintTo(const Counts& c, std::ostream* os)
{
    *os << "{top-level " << c.topLevel << ", widgets " << c.widgets << ", components " << c.components << "}";
}

}   // namespace

TEST(LoadCycles, NothingPilesUpFromOneLoadToTheNext)
{
    TestDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    // The save dialogs of the exports are Qt's own, which the test answers.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const DemoLogin demo = prepareDemoLogin();
    // The demo user's password check is slow on purpose; a second user of
    // the same store, checked at the lowest cost, keeps a thousand logins
    // within the test's time.
    {
        appserver::StoreAdmin admin(demo.alias);
        admin.addUser({QStringLiteral("CICLOS"), QStringLiteral("Ciclos de carga"), QStringLiteral("A"), {1, 2, 3}},
                      QStringLiteral("clave de ciclos"), appserver::HashCost::Minimal);
    }
    LoginContext login;
    login.alias = demo.alias;
    login.user = QStringLiteral("CICLOS");
    login.password = QStringLiteral("clave de ciclos");
    login.company = demo.company;
    ASSERT_TRUE(login.problem().isEmpty()) << login.problem().toStdString();

    LoginContext refused = login;
    refused.company = 0;

    ModuleLibrary module(ModuleLibrary::besideExecutable());
    const Counts before = liveObjects();
    // The libraries that write files are opened while the module is loaded
    // and stay open when it goes: the next loads find them open.
    for (int i = 0; i < kWarmUpCycles; ++i) {
        runOneCycle(module, login, i % 10 == 0 ? dir.path() : QString());
        refusedLoad(module, refused);
    }
    ASSERT_EQ(liveObjects(), before);

    const int cycles = cyclesToRun();
    const long rssStart = residentKb();
    const int filesStart = openFiles();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < cycles; ++i) {
        if (i % 10 == 0)
            refusedLoad(module, refused);
        const WId editor = runOneCycle(module, login, i % 100 == 50 ? dir.path() : QString());
        ASSERT_FALSE(module.loaded());
        ASSERT_EQ(QWidget::find(editor), nullptr) << "cycle " << i;
        ASSERT_EQ(liveObjects(), before) << "cycle " << i;
    }
    const qint64 elapsedMs = clock.elapsed();
    const long rssEnd = residentKb();
    const int filesEnd = openFiles();

    if (qEnvironmentVariableIntValue("VEMORA_LOAD_CYCLES_REPORT") == 1)
        std::printf("%d cycles, %.1f ms each; RSS %ld -> %ld KB; open files %d -> %d\n", cycles,
                    double(elapsedMs) / cycles, rssStart, rssEnd, filesStart, filesEnd);
    EXPECT_LE(filesEnd, filesStart);
    if (kMemoryIsMeasurable && cycles >= 100) {
        EXPECT_LE(rssEnd - rssStart, kRssAllowanceKb)
            << "RSS " << rssStart << " -> " << rssEnd << " KB after " << cycles << " cycles";
    }
}
