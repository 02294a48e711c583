#pragma once
#include <QString>
#include <grpcpp/security/credentials.h>
#include <memory>

namespace appserver::wire {

// The credentials of a connection to the daemon at server: TLS checked
// against the certificate authority in caFile (PEM), or plain text when
// caFile is empty. AppServerError when the file cannot be read.
std::shared_ptr<grpc::ChannelCredentials> channelCredentials(const QString& caFile, const QString& server);

}   // namespace appserver::wire
