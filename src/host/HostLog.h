#pragma once
#include <QLoggingCategory>

// The host's steps (load, embed, sizes, unload), off unless enabled with
// QT_LOGGING_RULES="vemora.host.info=true". Never a password.
Q_DECLARE_LOGGING_CATEGORY(lcHost)
