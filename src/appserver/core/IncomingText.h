#pragma once
#include "AppServerTypes.h"
#include <QString>
#include <QVariant>

namespace appserver {

// The texts a call brings from a client, checked before anything uses
// them. A NUL ends a text for C-string consumers (libpq, SQLite's parser)
// while the rest of the server would see the whole, so one text could mean
// two things; control characters have no place in a code or a name and
// would forge lines of the log. Each check throws an AppServerError that
// names what was wrong, never the text itself.

// A code or a name (user code, provider, method, column, parameter, token):
// no control character at all, line ends included.
void checkIncomingName(const QString& text, const QString& what);

// A text value or a query: anything but a NUL (line ends and tabs are text).
void checkIncomingText(const QString& text, const QString& what);

// Every text in a value, also inside a list (a method's array).
void checkIncomingValue(const QVariant& value, const QString& what);

// The texts of a whole request of each kind.
void checkIncoming(const LoginRequest& login);
void checkIncoming(const QVector<Param>& params);
void checkIncoming(const Delta& delta);
void checkIncoming(const QVector<MethodArg>& args);

}   // namespace appserver
