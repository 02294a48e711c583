/*
 * Lets one thread stop a call that another is making, through a thread-local pointer that Scope
 * sets and restores.
 */
#include "CallCancel.h"

namespace appserver {

namespace {
thread_local CallCancel* installed = nullptr;
}

void CallCancel::cancel()
{
    // stop_ runs under this lock, so it must not call cancel() or isCancelled() on the same
    // object: the mutex is not recursive.
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (stop_)
        stop_();
}

bool CallCancel::isCancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

CallCancel* CallCancel::current() { return installed; }

CallCancel::Scope::Scope(CallCancel& cancel) : previous_(installed) { installed = &cancel; }

CallCancel::Scope::~Scope() { installed = previous_; }

CallCancel::Stopper::Stopper(std::function<void()> stop) : owner_(installed)
{
    if (!owner_)
        return;
    // Under the shared lock, either cancel() finds stop_ or this finds cancelled_.
    std::lock_guard lock(owner_->mutex_);
    owner_->stop_ = std::move(stop);
    if (owner_->cancelled_)
        owner_->stop_();
}

CallCancel::Stopper::~Stopper()
{
    if (!owner_)
        return;
    std::lock_guard lock(owner_->mutex_);
    owner_->stop_ = nullptr;
}

}   // namespace appserver
