#pragma once
#include "AppServerApiExport.h"
#include <functional>
#include <mutex>

namespace appserver {

// Ends a call of the application server in flight from another thread, as
// its deadline would. The thread that makes the call installs one for the
// call's time (Scope); a client that can stop a call it has sent registers
// how (Stopper) while the call waits for its answer. cancel() then stops the
// registered call at once, and any call registered later as soon as it
// registers. Calls made on a thread with none installed are not affected.
class APPSERVER_API_EXPORT CallCancel
{
public:
    CallCancel() = default;
    CallCancel(const CallCancel&) = delete;
    CallCancel& operator=(const CallCancel&) = delete;

    void cancel();   // any thread
    bool isCancelled() const;

    // The one installed on the calling thread, or null.
    static CallCancel* current();

    class APPSERVER_API_EXPORT Scope
    {
    public:
        explicit Scope(CallCancel& cancel);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CallCancel* previous_;
    };

    // Registers stop with the calling thread's CallCancel for the lifetime
    // of this object; stop never runs after the destructor has returned.
    class APPSERVER_API_EXPORT Stopper
    {
    public:
        explicit Stopper(std::function<void()> stop);
        ~Stopper();
        Stopper(const Stopper&) = delete;
        Stopper& operator=(const Stopper&) = delete;

    private:
        CallCancel* owner_;
    };

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> stop_;
};

}   // namespace appserver
