#pragma once
#include "IAppServer.h"
#include <QString>
#include <memory>

namespace appserver {

// How the client reaches the daemon. fromEnvironment() reads
//   VEMORA_GRPC_CA=FILE          the PEM certificate authority that signed the
//                                daemon's certificate: TLS when set; plaintext
//                                otherwise, which the daemon accepts on
//                                loopback only (unless it runs --insecure)
//   VEMORA_GRPC_TIMEOUT_MS=N     how long one call may take (90000 unless set:
//                                longer than the daemon lets a call run, so
//                                that its own answer comes first)
// The reason of a failed connection, as gRPC tells it, is logged in the
// category vemora.grpc.client at info level.
struct GrpcClientOptions
{
    QString caFile;
    int callTimeoutMs = 90000;

    static GrpcClientOptions fromEnvironment();
};

// IAppServer over the network: every call goes to the `vemora-appserver
// serve` daemon at host:port and ends by its deadline. The server's refusals
// come back as the same classes the core raises in process, with the
// server's text; a server that cannot be reached is an AppServerError that
// names it. A failed call leaves nothing behind: the next one connects anew.
// Calls may come from several threads at once.
class GrpcAppServerClient : public IAppServer
{
public:
    explicit GrpcAppServerClient(const QString& server, const GrpcClientOptions& options = {});
    ~GrpcAppServerClient() override;

    Session openSession(const LoginRequest& request) override;
    void closeSession(const QString& token) override;
    DataPacket fetch(const QString& token, const QString& provider, const QString& commandText,
                     const QVector<Param>& params) override;
    DataPacket fetchFirst(const QString& token, const QString& provider, const QString& commandText,
                          const QVector<Param>& params, int packetRecords) override;
    DataPacket fetchNext(const QString& token, const QString& continuation, int packetRecords) override;
    void closeFetch(const QString& token, const QString& continuation) override;
    ApplyResult applyUpdates(const QString& token, const QString& provider, const Delta& delta) override;
    QVariant call(const QString& token, const QString& method, QVector<MethodArg>& args) override;

    QString server() const;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

}   // namespace appserver
