/*
 * Both categories start at warning level, so info messages need enabling.
 */
#include "HostLog.h"

Q_LOGGING_CATEGORY(lcHost, "vemora.host", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHostFocus, "vemora.host.focus", QtWarningMsg)
