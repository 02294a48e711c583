#pragma once
#include "ModuleLifecycle.h"
#include <QString>

// Why the texts of a load cannot be taken over, in Spanish for the user, or
// empty when they can. A text must be well-formed UTF-16 (no unpaired
// surrogate) and hold no zero character: the store, the server and the
// password check see them as UTF-8 or as C strings, where an unpaired
// surrogate becomes U+FFFD (two different passwords or file names would
// read the same) and a zero ends the text early (another file than the one
// named). The message names the argument and the position, never the text.
QString loadTextsProblem(const LoadArguments& args);
