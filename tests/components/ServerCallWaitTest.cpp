// A server call waited for off the window's thread: what the call answers or
// raises comes back as from a direct call, Cancelar ends only a call that can
// be stopped (one that answers anyway keeps its answer), and neither a quit
// of the application nor a window the program closes meanwhile tears the
// wait down under the call.
#include "AppServerTypes.h"
#include "CallCancel.h"
#include "ExpectThrowText.h"
#include "ServerCallWait.h"
#include "ServerWaitNotice.h"
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace appserver;

namespace {

// A call that waits until it is stopped through CallCancel, as the network
// client's calls do, or until its time is up; answers whether it was stopped.
bool stoppableCall(int maxMs)
{
    std::mutex m;
    std::condition_variable cv;
    bool stopped = false;
    const CallCancel::Stopper stopper([&] {
        std::lock_guard lock(m);
        stopped = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return stopped; });
    return stopped;
}

// A call that raises as the network client's cancelled call does; `stopped`
// says whether it was stopped.
std::function<void()> stoppable(bool& stopped)
{
    return [&stopped] {
        stopped = stoppableCall(30000);
        if (stopped)
            throw AppServerError(QStringLiteral("Cancelled"));
    };
}

// Clicks Cancelar once the notice shows (polled from the wait's own loop).
struct CancelWhenShown
{
    QTimer poll;
    bool clicked = false;
    CancelWhenShown()
    {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* notice = qobject_cast<ServerWaitNotice*>(QApplication::activeModalWidget());
            if (notice && !clicked) {
                clicked = true;
                QTest::mouseClick(notice->cancelButton(), Qt::LeftButton);
            }
        });
        poll.start();
    }
};

}   // namespace

TEST(ServerCallWait, TheCallsAnswerAndItsErrorComeBackAsFromADirectCall)
{
    const QThread* caller = QThread::currentThread();
    const QThread* ranOn = nullptr;
    EXPECT_EQ(waitForServer([&] {
                  ranOn = QThread::currentThread();
                  return QStringLiteral("respuesta");
              }),
              "respuesta");
    EXPECT_NE(ranOn, caller);

    // The class matters: an expired session is opened again by the caller.
    EXPECT_THROW(waitForServer([] { throw SessionError(QStringLiteral("La sesión expiró.")); }), SessionError);
    EXPECT_THROW_TEXT(waitForServer([] { throw AppServerError(QStringLiteral("Rechazado por el servidor.")); }),
                      "Rechazado por el servidor.");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ServerCallWait, CancelarStopsAStoppableCallAndKeepsTheAnswerOfOneThatComesAnyway)
{
    {
        CancelWhenShown user;
        bool stopped = false;
        EXPECT_THROW_TEXT(waitForServer(stoppable(stopped)), "Se canceló la espera del servidor de aplicaciones.");
        EXPECT_TRUE(user.clicked);
        EXPECT_TRUE(stopped);
    }
    {
        // It cannot be stopped: the wait goes on until it answers, after the click.
        CancelWhenShown user;
        std::atomic<bool> clicked = false;
        QObject::connect(&user.poll, &QTimer::timeout, [&] { clicked = user.clicked; });
        EXPECT_EQ(waitForServer([&] {
                      for (int i = 0; i < 1000 && !clicked; ++i)
                          QThread::msleep(10);
                      QThread::msleep(50);
                      return 7;
                  }),
                  7);
        EXPECT_TRUE(user.clicked);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A quit asked for during the wait (or before it, which ends every event
// loop started later at once) is the application's, after the call: the
// call is neither stopped nor waited for without events.
TEST(ServerCallWait, AQuitOfTheApplicationLetsTheCallEnd)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
        bool timerRan = false;
        QTimer::singleShot(100, [&] { timerRan = true; });
        EXPECT_EQ(waitForServer([&] {
                      for (int i = 0; i < 1000 && !timerRan; ++i)
                          QThread::msleep(10);
                      return !stoppableCall(50);
                  }),
                  true);
        EXPECT_TRUE(timerRan);
    }
}

TEST(ServerCallWait, AWindowClosedByTheProgramDuringTheWaitClosesAfterIt)
{
    QWidget window;
    window.show();
    std::atomic<bool> asked = false;
    QTimer::singleShot(50, &window, [&] {
        window.close();
        asked = true;
    });
    waitForServer([&] {
        for (int i = 0; i < 1000 && !asked; ++i)
            QThread::msleep(10);
    });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
}
