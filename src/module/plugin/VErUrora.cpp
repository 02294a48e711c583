// The plug-in's exported functions.
#include "VErUrora.h"
