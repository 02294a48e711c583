#pragma once
#include "AppServerCoreExport.h"
#include "RemoteDataModule.h"
#include <memory>

namespace appserver {

// The indemnity-parameter module's remote data module
// ({14B17789-3B55-4642-B671-204E3665E5D5}, VNmPinde.VNmPindeDMR).
std::shared_ptr<const RemoteDataModule> createNmPindeModule();

// The comma text of a list as the client splits it back: an item with a
// blank, a comma or a quote is quoted; a list of one empty item is "".
// Exported: its round trip through the client's split is checked on its own.
APPSERVER_CORE_EXPORT QString toCommaText(const QStringList& items);

}   // namespace appserver
