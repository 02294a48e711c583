#include "ServerCallWait.h"
#include "AppServerTypes.h"
#include "Application.h"
#include "CallCancel.h"
#include "ServerWaitNotice.h"
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// A thread for each call that waits, nested ones included (an event handled
// during a wait may call the server too): a call never queues behind
// another one that waits. Threads are made as needed and end when idle.
struct CallThreads : QThreadPool
{
    CallThreads() { setMaxThreadCount(64); }
};

QThreadPool& callThreads()
{
    static CallThreads pool;
    return pool;
}

bool onWidgetThread()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::NativeGesture:
    case QEvent::Gesture: return true;
    default: return false;
    }
}

bool belongsToNotice(QObject* receiver)
{
    if (auto* w = qobject_cast<QWidget*>(receiver))
        return qobject_cast<ServerWaitNotice*>(w->window()) != nullptr;
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (QWidget* top : tops)
            if (top->windowHandle() == window)
                return qobject_cast<ServerWaitNotice*>(top) != nullptr;
    }
    return false;
}

// While any wait lasts, the user's input reaches only the notice, and a
// window that the program closes (a termination signal, a timer) waits for
// the call to end: closing it now would tear down the code that waits.
class InputRefusal : public QObject
{
public:
    static void enter()
    {
        if (depth()++ == 0)
            QCoreApplication::instance()->installEventFilter(&instance());
    }
    static void leave()
    {
        if (--depth() > 0)
            return;
        QCoreApplication::instance()->removeEventFilter(&instance());
        const QList<QPointer<QWidget>> closes = std::exchange(instance().deferredCloses_, {});
        for (const QPointer<QWidget>& w : closes)
            if (w)
                QMetaObject::invokeMethod(w.data(), &QWidget::close, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            return refuseClose(receiver, event);
        if (!isUserInput(event->type()) || belongsToNotice(receiver))
            return false;
        // Accepted, the override keeps the key from becoming a shortcut.
        event->accept();
        return true;
    }

private:
    static int& depth()
    {
        static int d = 0;
        return d;
    }
    static InputRefusal& instance()
    {
        static InputRefusal filter;
        return filter;
    }

    bool refuseClose(QObject* receiver, QEvent* event)
    {
        auto* w = qobject_cast<QWidget*>(receiver);
        if (!w || !w->isWindow() || belongsToNotice(w) || w->windowType() == Qt::Popup
            || w->windowType() == Qt::ToolTip)
            return false;
        event->ignore();
        if (!event->spontaneous() && !deferredCloses_.contains(w))
            deferredCloses_.append(w);
        return true;
    }

    QList<QPointer<QWidget>> deferredCloses_;
};

struct InputRefused
{
    InputRefused() { InputRefusal::enter(); }
    ~InputRefused() { InputRefusal::leave(); }
};

// What the worker and the waiting thread share; it outlives both.
struct CallState
{
    appserver::CallCancel cancel;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr error;

    bool isDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
    void finish()
    {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
    }
    void waitForEnd()
    {
        std::unique_lock lock(mutex);
        ended.wait(lock, [this] { return done; });
    }
};

// However the wait ends (also by an error that an event handler let out),
// the call has ended before the waiting function returns: the call refers
// to it.
struct CallEnd
{
    std::shared_ptr<CallState> state;
    ~CallEnd()
    {
        if (state->isDone())
            return;
        state->cancel.cancel();
        state->waitForEnd();
    }
};

void startCall(const std::shared_ptr<CallState>& state, const std::function<void()>& call)
{
    callThreads().start([state, &call] {
        {
            const appserver::CallCancel::Scope scope(state->cancel);
            try {
                call();
            } catch (...) {
                state->error = std::current_exception();
            }
        }
        state->finish();
        // Wakes the waiting thread, which then sees the call done.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
}

// The wait cursor and the notice, from half a second on.
class WaitSigns
{
public:
    explicit WaitSigns(appserver::CallCancel& cancel) : cancel_(cancel) {}
    ~WaitSigns()
    {
        if (notice_)
            notice_->finish();
        delete notice_.data();
        if (cursor_)
            QGuiApplication::restoreOverrideCursor();
        // The keys go back to where the user left them.
        if (active_ && active_->isVisible())
            active_->activateWindow();
    }

    void show()
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        cursor_ = true;
        active_ = QApplication::activeWindow();
        notice_ = new ServerWaitNotice(active_);
        QObject::connect(notice_.data(), &ServerWaitNotice::cancelRequested, notice_.data(),
                         [this] { Application().guard([this] { cancel_.cancel(); }); });
        notice_->show();
    }

private:
    appserver::CallCancel& cancel_;
    QPointer<ServerWaitNotice> notice_;
    QPointer<QWidget> active_;
    bool cursor_ = false;
};

}   // namespace

void waitForServer(const std::function<void()>& call)
{
    if (!onWidgetThread()) {
        call();
        return;
    }
    const InputRefused refused;
    auto state = std::make_shared<CallState>();
    {
        const CallEnd end{state};
        startCall(state, call);
        WaitSigns signs(state->cancel);
        QTimer later;
        later.setSingleShot(true);
        QObject::connect(&later, &QTimer::timeout, [&signs] { Application().guard([&] { signs.show(); }); });
        later.start(kServerWaitNoticeDelayMs);
        // Events, not an event loop of its own: a quit asked for meanwhile
        // (or before, which ends every later loop at once) is the
        // application's, after the call, as with a call made here.
        while (!state->isDone())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!state->error)
        return;
    if (state->cancel.isCancelled())
        throw appserver::AppServerError(QStringLiteral("Se canceló la espera del servidor de aplicaciones."));
    std::rethrow_exception(state->error);
}
