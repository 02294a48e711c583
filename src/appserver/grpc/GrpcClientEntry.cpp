#include "GrpcClientEntry.h"
#include "GrpcAppServerClient.h"

extern "C" __attribute__((visibility("default"))) appserver::IAppServer* vemoraCreateGrpcAppServer(
    const QString& server)
{
    return new appserver::GrpcAppServerClient(server, appserver::GrpcClientOptions::fromEnvironment());
}

// The entry's type and name are what the opener expects.
static_assert(std::is_same_v<decltype(&vemoraCreateGrpcAppServer), appserver::GrpcClientEntry>);
