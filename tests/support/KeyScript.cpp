/*
 * Replays a script of keys, clicks and menu choices on a live window. play() takes over the
 * message sink and hands each token to step(), which plays it itself or passes it to click(),
 * tabTo() or openMenu(); the event queue is drained after each one. Boxes raised meanwhile come
 * back through answer(), so a ?word has to stand before the step that raises its question. The
 * first text put in failure_ ends the run.
 */
#include "KeyScript.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QCloseEvent>
#include <QWindow>

namespace {

// Steps separated by blanks; a quoted text is one step, blanks and all.
QStringList splitSteps(const QString& script)
{
    QStringList steps;
    QString current;
    bool quoted = false;
    for (const QChar c : script) {
        // The quotes stay in the step, which is how step() tells typed text from a key name: F2 'a
        // b' Tab gives the three steps F2, 'a b' and Tab. An unclosed quote takes the rest of the
        // script into one step.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c.isSpace() && !quoted) {
            if (!current.isEmpty())
                steps << std::exchange(current, QString());
            continue;
        }
        current += c;
    }
    if (!current.isEmpty())
        steps << current;
    return steps;
}

// The window a person's keys reach now: an open popup, a modal dialog, the
// focused window, or the one the script plays on.
QWindow* keyWindow(QWidget* window)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->windowHandle();
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal->windowHandle();
    if (QWindow* focused = QGuiApplication::focusWindow())
        return focused;
    return window->window()->windowHandle();
}

// Each name is looked up among all descendants of the widget found before it, not just its direct
// children; null as soon as one is missing.
QWidget* childByPath(QWidget* root, const QString& path)
{
    QWidget* w = root;
    for (const QString& name : path.split(QLatin1Char('/'))) {
        w = w ? w->findChild<QWidget*>(name) : nullptr;
        if (!w)
            return nullptr;
    }
    return w;
}

// The click goes to the top-level native window, so the point is mapped to its coordinates and Qt
// picks the widget that receives it.
void clickAt(QWidget* w, QPoint at)
{
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(top, at));
}

}   // namespace

void settleEvents()
{
    // Handling one event may post others, hence several rounds. Deferred deletions are sent by
    // name because processEvents() alone can leave them waiting; the 5 ms bounds each round.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

KeyScript::KeyScript(const QString& script) : steps_(splitSteps(script)) {}

MsgButton KeyScript::answer(const MessageRequest& r)
{
    messages_ << r.text;
    if (qEnvironmentVariableIsSet("VEMORA_KEYSCRIPT_TRACE"))
        qInfo("  box: %s", qPrintable(r.text));
    // Only a confirmation uses up an answer, so a plain notice shown before a question leaves the
    // queue as it was.
    if (r.kind != MsgKind::Confirmation)
        return MsgButton::Ok;
    questions_ << r.text;
    // With nothing queued the reply is never Yes: Cancel where the box offers it, otherwise No.
    if (answers_.isEmpty())
        return r.withCancel ? MsgButton::Cancel : MsgButton::No;
    return answers_.takeFirst();
}

bool KeyScript::play(QWidget* window)
{
    const MessageSink previous = setMessageSink([this](const MessageRequest& r) { return answer(r); });
    window->activateWindow();
    // A failure here skips every step but still reaches the end, where the previous sink is put
    // back; the sink set above holds this object.
    if (!QTest::qWaitForWindowActive(window))
        failure_ = QStringLiteral("the window did not become active");
    // A step that opens a dialog nobody closes must not hang the run.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // A modal dialog runs its own event loop inside the step, and the timer fires there. Rejecting
    // the dialog lets the blocked step return, and failure_ then stops the script.
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
        failure_ = QStringLiteral("a step left a dialog open");
        if (QWidget* modal = QApplication::activeModalWidget())
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
    });
    const bool trace = qEnvironmentVariableIsSet("VEMORA_KEYSCRIPT_TRACE");
    for (const QString& token : std::as_const(steps_)) {
        if (!failure_.isEmpty())
            break;
        // Restarted for each step, so the 10 seconds are per step and not for the whole script.
        watchdog.start(10000);
        // A reason already recorded, such as the watchdog's, is kept over this general one.
        if (!step(window, token) && failure_.isEmpty())
            failure_ = QStringLiteral("step %1 could not be played").arg(token);
        settleEvents();
        if (trace) {
            QWidget* f = QApplication::focusWidget();
            qInfo("%s -> focus %s (%s)", qPrintable(token), f ? qPrintable(f->objectName()) : "-",
                  f ? f->metaObject()->className() : "");
        }
    }
    setMessageSink(previous);
    return failure_.isEmpty();
}

bool KeyScript::step(QWidget* window, const QString& token)
{
    if (token.startsWith(QLatin1Char('?'))) {
        const QString word = token.mid(1);
        if (word == QLatin1String("Guardar") || word == QLatin1String("Aceptar"))
            answers_ << MsgButton::Yes;
        else if (word == QLatin1String("Descartar") || word == QLatin1String("No"))
            answers_ << MsgButton::No;
        else if (word == QLatin1String("Cancelar"))
            answers_ << MsgButton::Cancel;
        else
            return false;
        return true;
    }
    if (token == QLatin1String("close")) {
        // What the platform hands the native window when its close button is pressed.
        QCloseEvent close;
        QCoreApplication::sendEvent(window->window()->windowHandle(), &close);
        return true;
    }
    if (token.startsWith(QLatin1String("click:")))
        return click(window, token.mid(6));
    if (token.startsWith(QLatin1String("tab:")))
        return tabTo(window, token.mid(4));
    if (token.startsWith(QLatin1String("menu:")))
        return openMenu(window, token.mid(5));
    if (token.size() > 2 && token.startsWith(QLatin1Char('\'')) && token.endsWith(QLatin1Char('\''))) {
        for (const QChar c : token.mid(1, token.size() - 2)) {
            // Looked up again for each character, since the one before may have opened or closed a
            // popup or dialog.
            QWindow* target = keyWindow(window);
            // The char overload of keyClick() takes ASCII only; a letter such as ñ is sent as text
            // with no key code.
            if (c.unicode() < 128)
                QTest::keyClick(target, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            settleEvents();
        }
        return true;
    }
    const QKeySequence keys = QKeySequence::fromString(token, QKeySequence::PortableText);
    // Exactly one key combination is accepted; an unknown key name fails the step.
    if (keys.count() != 1 || keys[0].key() == Qt::Key_unknown)
        return false;
    QTest::keyClick(keyWindow(window), keys[0].key(), keys[0].keyboardModifiers());
    return true;
}

bool KeyScript::click(QWidget* window, const QString& target)
{
    // Without an @ the index is -1 and left(-1) yields the whole target. Grid@2,1 splits into the
    // path Grid and row 2, column 1, both counted from 0.
    const qsizetype at = target.indexOf(QLatin1Char('@'));
    QWidget* w = childByPath(window, target.left(at));
    if (!w || !w->isVisible())
        return false;
    if (at < 0) {
        clickAt(w, w->rect().center());
        return true;
    }
    auto* view = qobject_cast<QAbstractItemView*>(w);
    const QStringList cell = target.mid(at + 1).split(QLatin1Char(','));
    if (!view || cell.size() != 2)
        return false;
    const QModelIndex index = view->model()->index(cell[0].toInt(), cell[1].toInt());
    if (!index.isValid())
        return false;
    // Scrolling comes first because visualRect() gives the cell's place as currently scrolled, in
    // viewport coordinates.
    view->scrollTo(index);
    clickAt(view->viewport(), view->visualRect(index).center());
    return true;
}

bool KeyScript::tabTo(QWidget* window, const QString& path)
{
    QWidget* target = childByPath(window, path);
    if (!target)
        return false;
    // Focus on a descendant counts too, as with a compound widget whose inner editor takes the
    // keys.
    const auto reached = [target] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == target || target->isAncestorOf(f));
    };
    // Focus is tested before each Tab, so a target that already has it gets none.
    for (int i = 0; i < 20 && !reached(); ++i) {
        QTest::keyClick(keyWindow(window), Qt::Key_Tab);
        settleEvents();
    }
    return reached();
}

bool KeyScript::openMenu(QWidget* window, const QString& path)
{
    const QStringList names = path.split(QLatin1Char('/'));
    auto* bar = window->findChild<QMenuBar*>();
    if (!bar || names.size() != 2)
        return false;
    // The menu is matched by the QMenu's object name, the item further down by its QAction's.
    QAction* title = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->menu()->objectName() == names[0])
            title = a;
    if (!title)
        return false;
    clickAt(bar, bar->actionGeometry(title).center());
    settleEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* item = menu ? menu->findChild<QAction*>(names[1]) : nullptr;
    // findChild() also searches nested objects; only an action of this very menu has a geometry in
    // it to click.
    if (!item || !menu->actions().contains(item))
        return false;
    clickAt(menu, menu->actionGeometry(item).center());
    return true;
}
