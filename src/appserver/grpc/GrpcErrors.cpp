#include "GrpcErrors.h"
#include "AppServerTypes.h"
#include "GrpcCodec.h"
#include <new>

namespace appserver::wire {

namespace {

const QString kOutOfMemory = QStringLiteral("Servidor ocupado: no hay memoria suficiente para atender la "
                                            "petición; restrinja la consulta o intente de nuevo en un momento.");
const QString kInternal = QStringLiteral("Error interno del servidor de aplicaciones.");

template <typename E>
[[noreturn]] void raiseAs(const QString& message)
{
    throw E(message);
}

} // namespace

WireError wireErrorOf(std::exception_ptr error)
{
    using grpc::StatusCode;
    try {
        std::rethrow_exception(error);
    } catch (const RecordConflictError& e) {
        return {StatusCode::ABORTED, e.message(), "RecordConflictError"};
    } catch (const SessionError& e) {
        return {StatusCode::UNAUTHENTICATED, e.message(), "SessionError"};
    } catch (const AppServerError& e) {
        return {StatusCode::FAILED_PRECONDITION, e.message(), "AppServerError"};
    } catch (const EDatabaseError& e) {
        return {StatusCode::FAILED_PRECONDITION, e.message(), "EDatabaseError"};
    } catch (const EOleError& e) {
        return {StatusCode::UNIMPLEMENTED, e.message(), "EOleError"};
    } catch (const EVariantTypeCastError& e) {
        return {StatusCode::INVALID_ARGUMENT, e.message(), "EVariantTypeCastError"};
    } catch (const EVariantError& e) {
        return {StatusCode::INVALID_ARGUMENT, e.message(), "EVariantError"};
    } catch (const EConvertError& e) {
        return {StatusCode::INVALID_ARGUMENT, e.message(), "EConvertError"};
    } catch (const Exception& e) {
        return {StatusCode::UNKNOWN, e.message(), "Exception"};
    } catch (const std::bad_alloc&) {
        return {StatusCode::RESOURCE_EXHAUSTED, kOutOfMemory, "AppServerError"};
    } catch (...) {
        return {StatusCode::INTERNAL, kInternal, "AppServerError"};
    }
}

grpc::Status statusOf(grpc::ServerContext* context, const WireError& error)
{
    if (context)
        context->AddTrailingMetadata(kErrorClassKey, error.errorClass);
    return grpc::Status(error.code, utf8(error.message));
}

void raise(const grpc::Status& status, const std::multimap<grpc::string_ref, grpc::string_ref>& trailers)
{
    const QString message = text(status.error_message());
    const auto it = trailers.find(kErrorClassKey);
    const std::string cls = it == trailers.end() ? std::string() : std::string(it->second.data(), it->second.size());
    if (cls == "RecordConflictError")
        raiseAs<RecordConflictError>(message);
    if (cls == "SessionError")
        raiseAs<SessionError>(message);
    if (cls == "EDatabaseError")
        raiseAs<EDatabaseError>(message);
    if (cls == "EOleError")
        raiseAs<EOleError>(message);
    if (cls == "EVariantTypeCastError")
        raiseAs<EVariantTypeCastError>(message);
    if (cls == "EVariantError")
        raiseAs<EVariantError>(message);
    if (cls == "EConvertError")
        raiseAs<EConvertError>(message);
    if (cls == "Exception")
        raiseAs<Exception>(message);
    raiseAs<AppServerError>(message);
}

} // namespace appserver::wire
