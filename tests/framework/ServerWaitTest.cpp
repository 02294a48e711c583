// The editor on a daemon that stops answering (paused with SIGSTOP): the
// window keeps painting and takes no input while a call waits, the notice
// shows after half a second, and its Cancelar ends the call with the user's
// edit intact. The module is loaded as a host loads it, inside the host's
// own application object, and driven by keys and clicks.
#include "Application.h"
#include "AppServerDaemon.h"
#include "Dialogs.h"
#include "RemoteStore.h"
#include "SClientDataSet.h"
#include "ServerWaitNotice.h"
#include "TempDir.h"
#include "VErUrora.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace appserver;

namespace {

// Counts the paint events of a widget and its children.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* tree) : tree_(tree) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w == tree_ || tree_->isAncestorOf(w))
                ++count_;
        }
        return false;
    }

private:
    QWidget* tree_;
    int count_ = 0;
};

// What a user saw while a call waited.
struct Wait
{
    bool noticeShown = false;
    QString noticeText;
    bool waitCursor = false;
    int paintsWhileWaiting = 0;
    QString typedWhileWaiting;   // the edit's text after a key typed during the wait
};

class ServerWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = dir.file("vemora.sqlite");
        makeRemoteStore(file, {"VNmTprot", "VNmPinde"});
        // Only Cancelar ends a call to the paused daemon within the test.
        qputenv("VEMORA_GRPC_TIMEOUT_MS", "60000");
        daemon = std::make_unique<AppServerDaemon>("sqlite:" + file);
        ASSERT_TRUE(daemon->start()) << daemon->error().toStdString();
        previousSink = setMessageSink([this](const MessageRequest& r) {
            messages << r.text;
            return MsgButton::Ok;
        });

        lib = dlopen(qPrintable(QCoreApplication::applicationDirPath() + "/VErUrora.so"), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto load = reinterpret_cast<decltype(&VOpLoadDllW)>(dlsym(lib, "VOpLoadDllW"));
        unload = reinterpret_cast<decltype(&VOpUnLoadDll)>(dlsym(lib, "VOpUnLoadDll"));
        ASSERT_TRUE(load && unload);
        const auto u16 = [](const QString& s) { return s.toStdU16String(); };
        const std::u16string args[] = {u"grpc", u"", u16(daemon->address()), u"remoto", u16(kRemotePassword),
                                       u"1",    u"", u"1.0.0;2025-01-31"};
        editor = QWidget::find(load(0, args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
                                    args[4].c_str(), args[5].c_str(), args[6].c_str(), args[7].c_str()));
        ASSERT_NE(editor, nullptr) << messages.join('\n').toStdString();
        editor->resize(1000, 700);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        editor->activateWindow();   // the keys reach its commands
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        for (QObject* c : Application().components())
            if (auto* ds = c->findChild<SClientDataSet*>("QryNmPInde"))
                parameters = ds;
        ASSERT_NE(parameters, nullptr);
        // The record view, whose controls are made when it is first shown.
        QTest::keyClick(editor, Qt::Key_F6);
        percentage = editor->findChild<QLineEdit*>("DBEdtPOR_RETE");
        ASSERT_NE(percentage, nullptr);
        ASSERT_TRUE(percentage->isVisible());
        messages.clear();
    }

    void TearDown() override
    {
        if (daemon)
            daemon->resume();
        if (unload)
            unload();
        setMessageSink(previousSink);
        qunsetenv("VEMORA_GRPC_TIMEOUT_MS");
    }

    // Runs the user's action with the daemon paused. While it waits, the
    // editor is asked to repaint and a key is typed into the percentage; once
    // the notice is up, Cancelar is clicked.
    Wait pausedDuring(const std::function<void()>& action)
    {
        Wait seen;
        PaintCounter paints(editor);
        int paintsBefore = -1;
        QString textBefore;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (paintsBefore < 0) {
                paintsBefore = paints.count();
                editor->update();
                textBefore = percentage->text();
                QTest::keyClick(percentage, Qt::Key_9);
                return;
            }
            auto* notice = qobject_cast<ServerWaitNotice*>(QApplication::activeModalWidget());
            if (!notice || !notice->isVisible() || notice->cancelWasRequested())
                return;
            seen.noticeShown = true;
            seen.noticeText = notice->messageLabel()->text();
            seen.waitCursor =
                QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            seen.paintsWhileWaiting = paints.count() - paintsBefore;
            seen.typedWhileWaiting = percentage->text();
            QTest::mouseClick(notice->cancelButton(), Qt::LeftButton);
        });
        // A call that never shows the notice must not hang the run.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the notice never showed";
            daemon->resume();
        });
        daemon->pause();
        poll.start();
        watchdog.start(20000);
        action();
        poll.stop();
        watchdog.stop();
        daemon->resume();
        EXPECT_EQ(seen.typedWhileWaiting, textBefore) << "a key typed during the wait reached the edit";
        return seen;
    }

    double storedPercentage()
    {
        double value = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "verify");
            db.setDatabaseName(file);
            if (db.open()) {
                QSqlQuery q("SELECT POR_RETE FROM NM_PINDE WHERE COD_EMPR = 1", db);
                if (q.next())
                    value = q.value(0).toDouble();
            }
        }
        QSqlDatabase::removeDatabase("verify");
        return value;
    }

    TestDir dir;
    QString file;
    std::unique_ptr<AppServerDaemon> daemon;
    void* lib = nullptr;
    decltype(&VOpUnLoadDll) unload = nullptr;
    QWidget* editor = nullptr;
    SClientDataSet* parameters = nullptr;
    QLineEdit* percentage = nullptr;
    QStringList messages;
    MessageSink previousSink;
};

void expectTheNoticeWasSeen(const Wait& seen)
{
    EXPECT_TRUE(seen.noticeShown);
    EXPECT_EQ(seen.noticeText, QStringLiteral("Esperando al servidor de aplicaciones…"));
    EXPECT_TRUE(seen.waitCursor);
    EXPECT_GT(seen.paintsWhileWaiting, 0) << "the window did not repaint while the call waited";
}

}   // namespace

TEST_F(ServerWaitTest, RefreshOnAPausedServerPaintsShowsTheNoticeAndCancelarEndsIt)
{
    QWidget* active = QApplication::activeWindow();
    const Wait seen = pausedDuring([&] { QTest::keyClick(editor, Qt::Key_F5); });
    expectTheNoticeWasSeen(seen);
    EXPECT_EQ(messages, QStringList{"Se canceló la espera del servidor de aplicaciones."});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(active)) << "the keys did not go back to the window";
}

TEST_F(ServerWaitTest, SavingOnAPausedServerKeepsTheEditAfterCancelar)
{
    const double before = storedPercentage();
    QTest::mouseClick(percentage, Qt::LeftButton);
    QTest::keyClick(percentage, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(percentage, "42");
    ASSERT_EQ(parameters->State(), TDataSetState::dsEdit);

    const Wait seen = pausedDuring([&] { QTest::keyClick(percentage, Qt::Key_G, Qt::ControlModifier); });
    expectTheNoticeWasSeen(seen);
    EXPECT_EQ(messages, QStringList{"Se canceló la espera del servidor de aplicaciones."});
    EXPECT_EQ(parameters->State(), TDataSetState::dsEdit);
    EXPECT_EQ(percentage->text(), "42");
    EXPECT_EQ(storedPercentage(), before);

    // The same edit saves once the server answers again.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
    messages.clear();
    QTest::keyClick(percentage, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(parameters->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(storedPercentage(), 42);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    VApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
