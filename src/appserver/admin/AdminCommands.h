#pragma once
#include "CommandLine.h"

// The commands of vemora-appserver, each answering its exit status (0, or
// 1 for a failure of the store); wrong input throws UsageError or
// InputError.
namespace appserver::admin {

extern const OptionSet kInitOptions;
int initStore(const Options& o);

extern const OptionSet kAddUserOptions;
int addUser(const Options& o);

extern const OptionSet kServeOptions;
int serve(const Options& o);

} // namespace appserver::admin
