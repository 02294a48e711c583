#include "FocusLog.h"
#include "HostLog.h"
#include <QApplication>
#include <QWidget>

namespace {
// Cell editors and viewports have no names of their own: the control they
// belong to does.
QString nearestName(const QWidget* w)
{
    // Qt names some of its inner parts (qt_scrollarea_viewport...) itself.
    const auto unnamed = [](const QWidget* w) {
        return w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"));
    };
    while (w && unnamed(w) && !w->isWindow())
        w = w->parentWidget();
    return w ? w->objectName() : QString();
}

QString windowName(const QWidget* w)
{
    const QWidget* window = w->window();
    return window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                          : window->objectName();
}
}   // namespace

void logFocusChanges()
{
    if (!lcHostFocus().isInfoEnabled())
        return;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (now)
            qCInfo(lcHostFocus, "foco %s/%s", qUtf8Printable(windowName(now)), qUtf8Printable(nearestName(now)));
    });
}
