#pragma once
#include "VPlatformExport.h"
#include <QByteArray>
#include <QString>

// Reads the first line of standard input as the bytes it holds, line end
// included: from a terminal it asks on the error stream and turns the echo
// off while the user types; from a pipe it just reads. A byte at a time, so
// that nothing after the line is taken, and no more than maxBytes and its
// line end (a longer line comes back cut, for the caller to refuse).
VPLATFORM_EXPORT QByteArray readSecretLine(qsizetype maxBytes);

// The same line as text, without its line end ("\n" or "\r\n").
VPLATFORM_EXPORT QString readPasswordLine();
