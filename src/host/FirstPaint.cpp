/*
 * Watches the whole application's events until a paint reaches the given widget or one of its
 * descendants, then stops watching and emits painted from the event loop.
 */
#include "FirstPaint.h"
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

FirstPaint::FirstPaint(QWidget* tree, QObject* parent) : QObject(parent), tree_(tree)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() && tree_) {
        auto* w = static_cast<QWidget*>(watched);
        if (w == tree_ || tree_->isAncestorOf(w)) {
            seen_ = true;
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, &FirstPaint::painted);
        }
    }
    // Never consumes the event, so painting goes on unchanged.
    return false;
}
