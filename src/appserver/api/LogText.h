#pragma once
#include "AppServerApiExport.h"
#include <QString>

namespace appserver {

// A field of a log line, with its line ends and other control characters
// written as escapes (\n, \r, \t, \uXXXX) and its backslashes doubled, so
// that no text a client sent can end the line and forge the next.
APPSERVER_API_EXPORT QString logField(const QString& text);

}   // namespace appserver
