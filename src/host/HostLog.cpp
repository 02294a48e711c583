#include "HostLog.h"

Q_LOGGING_CATEGORY(lcHost, "vemora.host", QtWarningMsg)
