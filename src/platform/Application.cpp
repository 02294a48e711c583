#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"

TApplication& TApplication::instance()
{
    static TApplication* app = new TApplication;   // lives as long as the process
    return *app;
}

TApplication& Application()
{
    return TApplication::instance();
}

void TApplication::setTag(int tag)
{
    if (tag_ == tag)
        return;
    tag_ = tag;
    emit tagChanged(tag);
}

void TApplication::handleException(const std::exception& e)
{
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
        return false;
    }
}
