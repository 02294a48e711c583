// The vemora host in a real X window (run under xvfb-run): the demo store
// loads, the editor's native window sits inside the host's window, a resize
// of the host's window from outside reaches the editor, and closing unloads;
// a refused login is shown and ends the host. Pictures of the windows are
// kept in VEMORA_TEST_ARTIFACTS.
#include "AppServerDaemon.h"
#include "DemoStore.h"
#include "HostProcess.h"
#include "ProcessOutput.h"
#include "RemoteStore.h"
#include "TempDir.h"
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
// Last: Xlib's macros (None, True, Status...) would clash with the others.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// A window listed by XQueryTree may be gone by the time it is asked about
// (a menu or tool tip of the host closing): such a request fails and the
// window counts as not there, instead of Xlib's default handler ending the
// test.
int ignoreXErrors(::Display*, XErrorEvent*) { return 0; }

// The X display the test runs on, closed at the end.
class XDisplay
{
public:
    XDisplay() : dpy_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignoreXErrors); }
    ~XDisplay()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    ::Display* get() const { return dpy_; }

    // The mapped top-level window of the process pid, or 0.
    Window topLevelOf(qint64 pid) const
    {
        const Atom pidAtom = XInternAtom(dpy_, "_NET_WM_PID", True);
        if (pidAtom == None)
            return 0;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n))
            return 0;
        Window found = 0;
        for (unsigned int i = 0; i < n && !found; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy_, children[i], &a) || a.map_state != IsViewable)
                continue;
            if (propertyCardinal(children[i], pidAtom) == pid)
                found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    }

    // Every mapped top-level window of pid, in stacking order (lowest first).
    std::vector<Window> topLevelsOf(qint64 pid) const
    {
        std::vector<Window> found;
        const Atom pidAtom = XInternAtom(dpy_, "_NET_WM_PID", True);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (pidAtom == None || !XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n))
            return found;
        for (unsigned int i = 0; i < n; ++i)
            if (viewable(children[i]) && propertyCardinal(children[i], pidAtom) == pid)
                found.push_back(children[i]);
        if (children)
            XFree(children);
        return found;
    }

    QSize size(Window w) const
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy_, w, &a))
            return QSize();
        return QSize(a.width, a.height);
    }

    // Whether w lies inside ancestor in the window tree.
    bool inside(Window w, Window ancestor) const
    {
        while (w && w != ancestor) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(dpy_, w, &root, &parent, &children, &n))
                return false;
            if (children)
                XFree(children);
            w = parent == root ? 0 : parent;
        }
        return w == ancestor && w;
    }

    bool viewable(Window w) const
    {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
    }

    // The pixels of w as the server shows them (no window manager, nothing
    // on top of it).
    QImage picture(Window w) const
    {
        const QSize s = size(w);
        XImage* x = XGetImage(dpy_, w, 0, 0, unsigned(s.width()), unsigned(s.height()), AllPlanes, ZPixmap);
        if (!x)
            return QImage();
        QImage copy;
        if (x->bits_per_pixel == 32)
            copy = QImage(reinterpret_cast<const uchar*>(x->data), s.width(), s.height(), x->bytes_per_line,
                          QImage::Format_RGB32)
                       .copy();
        XDestroyImage(x);
        return copy;
    }

    // What a window manager sends when the window's close button is pressed.
    void closeByWindowManager(Window w) const
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy_, w, False, NoEventMask, &ev);
        XSync(dpy_, False);
    }

    // Keys pressed on the keyboard, as a user would: to the focused window.
    void focus(Window w) const
    {
        XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
        XSync(dpy_, False);
    }
    void press(KeySym key, KeySym modifier = NoSymbol) const
    {
        const KeyCode code = XKeysymToKeycode(dpy_, key);
        const KeyCode mod = modifier == NoSymbol ? 0 : XKeysymToKeycode(dpy_, modifier);
        if (mod)
            XTestFakeKeyEvent(dpy_, mod, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
        if (mod)
            XTestFakeKeyEvent(dpy_, mod, False, CurrentTime);
        XSync(dpy_, False);
    }
    // Printable ASCII text, as typed on the keyboard: Shift where the
    // keyboard map wants it.
    void type(const QString& text) const
    {
        for (const QChar c : text) {
            const KeySym sym = KeySym(c.unicode());   // Latin-1 keysyms are their code points
            const KeyCode code = XKeysymToKeycode(dpy_, sym);
            press(sym, XkbKeycodeToKeysym(dpy_, code, 0, 0) == sym ? NoSymbol : XK_Shift_L);
        }
    }

private:
    long propertyCardinal(Window w, Atom property) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long value = -1;
        if (XGetWindowProperty(dpy_, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && data && count == 1 && format == 32)
            value = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        return value;
    }

    ::Display* dpy_;
};

// Starts the host in that environment, its log read from its error stream.
void startHost(QProcess& host, const QProcessEnvironment& env, const QStringList& args)
{
    host.setProcessEnvironment(env);
    host.setReadChannel(QProcess::StandardError);
    host.start(hostPath(), args);
}

// The mapped top-level window of pid, waited for.
Window waitForTopLevel(const XDisplay& x, qint64 pid)
{
    Window w = 0;
    QElapsedTimer clock;
    clock.start();
    while (!(w = x.topLevelOf(pid)) && clock.elapsed() < 10000)
        QThread::msleep(20);
    return w;
}

// Kept beside the build for a person to look at.
void keepPicture(const XDisplay& x, Window w, const QString& name)
{
    const QString folder = qEnvironmentVariable("VEMORA_TEST_ARTIFACTS");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    const QImage picture = x.picture(w);
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name))) << name.toStdString();
}

// The host's error stream, read as the host writes it: each wait looks only
// at what came after the previous one.
class HostLog
{
public:
    explicit HostLog(QProcess& p) : p_(p) {}
    // Waits for a line matching pattern after the last one found; its match.
    QRegularExpressionMatch waitFor(const QString& pattern, int ms = 10000)
    {
        const QRegularExpression re(pattern);
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QRegularExpressionMatch m = re.match(all_, from_);
            if (m.hasMatch()) {
                from_ = m.capturedEnd();
                return m;
            }
            const int left = ms - int(clock.elapsed());
            if (left <= 0 || !p_.waitForReadyRead(left))
                return m;
            all_ += QString::fromLocal8Bit(p_.readAllStandardError());
        }
    }
    const QString& text() const { return all_; }

private:
    QProcess& p_;
    QString all_;
    qsizetype from_ = 0;
};

// The host on the demo store of dir in a real X window, its steps and its
// focus changes on the error stream.
void startDemoHost(QProcess& host, const TestDir& dir, const QString& size)
{
    QProcessEnvironment env = hostEnvironment("xcb", "vemora.host.info=true;vemora.host.focus.info=true");
    env.insert("XDG_DATA_HOME", dir.path());
    env.remove("VEMORA_PASSWORD");
    startHost(host, env, {"--demo", "--size", size});
}

// The host's window once the editor has painted, given the focus as a
// window manager gives it to a new window; 0 when it did not come.
Window focusedEditorWindow(const XDisplay& x, QProcess& host, HostLog& log)
{
    if (!log.waitFor("pintado").hasMatch())
        return 0;
    const Window w = waitForTopLevel(x, host.processId());
    if (!w)
        return 0;
    x.focus(w);
    return log.waitFor("foco ").hasMatch() ? w : 0;
}

// Tab until the focus log names the control of the window.
bool tabTo(const XDisplay& x, HostLog& log, const QString& window, const QString& control)
{
    for (int i = 0; i < 12; ++i) {
        x.press(XK_Tab);
        const auto m = log.waitFor(QStringLiteral("foco %1/(\\w+)").arg(window));
        if (!m.hasMatch())
            return false;
        if (m.captured(1) == control)
            return true;
    }
    return false;
}

// The record view by its key, then Tab to the ranges grid.
bool toRangesGrid(const XDisplay& x, HostLog& log)
{
    x.press(XK_F6);
    return log.waitFor("foco HostWindow/").hasMatch() && tabTo(x, log, "HostWindow", "DBGrid1");
}

// The mapped top-level windows of pid, waited for until there are `count`.
std::vector<Window> waitForWindows(const XDisplay& x, qint64 pid, std::size_t count, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<Window> windows;
    while ((windows = x.topLevelsOf(pid)).size() != count && clock.elapsed() < ms)
        QThread::msleep(20);
    return windows;
}

// Of two windows, the one that is not w (a dialog over the host's window).
Window otherThan(const std::vector<Window>& two, Window w) { return two.back() == w ? two.front() : two.back(); }

// Company 1's ranges in the demo store of dir: "years from-to, minimum wages
// from-to, type".
QStringList demoRanges(const TestDir& dir)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "demo-ranges");
        db.setDatabaseName(dir.file("vemora/demo.sqlite"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("SELECT INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG FROM NM_PDIND WHERE COD_EMPR = 1 "
                   "ORDER BY INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG");
            while (q.next())
                rows << QStringLiteral("%1-%2 %3-%4 t%5")
                            .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                 q.value(3).toString(), q.value(4).toString());
        }
    }
    QSqlDatabase::removeDatabase("demo-ranges");
    return rows;
}

// The demo host in a real window of the size given, its editor painted and
// focused; 0 when it did not get there.
Window demoEditor(const XDisplay& x, QProcess& host, const TestDir& dir, HostLog& log, const QString& size)
{
    startDemoHost(host, dir, size);
    return host.waitForStarted() ? focusedEditorWindow(x, host, log) : 0;
}

// The demo host with its record view up and the focus in the ranges grid.
Window demoInRangesGrid(const XDisplay& x, QProcess& host, const TestDir& dir, HostLog& log)
{
    const Window w = demoEditor(x, host, dir, log, QStringLiteral("1000x700"));
    return w && toRangesGrid(x, log) ? w : 0;
}

// Each value typed into its cell, Tab after all but the last.
void typeCells(const XDisplay& x, const QStringList& values)
{
    for (int i = 0; i < values.size(); ++i) {
        x.type(values[i]);
        if (i + 1 < values.size())
            x.press(XK_Tab);
    }
}

void endHost(QProcess& host, HostLog& log)
{
    host.terminate();
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitCode(), 0) << log.text().toStdString();
}

// Every case plays on the X server the program runs on, with a folder of
// its own.
class HostWindow : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(x.get(), nullptr) << "no X display: this test runs under xvfb-run"; }

    XDisplay x;
    TestDir dir;
};
}   // namespace

TEST_F(HostWindow, RealWindowOnTheDemoStore)
{
    QProcessEnvironment env = hostEnvironment("xcb", "vemora.host.info=true");
    env.insert("XDG_DATA_HOME", dir.path());   // a demo store of its own
    env.remove("VEMORA_PASSWORD");
    QProcess host;
    startHost(host, env, {"--demo", "--size", "900x600"});
    ASSERT_TRUE(host.waitForStarted());
    QString out;
    ASSERT_TRUE(waitForOutput(host, out, "pintado")) << out.toStdString();

    // The window may be mapped a moment after the first layout.
    const Window w = waitForTopLevel(x, host.processId());
    ASSERT_NE(w, Window(0)) << out.toStdString();
    EXPECT_EQ(x.size(w), QSize(900, 600));
    keepPicture(x, w, QStringLiteral("vemora-demo-900x600.png"));

    // The editor's own window, as the host found it from the handle.
    const auto m = QRegularExpression("incrustado 0x([0-9a-f]+)").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const Window editor = Window(m.captured(1).toULongLong(nullptr, 16));
    EXPECT_TRUE(x.inside(editor, w));
    EXPECT_TRUE(x.viewable(editor));
    EXPECT_EQ(x.size(editor), QSize(900, 600));

    // With no window manager, the resize asked for here is the one applied.
    XResizeWindow(x.get(), w, 1100, 720);
    XFlush(x.get());
    ASSERT_TRUE(waitForOutput(host, out, "tamaño 1100x720")) << out.toStdString();
    EXPECT_EQ(x.size(w), QSize(1100, 720));
    QElapsedTimer clock;
    clock.start();
    while (x.size(editor) != QSize(1100, 720) && clock.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(x.size(editor), QSize(1100, 720));

    terminateHost(host, out);
    expectInOrder(out, {"cargado", "incrustado", "tamaño 900x600", "tamaño 1100x720", "descargado"});
}

// A wrong password with the login flags: the host shows the server's
// refusal in a box and on the error stream, and ends with an error once the
// box is answered. The password appears nowhere.
TEST_F(HostWindow, ARefusedLoginIsShownAndEndsTheHost)
{
    const appserver::DemoCredentials store =
        appserver::ensureDemoStore(dir.file("vemora.db"), dir.file("vemora.password"));
    const QString wrong = store.password + QStringLiteral("x");
    QProcessEnvironment env = hostEnvironment("xcb", "vemora.host.info=true");
    env.insert("VEMORA_PASSWORD", wrong);
    QProcess host;
    startHost(host, env, {"--protocol", "local", "--alias", store.storeFile, "--user", store.user, "--company", "1"});
    ASSERT_TRUE(host.waitForStarted());
    QString out;
    const QString refusal = QStringLiteral("Usuario o contraseña no válidos.");
    ASSERT_TRUE(waitForOutput(host, out, refusal)) << out.toStdString();

    // The box: the only window the host has, since the login came first.
    const Window box = waitForTopLevel(x, host.processId());
    ASSERT_NE(box, Window(0)) << out.toStdString();
    QThread::msleep(300);   // drawn after it is mapped
    keepPicture(x, box, QStringLiteral("vemora-login-refused.png"));
    EXPECT_TRUE(host.state() == QProcess::Running) << "the host did not wait for the box to be answered";
    x.focus(box);
    x.press(XK_Return);
    ASSERT_TRUE(host.waitForFinished(20000)) << "the box did not take the Enter key";
    out += QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_FALSE(out.contains("cargado")) << out.toStdString();
    EXPECT_FALSE(out.contains(wrong));
    EXPECT_FALSE(out.contains(store.password));
}

// A user with no mouse: the record view by its key, Tab to the ranges grid,
// Insert, the values typed cell by cell, the indemnity type chosen in its
// list (F4, the arrows in it, Enter), Enter to post. The range is then
// in the store, stamped with the demo user.
TEST_F(HostWindow, ARangeAddedWithTheKeyboardReachesTheStore)
{
    QProcess host;
    HostLog log(host);
    const Window w = demoEditor(x, host, dir, log, QStringLiteral("1000x700"));
    ASSERT_NE(w, Window(0)) << log.text().toStdString();
    ASSERT_TRUE(toRangesGrid(x, log)) << log.text().toStdString();

    x.press(XK_Insert);
    for (const char* value : {"5", "7", "0", "10"}) {   // years and minimum wages, from and to
        x.type(value);
        x.press(XK_Tab);
    }
    x.press(XK_F4);   // the list of indemnity types, from the code column; the focus is in the list
    ASSERT_TRUE(log.waitFor("foco Captura/DBGrid1").hasMatch()) << log.text().toStdString();
    x.press(XK_Down);
    x.press(XK_Down);   // the third type
    QThread::msleep(300);
    keepPicture(x, DefaultRootWindow(x.get()), QStringLiteral("vemora-keyboard-lookup.png"));
    x.press(XK_Return);
    ASSERT_EQ(waitForWindows(x, host.processId(), 1).size(), 1u) << "the list did not close";
    x.focus(w);   // a window manager gives the focus back to the window under the closed dialog
    ASSERT_TRUE(log.waitFor("foco HostWindow/DBGrid1").hasMatch()) << log.text().toStdString();
    x.press(XK_Return);   // posts the range
    QThread::msleep(500);
    keepPicture(x, w, QStringLiteral("vemora-keyboard-range-posted.png"));

    endHost(host, log);

    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "keyboard-range");
    db.setDatabaseName(dir.file("vemora/demo.sqlite"));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT COD_RANG, ACT_USUA FROM NM_PDIND WHERE COD_EMPR = 1 AND INF_ANOS = 5 "
                           "AND SUP_ANOS = 7 AND INF_SMLV = 0 AND SUP_SMLV = 10"));
        ASSERT_TRUE(q.next()) << "the range is not in the store\n" << log.text().toStdString();
        EXPECT_EQ(q.value(0).toInt(), 3);
        EXPECT_EQ(q.value(1).toString().trimmed(), "DEMO");
        EXPECT_FALSE(q.next());
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("keyboard-range");
}

// No login flags: the dialog asks. A wrong password is refused in a box;
// the dialog asks again with the password emptied and the focus on it, the
// other fields kept, so the right password alone logs in. The next start
// remembers that login, all but the password, which is all it asks for.
TEST_F(HostWindow, TheLoginDialogAsksAgainAfterARefusal)
{
    const appserver::DemoCredentials store =
        appserver::ensureDemoStore(dir.file("vemora.db"), dir.file("vemora.password"));
    QProcessEnvironment env = hostEnvironment("xcb", "vemora.host.info=true;vemora.host.focus.info=true");
    env.insert("XDG_CONFIG_HOME", dir.file("config"));   // no last login of the user's own
    env.remove("VEMORA_PASSWORD");
    QProcess host;
    startHost(host, env, QStringList());
    ASSERT_TRUE(host.waitForStarted());
    HostLog log(host);
    const Window dialog = waitForTopLevel(x, host.processId());
    ASSERT_NE(dialog, Window(0));
    x.focus(dialog);
    ASSERT_TRUE(log.waitFor("foco LoginDialog/cmbProtocolo").hasMatch()) << log.text().toStdString();
    x.press(XK_Tab);   // the server is for grpc only: the alias comes next
    ASSERT_TRUE(log.waitFor("foco LoginDialog/edtAlias").hasMatch()) << log.text().toStdString();
    x.type(store.storeFile);
    x.press(XK_Tab);
    ASSERT_TRUE(log.waitFor("foco LoginDialog/edtUsuario").hasMatch()) << log.text().toStdString();
    x.type(store.user);
    x.press(XK_Tab);
    ASSERT_TRUE(log.waitFor("foco LoginDialog/edtContrasena").hasMatch()) << log.text().toStdString();
    const QString wrong = store.password + QStringLiteral("x");
    x.type(wrong);
    x.press(XK_Return);

    // The refusal, in a box over the dialog.
    ASSERT_TRUE(log.waitFor("foco QMessageBox/").hasMatch()) << log.text().toStdString();
    QThread::msleep(300);
    keepPicture(x, DefaultRootWindow(x.get()), QStringLiteral("vemora-login-dialog-refused.png"));
    const std::vector<Window> shown = x.topLevelsOf(host.processId());
    ASSERT_EQ(shown.size(), 2u);
    x.focus(shown.back());
    x.press(XK_Return);
    waitForWindows(x, host.processId(), 1);
    x.focus(dialog);   // a window manager gives the focus back to the dialog under the box
    ASSERT_TRUE(log.waitFor("foco LoginDialog/edtContrasena").hasMatch()) << log.text().toStdString();
    EXPECT_FALSE(log.text().contains("cargado"));

    x.type(store.password);
    x.press(XK_Return);
    ASSERT_TRUE(log.waitFor("pintado", 20000).hasMatch()) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains("cargado"));
    host.terminate();
    ASSERT_TRUE(host.waitForFinished(20000));
    log.waitFor("descargado", 1000);
    EXPECT_EQ(host.exitCode(), 0) << log.text().toStdString();
    EXPECT_FALSE(log.text().contains(store.password));

    QFile kept(dir.file("config/vemora/vemora.conf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QString settings = QString::fromUtf8(kept.readAll());
    for (const QString& line : {QStringLiteral("protocolo=local"), "alias=" + store.storeFile, "usuario=" + store.user,
                                QStringLiteral("empresa=1")})
        EXPECT_TRUE(settings.contains(line)) << line.toStdString() << " in " << settings.toStdString();
    EXPECT_FALSE(settings.contains(store.password)) << settings.toStdString();
    EXPECT_FALSE(settings.contains(wrong)) << settings.toStdString();

    QProcess again;
    startHost(again, env, QStringList());
    ASSERT_TRUE(again.waitForStarted());
    HostLog againLog(again);
    const Window second = waitForTopLevel(x, again.processId());
    ASSERT_NE(second, Window(0));
    x.focus(second);
    ASSERT_TRUE(againLog.waitFor("foco LoginDialog/edtContrasena").hasMatch()) << againLog.text().toStdString();
    QThread::msleep(200);
    keepPicture(x, second, QStringLiteral("vemora-login-dialog-remembered.png"));
    x.type(store.password);
    x.press(XK_Return);
    ASSERT_TRUE(againLog.waitFor("pintado", 20000).hasMatch()) << againLog.text().toStdString();
    endHost(again, againLog);
}

// The print key of the window shows the parameter report in its preview, a
// window of its own; Escape closes it and the editor goes on.
TEST_F(HostWindow, ThePrintKeyShowsTheReportPreview)
{
    QProcess host;
    HostLog log(host);
    const Window w = demoEditor(x, host, dir, log, QStringLiteral("900x600"));
    ASSERT_NE(w, Window(0)) << log.text().toStdString();

    x.press(XK_p, XK_Control_L);
    const std::vector<Window> windows = waitForWindows(x, host.processId(), 2, 20000);
    ASSERT_EQ(windows.size(), 2u) << "no preview\n" << log.text().toStdString();
    const Window preview = otherThan(windows, w);
    QThread::msleep(500);   // its first page painted
    keepPicture(x, preview, QStringLiteral("vemora-report-preview.png"));

    x.focus(preview);
    x.press(XK_Escape);
    EXPECT_EQ(waitForWindows(x, host.processId(), 1).size(), 1u) << "the preview did not close";

    endHost(host, log);
}

// The three paths where a clerk's typing was lost or went astray, with real
// keys: Insert and a range typed cell by cell lands in the new row; closing
// the window with a range not yet posted asks, and Guardar keeps it; a text
// a number cell refuses is shown in a box, and the value typed next is the
// one taken.
TEST_F(HostWindow, InsertThenTypeLandsInTheNewRow)
{
    QProcess host;
    HostLog log(host);
    const Window w = demoInRangesGrid(x, host, dir, log);
    ASSERT_NE(w, Window(0)) << log.text().toStdString();
    const QStringList before = demoRanges(dir);
    ASSERT_FALSE(before.isEmpty());

    x.press(XK_Insert);
    typeCells(x, {"100", "120", "0", "10", "2"});
    x.press(XK_Return);   // posts the range
    QThread::msleep(500);
    keepPicture(x, w, QStringLiteral("vemora-insert-then-type.png"));
    endHost(host, log);

    const QStringList after = demoRanges(dir);
    EXPECT_EQ(after.size(), before.size() + 1) << after.join(" | ").toStdString();
    EXPECT_TRUE(after.contains("100-120 0-10 t2")) << after.join(" | ").toStdString();
    for (const QString& r : before)
        EXPECT_TRUE(after.contains(r)) << "changed: " << r.toStdString();
}

TEST_F(HostWindow, ClosingWithARangeNotPostedAsksAndGuardarKeepsIt)
{
    QProcess host;
    HostLog log(host);
    const Window w = demoInRangesGrid(x, host, dir, log);
    ASSERT_NE(w, Window(0)) << log.text().toStdString();

    x.press(XK_Insert);
    typeCells(x, {"100", "120", "0", "10", "2"});   // the last one still in its cell
    x.closeByWindowManager(w);
    ASSERT_TRUE(log.waitFor("foco QMessageBox/").hasMatch()) << log.text().toStdString();
    const std::vector<Window> shown = waitForWindows(x, host.processId(), 2);
    ASSERT_EQ(shown.size(), 2u) << "no question";
    QThread::msleep(300);
    keepPicture(x, DefaultRootWindow(x.get()), QStringLiteral("vemora-close-with-pending-range.png"));
    x.focus(otherThan(shown, w));
    x.press(XK_Return);   // Guardar, the default answer
    ASSERT_TRUE(host.waitForFinished(20000)) << "the window did not close after Guardar\n" << log.text().toStdString();
    EXPECT_EQ(host.exitCode(), 0) << log.text().toStdString();
    EXPECT_TRUE(demoRanges(dir).contains("100-120 0-10 t2")) << demoRanges(dir).join(" | ").toStdString();
}

TEST_F(HostWindow, ARefusedCellValueIsShownAndTheNextValueIsTaken)
{
    QProcess host;
    HostLog log(host);
    const Window w = demoInRangesGrid(x, host, dir, log);
    ASSERT_NE(w, Window(0)) << log.text().toStdString();
    const QStringList before = demoRanges(dir);
    ASSERT_TRUE(before.contains("0-1 0-10 t1")) << before.join(" | ").toStdString();

    x.press(XK_Tab);
    x.press(XK_Tab);   // the first range's minimum wages from
    x.type("abc");
    x.press(XK_Return);
    ASSERT_TRUE(log.waitFor("foco QMessageBox/").hasMatch()) << log.text().toStdString();
    const std::vector<Window> shown = waitForWindows(x, host.processId(), 2);
    ASSERT_EQ(shown.size(), 2u) << "no message";
    QThread::msleep(300);
    keepPicture(x, DefaultRootWindow(x.get()), QStringLiteral("vemora-refused-cell-value.png"));
    x.focus(otherThan(shown, w));
    x.press(XK_Return);
    ASSERT_EQ(waitForWindows(x, host.processId(), 1).size(), 1u) << "the message did not close";
    x.focus(w);
    ASSERT_TRUE(log.waitFor("foco HostWindow/DBGrid1").hasMatch()) << log.text().toStdString();
    QThread::msleep(200);
    keepPicture(x, w, QStringLiteral("vemora-refused-cell-value-selected.png"));
    x.type("5");   // replaces the refused text, which is selected
    x.press(XK_Return);
    QThread::msleep(500);
    keepPicture(x, w, QStringLiteral("vemora-refused-cell-value-then-taken.png"));
    endHost(host, log);

    const QStringList after = demoRanges(dir);
    EXPECT_TRUE(after.contains("0-1 5-10 t1")) << after.join(" | ").toStdString();
    EXPECT_FALSE(after.contains("0-1 0-10 t1"));
    EXPECT_EQ(after.size(), before.size());
}

// A daemon that stops answering (SIGSTOP) while the clerk refreshes: the
// host's window keeps handling its events (a resize from outside reaches the
// editor), the notice shows, and Escape on it ends the call, which the
// clerk is told of in a box.
TEST_F(HostWindow, APausedServerShowsTheWaitNoticeAndEscapeEndsTheCall)
{
    const QString store = dir.file("remoto.sqlite");
    makeRemoteStore(store, {"VNmTprot", "VNmPinde"});
    AppServerDaemon daemon("sqlite:" + store);
    ASSERT_TRUE(daemon.start()) << daemon.error().toStdString();

    QProcessEnvironment env = hostEnvironment("xcb", "vemora.host.info=true;vemora.host.focus.info=true");
    env.insert("VEMORA_PASSWORD", kRemotePassword);
    env.insert("VEMORA_GRPC_TIMEOUT_MS", "60000");   // only Escape ends the call here
    env.insert("HOME", dir.path());
    QProcess host;
    startHost(host, env,
              {"--protocol", "grpc", "--server", daemon.address(), "--user", "remoto", "--company", "1", "--size",
               "900x600"});
    ASSERT_TRUE(host.waitForStarted());
    HostLog log(host);
    const Window w = focusedEditorWindow(x, host, log);
    ASSERT_NE(w, Window(0)) << log.text().toStdString();

    daemon.pause();
    x.press(XK_F5);
    const std::vector<Window> waiting = waitForWindows(x, host.processId(), 2);
    ASSERT_EQ(waiting.size(), 2u) << "no notice\n" << log.text().toStdString();
    const Window notice = otherThan(waiting, w);
    XResizeWindow(x.get(), w, 1000, 650);
    XFlush(x.get());
    EXPECT_TRUE(log.waitFor("tamaño 1000x650").hasMatch()) << log.text().toStdString();
    QThread::msleep(300);
    keepPicture(x, DefaultRootWindow(x.get()), QStringLiteral("vemora-waiting-for-the-server.png"));

    x.focus(notice);
    x.press(XK_Escape);
    ASSERT_TRUE(log.waitFor("foco QMessageBox/").hasMatch()) << "no message\n" << log.text().toStdString();
    const std::vector<Window> told = waitForWindows(x, host.processId(), 2);
    ASSERT_EQ(told.size(), 2u);
    QThread::msleep(300);
    keepPicture(x, DefaultRootWindow(x.get()), QStringLiteral("vemora-wait-cancelled.png"));
    x.focus(otherThan(told, w));
    x.press(XK_Return);
    EXPECT_EQ(waitForWindows(x, host.processId(), 1).size(), 1u) << "the message did not close";

    daemon.resume();
    endHost(host, log);
}
