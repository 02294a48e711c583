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

struct WireError
{
    grpc::StatusCode code = grpc::StatusCode::UNKNOWN;
    QString message;        // the text to show, in Spanish
    std::string errorClass; // "AppServerError", "SessionError", ...
};

// The status for the exception being handled (call inside a catch block,
// or with a captured one). An exception outside the system's own hierarchy
// answers a generic text: what it says stays in the server's log.
WireError wireErrorOf(std::exception_ptr error);

// Sets the class on the call's trailing metadata and answers the status.
grpc::Status statusOf(grpc::ServerContext* context, const WireError& error);

// Raises the exception that a failed status stands for: the class named in
// the trailers (AppServerError when it names none the client knows), with the
// status message as its text.
[[noreturn]] void raise(const grpc::Status& status,
                        const std::multimap<grpc::string_ref, grpc::string_ref>& trailers);

} // namespace appserver::wire
