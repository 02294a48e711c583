/*
 * Keeps the destructor out of line, anchoring DataLink's vtable here.
 */
#include "DataLink.h"

namespace vreport {
DataLink::~DataLink() = default;
}
