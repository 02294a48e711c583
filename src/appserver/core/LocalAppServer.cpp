/*
 * Answers the application server's calls in-process from one SQLite file. openSession checks the
 * password and stores a SessionState under a new token; fetch, applyUpdates and call turn that
 * token back into the state and look up the provider or method in the session's module. The
 * database, session table and login throttle are shared by the sessions and used under one mutex,
 * which openSession lets go while it hashes. Client-written queries run on a connection of the
 * session's own, the server's own SQL on the shared one.
 */
#include "LocalAppServer.h"
#include "DeltaWriter.h"
#include "Migrations.h"
#include "PacketReader.h"
#include "PasswordHash.h"
#include "ServerRegistry.h"
#include "SessionTable.h"
#include "SqliteDb.h"
#include <QElapsedTimer>
#include <mutex>

namespace appserver {

using store::SqliteDb;
using store::Statement;

namespace {

// One text for an unknown user, a wrong password and an inactive user, so the answer does not tell
// which it was.
const QString kBadLogin = QStringLiteral("Usuario o contraseña no válidos.");

// Milliseconds since the first call. It counts elapsed time, so setting the system clock does not
// shift session timeouts or login delays.
qint64 steadyNow()
{
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t.elapsed();
}

// A hash to verify against when the user does not exist, so that a wrong
// user costs as much time as a wrong password.
const QString& dummyHash()
{
    // Static, so it is made on first use and then kept; hashing anew for each unknown user would
    // add time to that login.
    static const QString h = hashPassword(randomPassword());
    return h;
}

class LocalAppServer final : public IAppServer
{
public:
    // Migrates before the object can be used, so the calls find the current schema. The idle
    // timeout becomes milliseconds to match the clock: 1800 seconds give 1800000, and the cast
    // makes the product 64-bit.
    LocalAppServer(const QString& file, const ServerOptions& options)
        : options_(options),
          clock_(options.clock ? options.clock : steadyNow),
          db_(file, SqliteDb::Mode::ReadWrite),
          registry_(ServerRegistry::standard()),
          sessions_(qint64(options.idleTimeoutSeconds) * 1000),
          throttle_(options.failuresBeforeDelay, options.firstDelayMs, options.maxDelayMs)
    {
        store::migrate(db_);
    }

    Session openSession(const LoginRequest& request) override;
    void closeSession(const QString& token) override;
    DataPacket fetch(const QString& token, const QString& provider, const QString& commandText,
                     const QVector<Param>& params) override;
    ApplyResult applyUpdates(const QString& token, const QString& provider, const Delta& delta) override;
    QVariant call(const QString& token, const QString& method, QVector<MethodArg>& args) override;

private:
    struct StoredUser
    {
        QString code, name, hash, type;
        bool active = false;
        QSet<int> companies;
    };
    bool loadUser(const QString& code, StoredUser& u);
    const ProviderDef& providerOf(const SessionState& s, const QString& name) const;
    DataPacket fetchClientText(SessionState& s, const ProviderDef& p, const QString& text);
    DataPacket fetchOwnQuery(SessionState& s, const ProviderDef& p, const QVector<Param>& params);

    ServerOptions options_;
    std::function<qint64()> clock_;
    // Guards the members declared below it. It is not recursive, so the private helpers rely on
    // their caller holding it and must not lock it again.
    std::mutex mutex_;
    SqliteDb db_;
    ServerRegistry registry_;
    SessionTable sessions_;
    LoginThrottle throttle_;
};

// Answers false for an unknown code and leaves u as it was. A user without GN_UEMPR rows loads
// with no companies, and fetchOwnQuery then refuses each company asked for.
bool LocalAppServer::loadUser(const QString& code, StoredUser& u)
{
    Statement& s = db_.cached(QStringLiteral(
        "SELECT COD_USUA, NOM_USUA, CLA_USUA, TIP_USUA, EST_USUA FROM GN_USUAR WHERE COD_USUA = ?"));
    s.bind(1, code);
    if (!s.step()) {
        // Cached statements are shared, so each path resets them; one left mid-result would keep
        // its read open in SQLite.
        s.reset();
        return false;
    }
    u.code = s.value(0, FieldType::String).toString();
    u.name = s.value(1, FieldType::String).toString();
    u.hash = s.value(2, FieldType::String).toString();
    u.type = s.value(3, FieldType::String).toString();
    u.active = s.value(4, FieldType::String).toString() == QLatin1String("S");
    s.reset();
    Statement& g = db_.cached(QStringLiteral("SELECT COD_EMPR FROM GN_UEMPR WHERE COD_USUA = ?"));
    g.bind(1, code);
    while (g.step())
        u.companies.insert(g.value(0, FieldType::Int32).toInt());
    g.reset();
    return true;
}

// Works in two locked steps with the hash between them. The first copies what the check needs into
// locals, so nothing shared is read while unlocked; the second counts the outcome and adds the
// session.
Session LocalAppServer::openSession(const LoginRequest& request)
{
    // Also the throttle's key, so " demo " and "DEMO" count as the same user.
    const QString code = request.user.trimmed().toUpper();
    std::shared_ptr<const RemoteDataModule> module;
    StoredUser user;
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        module = registry_.find(request.serverGuid, request.serverName);
        // Comes before the user is loaded, so an attempt that must wait costs no hash.
        if (throttle_.mustWait(code, clock_()))
            throw AppServerError(QStringLiteral("Demasiados intentos fallidos de inicio de sesión; espere un "
                                                "momento e intente de nuevo."));
        found = loadUser(code, user);
    }
    // The slow hash runs outside the lock, so other sessions go on meanwhile.
    const bool verified = verifyPassword(found ? user.hash : dummyHash(), request.password);
    std::lock_guard lock(mutex_);
    // found is tested as well as verified: for an unknown user, verified speaks of the dummy hash.
    // Failures for unknown codes count in the throttle too.
    if (!found || !verified || !user.active) {
        throttle_.failed(code, clock_());
        throw AppServerError(kBadLogin);
    }
    throttle_.succeeded(code);
    auto state = std::make_unique<SessionState>();
    state->info.userCode = user.code;
    state->info.userName = user.name;
    state->info.userType = user.type;
    state->info.companies = user.companies;
    state->info.passwordDigest = passwordDigest(request.password);
    state->module = module;
    state->clientVersion = request.clientVersion;
    Session s;
    s.userCode = user.code;
    s.userName = user.name;
    s.userType = user.type;
    // Gives state away, so it must be filled completely before this.
    s.token = sessions_.add(std::move(state), clock_());
    return s;
}

void LocalAppServer::closeSession(const QString& token)
{
    std::lock_guard lock(mutex_);
    sessions_.remove(token);
}

// Callers use the reference while they hold mutex_, so closeSession cannot remove the session
// meanwhile.
const ProviderDef& LocalAppServer::providerOf(const SessionState& s, const QString& name) const
{
    const ProviderDef* p = s.module->provider(name);
    if (!p)
        throw AppServerError(QStringLiteral("El servidor de aplicaciones no tiene el proveedor %1.").arg(name));
    return *p;
}

DataPacket LocalAppServer::fetchClientText(SessionState& s, const ProviderDef& p, const QString& text)
{
    if (text.trimmed().isEmpty())
        throw AppServerError(QStringLiteral("El proveedor %1 necesita el texto de la consulta.").arg(p.name));
    // Made at the first client query and kept for the session, with the module's tables and the
    // user's companies as they were at login.
    if (!s.clientQueries)
        s.clientQueries = std::make_unique<ClientQueryConnection>(db_.file(), s.module->clientTables, s.info.companies,
                                                                  options_.clientQueryTimeLimitMs);
    std::unique_ptr<Statement> st = s.clientQueries->prepare(text);
    try {
        return PacketReader(db_, p).read(*st, options_.maxClientRows);
    } catch (const store::SqliteError& e) {
        // An interrupt means the time limit ran out and gets a message the user can act on; other
        // errors pass unchanged. A limit of 2500 ms reads as 2.5 seconds.
        if (!e.isInterrupt())
            throw;
        throw AppServerError(QStringLiteral("La consulta tardó más de %1 segundos y se detuvo; restrinja la búsqueda.")
                                 .arg(options_.clientQueryTimeLimitMs / 1000.0));
    }
}

// Runs the provider's fixed SQL with the client's parameters, after checking the company where the
// provider names a company parameter.
DataPacket LocalAppServer::fetchOwnQuery(SessionState& s, const ProviderDef& p, const QVector<Param>& params)
{
    // The first parameter of that name wins, whatever its case. The company check and the binding
    // both use this lookup, so the value checked is the value bound, even if the client sends the
    // name twice. A missing parameter throws instead of becoming null.
    const auto paramValue = [&](const QString& name) -> QVariant {
        for (const Param& prm : params)
            if (prm.name.compare(name, Qt::CaseInsensitive) == 0)
                return prm.value;
        throw AppServerError(QStringLiteral("Falta el parámetro %1 del proveedor %2.").arg(name, p.name));
    };
    if (!p.companyParam.isEmpty()) {
        const QVariant company = paramValue(p.companyParam);
        bool ok = false;
        const int code = company.toInt(&ok);
        // A null or non-numeric company fails the conversion and is refused like one the user
        // lacks.
        if (!ok || !s.info.companies.contains(code))
            throw AppServerError(QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.")
                                     .arg(s.info.userCode, company.isNull() ? QStringLiteral("(vacía)") : company.toString()));
    }
    Statement& st = db_.cached(p.sql);
    // SQLite numbers placeholders from 1, so params[0] goes to the first. A sessionUser parameter
    // comes from the session, whatever the client sent.
    for (int i = 0; i < p.params.size(); ++i)
        st.bind(i + 1, p.params[i].sessionUser ? QVariant(s.info.userCode) : paramValue(p.params[i].clientParam));
    DataPacket packet = PacketReader(db_, p).read(st);
    st.reset();
    return packet;
}

DataPacket LocalAppServer::fetch(const QString& token, const QString& provider, const QString& commandText,
                                 const QVector<Param>& params)
{
    // Held for the whole read, since db_ and its cached statements serve the other sessions too.
    std::lock_guard lock(mutex_);
    SessionState& s = sessions_.use(token, clock_());
    const ProviderDef& p = providerOf(s, provider);
    return p.clientText ? fetchClientText(s, p, commandText) : fetchOwnQuery(s, p, params);
}

ApplyResult LocalAppServer::applyUpdates(const QString& token, const QString& provider, const Delta& delta)
{
    std::lock_guard lock(mutex_);
    SessionState& s = sessions_.use(token, clock_());
    const ProviderDef& p = providerOf(s, provider);
    DeltaWriter writer(db_, p, s.info);
    // commit is reached only when apply returns normally, so an exception leaves the delta
    // uncommitted.
    store::Transaction t(db_);
    ApplyResult r = writer.apply(delta);
    t.commit();
    return r;
}

// Opens no transaction, unlike applyUpdates. The method runs with mutex_ held, so it must not call
// back into this server: locking again on the same thread would hang. args is passed by reference,
// so changes the method makes there reach the caller.
QVariant LocalAppServer::call(const QString& token, const QString& method, QVector<MethodArg>& args)
{
    std::lock_guard lock(mutex_);
    SessionState& s = sessions_.use(token, clock_());
    const Method* m = s.module->method(method);
    if (!m)
        throw AppServerError(QStringLiteral("El servidor de aplicaciones no tiene el método %1.").arg(method));
    MethodContext ctx{db_, s.info};
    return (*m)(ctx, args);
}

} // namespace

// Opens and migrates the file before returning, so a failure in either reaches the caller here and
// not at the first login.
std::shared_ptr<IAppServer> createLocalAppServer(const QString& sqliteFile, const ServerOptions& options)
{
    return std::make_shared<LocalAppServer>(sqliteFile, options);
}

} // namespace appserver
