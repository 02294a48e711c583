/*
 * Carries exceptions across a gRPC call and words the failures of the connection itself. On the
 * server, wireErrorOf turns a caught exception into a code, a text and a class name, and statusOf
 * splits these between the returned status and the call's trailing metadata. On the client, raise
 * joins the two halves again and throws the named class. The names are plain strings that both
 * ends must spell alike, so a new class needs a handler in wireErrorOf and a comparison in raise.
 * transportErrorText stands apart: it throws nothing and picks its text from the status code.
 */
#include "GrpcErrors.h"
#include "AppServerTypes.h"
#include "GrpcCodec.h"
#include <new>

namespace appserver::wire {

namespace {

// QStringLiteral keeps the characters in static data and copies share them, so answering a failed
// allocation needs no new memory for this text.
const QString kOutOfMemory = QStringLiteral("Servidor ocupado: no hay memoria suficiente para atender la "
                                            "petición; restrinja la consulta o intente de nuevo en un momento.");
const QString kInternal = QStringLiteral("Error interno del servidor de aplicaciones.");

// E cannot be deduced from the QString, so each call names it. The throw uses that exact type,
// which is what lets a client's catch clause for the class match.
template <typename E>
[[noreturn]] void raiseAs(const QString& message)
{
    throw E(message);
}

}   // namespace

// error must hold an exception: std::rethrow_exception does not accept a null pointer.
WireError wireErrorOf(std::exception_ptr error)
{
    using grpc::StatusCode;
    // The first handler that matches wins, so a class derived from another one listed here has to
    // stand above it, or it would travel under its base's name.
    try {
        std::rethrow_exception(error);
    } catch (const RecordConflictError& e) {
        return {StatusCode::ABORTED, e.message(), "RecordConflictError"};
    } catch (const SessionError& e) {
        return {StatusCode::UNAUTHENTICATED, e.message(), "SessionError"};
    } catch (const AppServerError& e) {
        return {StatusCode::FAILED_PRECONDITION, e.message(), "AppServerError"};
    } catch (const EDatabaseError& e) {
        // Shares its code with AppServerError, so only the class name tells the two apart on the
        // client.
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
        // A class derived from Exception with no handler of its own above ends here, and the
        // client gets a plain Exception with the same text.
        return {StatusCode::UNKNOWN, e.message(), "Exception"};
    } catch (const std::bad_alloc&) {
        return {StatusCode::RESOURCE_EXHAUSTED, kOutOfMemory, "AppServerError"};
    } catch (...) {
        return {StatusCode::INTERNAL, kInternal, "AppServerError"};
    }
}

grpc::Status statusOf(grpc::ServerContextBase* context, const WireError& error)
{
    // Without a context the status travels with no class name, and raise then falls back to
    // AppServerError.
    if (context)
        context->AddTrailingMetadata(kErrorClassKey, error.errorClass);
    return grpc::Status(error.code, utf8(error.message));
}

// The status code plays no part here: ABORTED with no class in the trailers raises AppServerError,
// not RecordConflictError.
void raise(const grpc::Status& status, const std::multimap<grpc::string_ref, grpc::string_ref>& trailers)
{
    const QString message = text(status.error_message());
    const auto it = trailers.find(kErrorClassKey);
    // A string_ref is not promised to end in a null character, so it is copied by its length. A
    // missing trailer gives an empty name, which matches no comparison below.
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
    // Reached by the name "AppServerError" itself as well as by a missing or unknown one.
    raiseAs<AppServerError>(message);
}

QString transportErrorText(const grpc::Status& status, const TransportFailure& at)
{
    using grpc::StatusCode;
    // Three significant digits: 1500 ms reads "1.5" and 30000 ms reads "30".
    const QString seconds = QString::number(at.timeoutMs / 1000.0, 'g', 3);
    switch (status.error_code()) {
    case StatusCode::DEADLINE_EXCEEDED:
        return at.wasConnected
                   ? QStringLiteral("El servidor de aplicaciones %1 no respondió en %2 segundos.")
                         .arg(at.server, seconds)
                   : QStringLiteral("No se pudo conectar con el servidor de aplicaciones %1: no respondió en %2 "
                                    "segundos.")
                         .arg(at.server, seconds);
    case StatusCode::UNAVAILABLE:
        // The inner text has its file name filled in first and then goes in as %2. Both outer
        // values are replaced in one pass, so a percent sign in either is left alone.
        return QStringLiteral("No se pudo conectar con el servidor de aplicaciones %1: %2.")
            .arg(at.server, at.caFile.isEmpty()
                                ? QStringLiteral("no está en marcha, no se puede alcanzar o cortó la conexión")
                                : QStringLiteral("no está en marcha, no se puede alcanzar, cortó la conexión o su "
                                                 "certificado no es de la autoridad de %1")
                                      .arg(at.caFile));
    case StatusCode::RESOURCE_EXHAUSTED:
        // gRPC says so in its message when a message is too large; any other
        // exhaustion (its threads, its memory) is a busy server.
        if (status.error_message().find("larger than max") != std::string::npos)
            return QStringLiteral("La petición o la respuesta pasa del tamaño que admite la conexión con el servidor "
                                  "de aplicaciones %1.")
                .arg(at.server);
        return QStringLiteral("Servidor ocupado: el servidor de aplicaciones %1 no tiene recursos libres en este "
                              "momento; intente de nuevo en un momento.")
            .arg(at.server);
    case StatusCode::CANCELLED:
        return QStringLiteral("La petición al servidor de aplicaciones %1 se canceló antes de su respuesta.")
            .arg(at.server);
    case StatusCode::UNAUTHENTICATED:
    case StatusCode::PERMISSION_DENIED:
        return QStringLiteral("El servidor de aplicaciones %1 rechazó la conexión por sus credenciales.")
            .arg(at.server);
    case StatusCode::UNIMPLEMENTED:
        return QStringLiteral("El servidor de aplicaciones %1 no atiende esta petición: ¿es de otra versión?")
            .arg(at.server);
    case StatusCode::INVALID_ARGUMENT:
    case StatusCode::FAILED_PRECONDITION:
    case StatusCode::OUT_OF_RANGE:
        return QStringLiteral("El servidor de aplicaciones %1 no aceptó la petición tal como se envió.").arg(at.server);
    default:
        // The number is gRPC's own code, such as 13 for INTERNAL.
        return QStringLiteral("Falló la comunicación con el servidor de aplicaciones %1 (error %2 de la conexión).")
            .arg(at.server)
            .arg(int(status.error_code()));
    }
}

}   // namespace appserver::wire
