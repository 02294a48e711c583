#pragma once
#include "VPlatformExport.h"
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// The process's application object: its Tag (the current company code) and
// the application-wide handler that reports errors no handler caught. It
// also owns the forms and data modules created "owned by the application"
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

signals:
    void tagChanged(int tag);

private:
    TApplication() = default;
    int tag_ = 0;
};

VPLATFORM_EXPORT TApplication& Application();
