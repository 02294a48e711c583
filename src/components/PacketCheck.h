#pragma once
#include "AppServerTypes.h"
#include <QString>
#include <vector>

class TField;

// Why a provider's packet cannot be opened into a dataset, in Spanish, or
// empty when it can. fields are the dataset's persistent fields (none: the
// packet's own columns make them). A packet that answers fewer value
// columns or rows than it declares, a column whose kind (text, number,
// binary data) is not its field's, a number its field cannot hold, or a
// null in a column declared not null would otherwise be opened as nulls,
// zeros or wrapped numbers, and written back as such by the next post.
QString packetProblem(const appserver::DataPacket& packet, const std::vector<TField*>& fields, const QString& provider);
