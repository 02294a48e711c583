#pragma once
#include <QtGlobal>

// Lets this process take only `bytes` more address space than it has now.
// The soft limit only: allowAllAddressSpace() gives it back.
void allowOnlyMore(qint64 bytes);
void allowAllAddressSpace();
