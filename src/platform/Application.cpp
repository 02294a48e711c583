/*
 * Keeps the process-wide application object: the company tag, the list of components it owns, and
 * the last stop for errors. Errors caught by guard go to handleException, and VApplication::notify
 * wraps each event delivery in guard so that they don't unwind further through Qt.
 */
#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"

TApplication& TApplication::instance()
{
    static TApplication* app = new TApplication;   // lives as long as the process
    return *app;
}

TApplication& Application() { return TApplication::instance(); }

void TApplication::setTag(int tag)
{
    if (tag_ == tag)
        return;
    tag_ = tag;
    emit tagChanged(tag);
}

void TApplication::handleException(const std::exception& e)
{
    // EAbort ends the work silently. guard still answers false for it, so notify counts it as
    // escaped too.
    if (dynamic_cast<const EAbort*>(&e))
        return;
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        ShowErrorMessage(ex->message());
    else
        ShowErrorMessage(QString::fromUtf8(e.what()));
}

bool TApplication::guard(const std::function<void()>& f)
{
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        handleException(e);
    } catch (...) {
        ShowErrorMessage(QStringLiteral("Error desconocido."));
    }
    return false;
}

void TApplication::insertComponent(QObject* c)
{
    if (!c || components_.contains(c))
        return;
    components_.append(c);
    // The object is already being destroyed here, so its pointer is only compared and never
    // followed.
    connect(c, &QObject::destroyed, this, [this, c] { components_.removeOne(c); });
    emit componentInserted(c);
}

void TApplication::releaseComponent(QObject* c)
{
    if (!c || !components_.contains(c))
        return;
    // Listeners run first, while c is whole. It then leaves the list before the delete, so nobody
    // finds a dying component there.
    emit componentReleasing(c);
    components_.removeOne(c);
    delete c;
}

int VApplication::escaped_ = 0;

VApplication::VApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    if (!Application().guard([&] { handled = QApplication::notify(receiver, event); })) {
        ++escaped_;
        qWarning("An error unwound through Qt's delivery of event %d to %s", int(event->type()),
                 receiver ? receiver->metaObject()->className() : "-");
    }
    return handled;
}

int VApplication::escapedErrors() { return escaped_; }
