#pragma once
#include "OVemoraExport.h"
#include <functional>
#include <optional>
#include <type_traits>

// Runs a call of the application server so that the window does not freeze
// while the call lasts, and answers once it has ended, as a plain call
// would: with its result, or raising what it raised. The call runs on a
// worker thread; this thread meanwhile keeps painting and refuses the user's
// input (a window closed by the program meanwhile closes once the call has
// ended, and a quit of the application takes effect after it). Past half a
// second a wait cursor and the modal ServerWaitNotice
// show; its Cancelar ends the call as its deadline would (through
// appserver::CallCancel) and raises "Se canceló la espera del servidor de
// aplicaciones.", unless the answer came first. Off the application's
// thread, or without a widget application, the call simply runs here.
//
// The call must leave the state of this thread alone: it runs while this
// thread handles events.
OVEMORA_EXPORT void waitForServer(const std::function<void()>& call);

// The same for a call with a result.
template <typename Call>
auto waitForServer(Call&& call)
    -> std::enable_if_t<!std::is_void_v<std::invoke_result_t<Call&>>, std::invoke_result_t<Call&>>
{
    std::optional<std::invoke_result_t<Call&>> result;
    waitForServer(std::function<void()>([&] { result.emplace(call()); }));
    return std::move(*result);
}

// Half a second: a call that answers sooner shows nothing.
inline constexpr int kServerWaitNoticeDelayMs = 500;
