#pragma once
#include "CommandLine.h"

namespace appserver::admin {

// Where `serve` looks for its configuration when --config names none.
extern const char* const kDefaultServeConfig;

// Completes o, a `serve` command line, from the [serve] section of its
// configuration file (--config FILE, else kDefaultServeConfig when it
// exists): each key is the option of the same name, and an option given on
// the command line keeps its value. InputError, naming the file, for a file
// that cannot be read, a key that is no option of serve, a value of the
// wrong kind, and a file that holds a secret (a password in a store URI)
// while others than its owner and group may read it, or that others may
// write.
Options withServeConfig(const Options& o, const OptionSet& accepted);

// Whether a store URI carries a password of its own.
bool uriHoldsSecret(const QString& uri);

}   // namespace appserver::admin
