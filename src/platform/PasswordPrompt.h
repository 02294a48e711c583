#pragma once
#include "VPlatformExport.h"
#include <QString>

// Reads one line of standard input as a password: from a terminal it asks
// on the error stream and turns the echo off while the user types; from a
// pipe it just reads the line.
VPLATFORM_EXPORT QString readPasswordLine();
