#pragma once
#include <QString>

namespace appserver {

// The checks of the texts the admin commands store: names that a report or
// a list prints, codes that a login line carries.

// Control characters, and the two separators that break a line as a
// newline does.
bool breaksAText(char32_t c);
// A character as a message shows it: "x", el espacio, U+000A.
QString shownCharacter(char32_t c);
// Throws AppServerError unless text is 1 to maxChars characters, not all
// blank, with no character that breaks a line. subject is how the
// messages name it ("El nombre del usuario").
void checkLabel(const QString& subject, const QString& text, int maxChars);

}   // namespace appserver
