#pragma once
#include <QString>
#include <exception>
#include <grpcpp/grpcpp.h>
#include <map>
#include <string>

// Errors across the wire: the server answers an exception as a status whose
// message is the text to show and whose trailing metadata names the class;
// the client raises the same class with the same text.
namespace appserver::wire {

// The trailing metadata key that names the error's class.
inline constexpr char kErrorClassKey[] = "vemora-error-class";
// The session's token again in the request's metadata, so that the server
// refuses a call of no open session before it reads the request's body.
inline constexpr char kTokenKey[] = "vemora-token";
// A call the server's gate turned away before it started, so that sending
// it again does nothing twice, carries after how many milliseconds to.
inline constexpr char kRetryAfterKey[] = "vemora-retry-after-ms";

struct WireError
{
    grpc::StatusCode code = grpc::StatusCode::UNKNOWN;
    QString message;   // the text to show, in Spanish
    std::string errorClass;   // "AppServerError", "SessionError", ...
};

// The status for the exception being handled (call inside a catch block,
// or with a captured one). An exception outside the system's own hierarchy
// answers a generic text: what it says stays in the server's log.
WireError wireErrorOf(std::exception_ptr error);

// Sets the class on the call's trailing metadata and answers the status.
grpc::Status statusOf(grpc::ServerContextBase* context, const WireError& error);

// Raises the exception that a failed status stands for: the class named in
// the trailers (AppServerError when it names none the client knows), with the
// status message as its text.
[[noreturn]] void raise(const grpc::Status& status, const std::multimap<grpc::string_ref, grpc::string_ref>& trailers);

// What the client shows for a status that came from the connection, not
// from the server's own answer: one Spanish text for each kind of failure,
// never gRPC's own (English) message, which the client logs.
struct TransportFailure
{
    QString server;   // HOST:PORT
    QString caFile;   // the authority of a TLS connection; empty in plain text
    int timeoutMs = 0;   // the call's limit
    bool wasConnected = false;
};
QString transportErrorText(const grpc::Status& status, const TransportFailure& at);

}   // namespace appserver::wire
