#pragma once
#include "VPlatformExport.h"
#include <QApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <utility>

class QWidget;

// The process's application object: its Tag (the current company code), the
// application-wide handler that reports errors no handler caught, and the
// forms and data modules created "owned by the application", which it keeps
// until they are released.
class VPLATFORM_EXPORT TApplication : public QObject
{
    Q_OBJECT
public:
    static TApplication& instance();

    int Tag() const { return tag_; }
    void setTag(int tag);

    // Shows the text of an error that reached the top of an event.
    void handleException(const std::exception& e);
    // Runs f, sending any escaping error to handleException (the host's
    // message-loop behaviour). Answers whether f completed.
    bool guard(const std::function<void()>& f);

    // Creates a component owned by the application.
    template <class T, class... Args>
    T* createComponent(Args&&... args)
    {
        T* c = new T(std::forward<Args>(args)...);
        insertComponent(c);
        return c;
    }
    // Takes ownership of c; a component destroyed elsewhere leaves the list.
    void insertComponent(QObject* c);
    // Destroys c now (nothing when null or not owned).
    void releaseComponent(QObject* c);
    const QList<QObject*>& components() const { return components_; }

signals:
    void tagChanged(int tag);
    void componentInserted(QObject* component);
    // Emitted while the component is still whole, just before it is destroyed.
    void componentReleasing(QObject* component);

private:
    TApplication() = default;
    int tag_ = 0;
    QList<QObject*> components_;
};

VPLATFORM_EXPORT TApplication& Application();

// The QApplication of a host: an error that escapes an event handler ends
// that handler and reaches TApplication::handleException instead of the
// process.
class VPLATFORM_EXPORT VApplication : public QApplication
{
    Q_OBJECT
public:
    VApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Errors caught here, that is errors that unwound through Qt's event
    // delivery because no handler stopped them at Qt's boundary (a fault
    // to mend; tests check that none happens).
    static int escapedErrors();

private:
    static int escaped_;
};
