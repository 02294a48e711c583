#pragma once
#include "IAppServer.h"
#include <QString>

// The network client as a library of its own, opened only when a login asks
// for the network: gRPC, protobuf and abseil are some seventy libraries that
// a login to the in-process server need not load. The library sits beside
// the one that opens it and exports one function, which answers a new
// GrpcAppServerClient for host:port (the caller owns it; its options as
// GrpcClientOptions::fromEnvironment reads them) or raises what its
// constructor raises. The library is never closed again: gRPC keeps threads
// of its own in it.
namespace appserver {

inline constexpr char kGrpcClientLibrary[] = "libvappserver_grpc_client.so";
inline constexpr char kGrpcClientEntry[] = "vemoraCreateGrpcAppServer";
using GrpcClientEntry = IAppServer* (*)(const QString& server);

}   // namespace appserver
