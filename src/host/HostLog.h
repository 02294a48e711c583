#pragma once
#include <QLoggingCategory>

// The host's steps (load, embed, sizes, first paint, unload), off unless
// enabled with QT_LOGGING_RULES="vemora.host.info=true". Never a password.
Q_DECLARE_LOGGING_CATEGORY(lcHost)

// Where the keyboard focus goes ("vemora.host.focus.info=true"): for whoever
// drives the window by keyboard from outside, as the end-to-end test does.
Q_DECLARE_LOGGING_CATEGORY(lcHostFocus)
