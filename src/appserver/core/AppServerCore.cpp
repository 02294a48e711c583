#include "AppServerCore.h"
#include "ClientFacingError.h"
#include "DeltaWriter.h"
#include "IncomingText.h"
#include "PacketReader.h"
#include "PasswordHash.h"
#include "ServerRegistry.h"
#include "SessionTable.h"
#include "StoreBackend.h"
#include "CallDeadline.h"
#include "ConnectionPool.h"
#include "ValueKind.h"
#include <QElapsedTimer>
#include <cmath>
#include <chrono>
#include <mutex>
#include <optional>
#include <new>
#include <semaphore>

namespace appserver {

using store::Database;
using store::Statement;

namespace {

const QString kBadLogin = QStringLiteral("Usuario o contraseña no válidos.");
const QString kNoMemory = QStringLiteral("Servidor ocupado: no hay memoria suficiente para atender la petición; "
                                         "restrinja la consulta o intente de nuevo en un momento.");

// A company code as the tables hold it (SMALLINT), from whatever kind of
// value the client sent; none when it is not one.
std::optional<int> companyCode(const QVariant& v)
{
    qint64 n = 0;
    bool ok = false;
    switch (valueKind(v)) {
    case ValueKind::Integer:
        if (v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::UShort
            || v.typeId() == QMetaType::UChar) {
            const quint64 u = v.toULongLong(&ok);
            ok = ok && u <= 32767;
            n = qint64(u);
        } else {
            n = v.toLongLong(&ok);
        }
        break;
    case ValueKind::Real: {
        const double d = v.toDouble();
        ok = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= 32768;
        n = ok ? qint64(d) : 0;
        break;
    }
    case ValueKind::Text: n = v.toString().trimmed().toLongLong(&ok); break;
    default: break;
    }
    if (!ok || n < -32768 || n > 32767)
        return std::nullopt;
    return int(n);
}

qint64 steadyNow()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

// A hash to verify against when the user does not exist, so that a wrong
// user costs as much time as a wrong password.
const QString& dummyHash()
{
    static const QString h = hashPassword(randomPassword());
    return h;
}

// The user's active flag and the counter of their grants' changes, as the
// store holds them.
struct UserStanding
{
    bool active = false;
    qint64 grantsChange = 0;
};

// The statement that reads a user's standing, bound: one look-up by key,
// whatever the number of companies granted.
Statement& standingQuery(Database& db, const QString& userCode)
{
    Statement& q = db.cached(QStringLiteral(
        "SELECT u.EST_USUA, COALESCE(c.NUM_CAMB, 0) FROM GN_USUAR u LEFT JOIN GN_UCAMB c ON c.COD_USUA = u.COD_USUA "
        "WHERE u.COD_USUA = ?"));
    q.bind(1, userCode);
    return q;
}

UserStanding readStanding(Statement& q)
{
    UserStanding now;
    if (q.step()) {
        now.active = q.value(0, FieldType::String).toString() == QLatin1String("S");
        now.grantsChange = q.value(1, FieldType::Int32).toLongLong();
    }
    q.reset();
    return now;
}

// The client's value of a provider's parameter, by name in any letter
// case; null when the client did not send it.
const Param* paramNamed(const QVector<Param>& params, const QString& name)
{
    for (const Param& prm : params)
        if (prm.name.compare(name, Qt::CaseInsensitive) == 0)
            return &prm;
    return nullptr;
}

// Whether the company the parameters ask for, if any, is one the session
// holds (the query itself says what is wrong otherwise).
bool companyHeld(const SessionInfo& info, const ProviderDef& p, const QVector<Param>& params)
{
    const Param* company = p.companyParam.isEmpty() ? nullptr : paramNamed(params, p.companyParam);
    if (!company)
        return true;
    const std::optional<int> code = companyCode(company->value);
    return code && info.companies.contains(*code);
}

// A session's query connection with its place in the pool.
class PlacedClientQuery final : public ClientQuery
{
public:
    PlacedClientQuery(ConnectionPool::Place place, std::unique_ptr<ClientQuery> query)
        : place_(std::move(place)), query_(std::move(query))
    {}
    DataPacket fetch(const ProviderDef& provider, const QString& text, int maxRows) override
    {
        return query_->fetch(provider, text, maxRows);
    }
    std::unique_ptr<FetchCursor> open(const ProviderDef& provider, const QString& text, int maxRows) override
    {
        return query_->open(provider, text, maxRows);
    }

private:
    ConnectionPool::Place place_;   // given back after the connection is closed
    std::unique_ptr<ClientQuery> query_;
};

// Waits for one of a bounded number of turns to check a password.
class CheckTurn
{
public:
    CheckTurn(std::counting_semaphore<>& turns, int waitMs)
        : turns_(turns),
          held_(turns.try_acquire_until(CallDeadline::within(std::chrono::milliseconds(std::max(waitMs, 0)))))
    {}
    ~CheckTurn()
    {
        if (held_)
            turns_.release();
    }
    CheckTurn(const CheckTurn&) = delete;
    CheckTurn& operator=(const CheckTurn&) = delete;
    explicit operator bool() const { return held_; }

private:
    std::counting_semaphore<>& turns_;
    const bool held_;
};

class AppServerCore final : public IAppServer
{
public:
    AppServerCore(std::shared_ptr<StoreBackend> store, const ServerOptions& options)
        : options_(options),
          clock_(options.clock ? options.clock : steadyNow),
          checkPassword_(options.checkPassword ? options.checkPassword : verifyPassword),
          store_(store),
          pool_([store] { return store->connect(); }, options.maxStoreConnections,
                options.maxStoreConnectionsPerSession > 0 ? options.maxStoreConnectionsPerSession
                                                          : std::max(2, options.maxStoreConnections / 4)),
          registry_(ServerRegistry::standard()),
          sessions_(qint64(options.idleTimeoutSeconds) * 1000, options.maxSessionsPerUser),
          throttle_(options.failuresBeforeDelay, options.firstDelayMs, options.maxDelayMs, clock_),
          checkTurns_(std::max(options.maxConcurrentPasswordChecks, 1))
    {}

    Session openSession(const LoginRequest& request) override;
    void closeSession(const QString& token) override;
    DataPacket fetch(const QString& token, const QString& provider, const QString& commandText,
                     const QVector<Param>& params) override;
    ApplyResult applyUpdates(const QString& token, const QString& provider, const Delta& delta) override;
    QVariant call(const QString& token, const QString& method, QVector<MethodArg>& args) override;
    DataPacket fetchFirst(const QString& token, const QString& provider, const QString& commandText,
                          const QVector<Param>& params, int packetRecords) override;
    DataPacket fetchNext(const QString& token, const QString& continuation, int packetRecords) override;
    void closeFetch(const QString& token, const QString& continuation) override;
    void checkSession(const QString& token) override;

private:
    struct StoredUser
    {
        QString code, name, hash, type;
        bool active = false;
        QSet<int> companies;
        qint64 grantsChange = 0;
    };
    static bool loadUser(Database& db, const QString& code, StoredUser& u);
    static QSet<int> grantedCompanies(Database& db, const QString& code);
    // Whether inSession brings the session's standing up to date before
    // the work, or the work reads it itself (with its own statement).
    enum class Standing { Before, ByTheWork };
    template <typename Work>
    auto inSession(const QString& token, Work&& work, Standing standing = Standing::Before);
    void refresh(Database& db, const QString& token, SessionState& s);
    void settle(Database& db, const QString& token, SessionState& s, const UserStanding& now);
    ClientQuery& clientQueryOf(SessionState& s);
    std::unique_ptr<ClientQuery> openClientQuery(SessionState& s);
    const ProviderDef& providerOf(const SessionState& s, const QString& name) const;
    DataPacket fetchClientText(SessionState& s, const ProviderDef& p, const QString& text);
    DataPacket fetchOwnQuery(Database& db, const QString& token, SessionState& s, const ProviderDef& p,
                             const QVector<Param>& params);
    DataPacket readOwnQuery(Database& db, SessionState& s, const ProviderDef& p, const QVector<Param>& params);
    // The provider's statement on db, its parameters bound, the grants given.
    Statement& ownQuery(Database& db, SessionState& s, const ProviderDef& p, const QVector<Param>& params);
    void closeIdleFetches(SessionState& s);
    std::shared_ptr<ClientQuery> lendClientQuery(SessionState& s);

    const ServerOptions options_;
    const std::function<qint64()> clock_;
    const std::function<bool(const QString&, const QString&)> checkPassword_;
    const std::shared_ptr<StoreBackend> store_;
    ConnectionPool pool_;
    const ServerRegistry registry_;
    SessionTable sessions_;
    LoginThrottle throttle_;
    std::counting_semaphore<> checkTurns_;
};

bool AppServerCore::loadUser(Database& db, const QString& code, StoredUser& u)
{
    Statement& s = db.cached(
        QStringLiteral("SELECT u.COD_USUA, u.NOM_USUA, u.CLA_USUA, u.TIP_USUA, u.EST_USUA, COALESCE(c.NUM_CAMB, 0) "
                       "FROM GN_USUAR u LEFT JOIN GN_UCAMB c ON c.COD_USUA = u.COD_USUA WHERE u.COD_USUA = ?"));
    s.bind(1, code);
    if (!s.step()) {
        s.reset();
        return false;
    }
    u.code = s.value(0, FieldType::String).toString();
    u.name = s.value(1, FieldType::String).toString();
    u.hash = s.value(2, FieldType::String).toString();
    u.type = s.value(3, FieldType::String).toString();
    u.active = s.value(4, FieldType::String).toString() == QLatin1String("S");
    // Read before the grants: a change between the two reads leaves the
    // counter behind, and the next call reads the grants once more.
    u.grantsChange = s.value(5, FieldType::Int32).toLongLong();
    s.reset();
    u.companies = grantedCompanies(db, code);
    return true;
}

QSet<int> AppServerCore::grantedCompanies(Database& db, const QString& code)
{
    QSet<int> companies;
    Statement& g = db.cached(QStringLiteral("SELECT COD_EMPR FROM GN_UEMPR WHERE COD_USUA = ?"));
    g.bind(1, code);
    while (g.step())
        companies.insert(g.value(0, FieldType::Int32).toInt());
    g.reset();
    return companies;
}

Session AppServerCore::openSession(const LoginRequest& request)
{
    // Before the throttle: its key is the code the store will look up.
    checkIncoming(request);
    const QString code = request.user.trimmed().toUpper();
    std::shared_ptr<const RemoteDataModule> module = registry_.find(request.serverGuid, request.serverName);
    // The attempt is taken before the slow check, so that guesses sent at
    // the same moment cannot all pass before the first has failed.
    LoginThrottle::Start start = throttle_.begin(code, int(CallDeadline::remainingMs(options_.passwordCheckWaitMs)));
    if (start.busy)
        throw AppServerError(LoginThrottle::busyText());
    if (!start.attempt)
        throw AppServerError(LoginThrottle::waitText());
    LoginThrottle::Attempt& attempt = *start.attempt;
    StoredUser user;
    bool found = false;
    try {
        ConnectionPool::Lease db = pool_.take(nullptr);
        found = loadUser(*db, code, user);
    } catch (const store::StoreError& e) {
        if (e.holdsInternals())
            throwClientFacing(e);
        throw;
    }
    bool verified = false;
    {
        const CheckTurn turn(checkTurns_, options_.passwordCheckWaitMs);
        if (!turn) {
            attempt.withdrawn();
            throw AppServerError(LoginThrottle::busyText());
        }
        try {
            verified = checkPassword_(found ? user.hash : dummyHash(), request.password);
        } catch (const std::bad_alloc&) {
            // The server's want, not the user's fault: no wrong password.
            attempt.withdrawn();
            throw AppServerError(kNoMemory);
        }
    }
    if (!found || !verified || !user.active)
        throw AppServerError(kBadLogin);   // the attempt stays counted
    attempt.succeeded();
    auto state = std::make_unique<SessionState>();
    state->info.userCode = user.code;
    state->info.userName = user.name;
    state->info.userType = user.type;
    state->info.companies = user.companies;
    state->grantsChange = user.grantsChange;
    state->info.passwordDigest = passwordDigest(request.password);
    state->module = module;
    state->clientVersion = request.clientVersion;
    Session s;
    s.userCode = user.code;
    s.userName = user.name;
    s.userType = user.type;
    s.token = sessions_.add(std::move(state), clock_());
    return s;
}

void AppServerCore::closeSession(const QString& token)
{
    checkIncomingName(token, QStringLiteral("La sesión"));
    sessions_.remove(token);
}

void AppServerCore::checkSession(const QString& token)
{
    checkIncomingName(token, QStringLiteral("La sesión"));
    sessions_.use(token, clock_());
}

// Runs one call of a session: the session's own turn (its calls one at a
// time), a connection of the pool, its grants read again. Nothing here is
// shared with the calls of other sessions.
template <typename Work>
auto AppServerCore::inSession(const QString& token, Work&& work, Standing standing)
{
    checkIncomingName(token, QStringLiteral("La sesión"));
    const std::shared_ptr<SessionState> s = sessions_.use(token, clock_());
    // The session's turn within the call's time: a call behind others of
    // its session that run long gives up at its deadline.
    std::unique_lock busy(s->busy, std::defer_lock);
    if (!CallDeadline::isSet())
        busy.lock();
    else if (!busy.try_lock_until(CallDeadline::current()))
        throw AppServerError(CallDeadline::timedOutText());
    try {
        ConnectionPool::Lease db = pool_.take(s.get());
        if (standing == Standing::Before)
            refresh(*db, token, *s);
        return work(*db, *s);
    } catch (const store::StoreError& e) {
        if (e.holdsInternals())
            throwClientFacing(e);
        throw;
    } catch (const std::bad_alloc&) {
        throw AppServerError(kNoMemory);
    }
}

// The user's active flag and the counter of their grants' changes, read on
// every call (one look-up by key, whatever the number of companies), so that
// a user made inactive or a company revoked stops at the next call of a
// session opened before; the grants themselves are read again only when
// the counter has moved.
void AppServerCore::refresh(Database& db, const QString& token, SessionState& s)
{
    settle(db, token, s, readStanding(standingQuery(db, s.info.userCode)));
}

// The session brought to the standing read: closed when the user is no
// longer active, its grants read again when their counter moved.
void AppServerCore::settle(Database& db, const QString& token, SessionState& s, const UserStanding& now)
{
    if (!now.active) {
        sessions_.remove(token);
        throw AppServerError(
            QStringLiteral("El usuario %1 ya no está activo; su sesión se cerró.").arg(s.info.userCode));
    }
    if (now.grantsChange == s.grantsChange)
        return;
    const QSet<int> companies = grantedCompanies(db, s.info.userCode);
    s.grantsChange = now.grantsChange;
    if (companies != s.info.companies) {
        s.info.companies = companies;
        // They show the companies granted when they opened.
        s.fetches.clear();
        s.clientQueries.reset();
    }
}

const ProviderDef& AppServerCore::providerOf(const SessionState& s, const QString& name) const
{
    checkIncomingName(name, QStringLiteral("El nombre del proveedor"));
    const ProviderDef* p = s.module->provider(name);
    if (!p)
        throw AppServerError(QStringLiteral("El servidor de aplicaciones no tiene el proveedor %1.").arg(name));
    return *p;
}

// A connection for the session's own query texts, in a place of the pool.
std::unique_ptr<ClientQuery> AppServerCore::openClientQuery(SessionState& s)
{
    ConnectionPool::Place place = pool_.reserve(&s);
    return std::make_unique<PlacedClientQuery>(
        std::move(place),
        store_->openClientQuery(s.module->clientTables, s.info.companies, options_.clientQueryTimeLimitMs));
}

// The session's own client-query connection, opened on first use.
ClientQuery& AppServerCore::clientQueryOf(SessionState& s)
{
    if (!s.clientQueries)
        s.clientQueries = openClientQuery(s);
    return *s.clientQueries;
}

DataPacket AppServerCore::fetchClientText(SessionState& s, const ProviderDef& p, const QString& text)
{
    if (text.trimmed().isEmpty())
        throw AppServerError(QStringLiteral("El proveedor %1 necesita el texto de la consulta.").arg(p.name));
    return clientQueryOf(s).fetch(p, text, options_.maxClientRows);
}

Statement& AppServerCore::ownQuery(Database& db, SessionState& s, const ProviderDef& p, const QVector<Param>& params)
{
    const auto paramValue = [&](const QString& name) -> QVariant {
        if (const Param* prm = paramNamed(params, name))
            return prm->value;
        throw AppServerError(QStringLiteral("Falta el parámetro %1 del proveedor %2.").arg(name, p.name));
    };
    // The query is given the very code that was checked, not the value as
    // sent: a wider integer would pass the check truncated and reach the
    // store whole.
    QVariant checkedCompany;
    if (!p.companyParam.isEmpty()) {
        const QVariant company = paramValue(p.companyParam);
        const std::optional<int> code = companyCode(company);
        if (!code || !s.info.companies.contains(*code))
            throw AppServerError(
                QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.")
                    .arg(s.info.userCode, company.isNull() ? QStringLiteral("(vacía)") : company.toString()));
        checkedCompany = *code;
    }
    db.grantCompanies(s.info.companies);
    Statement& st = db.cached(p.sql);
    for (int i = 0; i < p.params.size(); ++i) {
        const ParamSource& d = p.params[i];
        st.bind(i + 1, d.sessionUser ? QVariant(s.info.userCode)
                       : d.clientParam.compare(p.companyParam, Qt::CaseInsensitive) == 0 && !p.companyParam.isEmpty()
                           ? checkedCompany
                           : paramValue(d.clientParam));
    }
    return st;
}

// The user's standing is read in the same round trip as the rows, before
// them: when it shows the session behind (a grant changed, the user made
// inactive), the rows are dropped and read again once the session is
// brought up to date, so that the change holds from this call on. A company
// the session does not hold may have been granted since: the standing is
// read first then.
DataPacket AppServerCore::fetchOwnQuery(Database& db, const QString& token, SessionState& s, const ProviderDef& p,
                                        const QVector<Param>& params)
{
    if (companyHeld(s.info, p, params)) {
        const store::ReadScope scope(db);
        Statement& standing = standingQuery(db, s.info.userCode);
        db.sendWithNext(standing);
        DataPacket packet = readOwnQuery(db, s, p, params);
        const UserStanding now = readStanding(standing);
        if (now.active && now.grantsChange == s.grantsChange)
            return packet;
    }
    refresh(db, token, s);
    const store::ReadScope scope(db);
    return readOwnQuery(db, s, p, params);
}

DataPacket AppServerCore::readOwnQuery(Database& db, SessionState& s, const ProviderDef& p,
                                       const QVector<Param>& params)
{
    Statement& st = ownQuery(db, s, p, params);
    struct Reset
    {
        Statement& st;
        ~Reset() { st.reset(); }   // also when the result is refused half way
    } reset{st};
    PageReader reader(db, p, st);
    reader.setPageBudget(options_.maxResultBytes);
    return reader.next(0);
}

namespace {
// A provider's own query read in parts, on a connection of its own: the
// pool's connections go back after every call.
class OwnQueryCursor final : public FetchCursor
{
public:
    explicit OwnQueryCursor(ConnectionPool::Lease db) : db_(std::move(db)), scope_(*db_) {}
    ~OwnQueryCursor() override
    {
        reader_.reset();
        if (st_)
            st_->reset();
    }
    void start(Statement& st, const ProviderDef& p, qint64 pageBytes)
    {
        st_ = &st;
        reader_.emplace(*db_, p, st);
        reader_->setPageBudget(pageBytes);
    }
    Database& db() { return *db_; }
    DataPacket next(int rows) override { return reader_->next(rows); }
    bool done() const override { return reader_->done(); }

private:
    ConnectionPool::Lease db_;
    store::ReadScope scope_;
    Statement* st_ = nullptr;
    std::optional<PageReader> reader_;
};
}   // namespace

// The session's client-query connection while no other result holds it, and
// back to the session when the result ends; a new one beside it otherwise,
// so that the session's other client queries go on meanwhile.
std::shared_ptr<ClientQuery> AppServerCore::lendClientQuery(SessionState& s)
{
    clientQueryOf(s);
    SessionState* owner = &s;   // the result lives in the session, and ends before it
    return std::shared_ptr<ClientQuery>(s.clientQueries.release(), [owner](ClientQuery* q) {
        if (owner->clientQueries)
            delete q;
        else
            owner->clientQueries.reset(q);
    });
}

void AppServerCore::closeIdleFetches(SessionState& s)
{
    const qint64 now = clock_();
    const qint64 idleMs = qint64(options_.fetchIdleSeconds) * 1000;
    for (auto it = s.fetches.begin(); it != s.fetches.end();)
        it = now - it->second.lastUseMs > idleMs ? s.fetches.erase(it) : std::next(it);
}

DataPacket AppServerCore::fetchFirst(const QString& token, const QString& provider, const QString& commandText,
                                     const QVector<Param>& params, int packetRecords)
{
    if (packetRecords <= 0)
        return fetch(token, provider, commandText, params);
    return inSession(token, [&](Database&, SessionState& s) {
        closeIdleFetches(s);
        if (int(s.fetches.size()) >= options_.maxOpenFetchesPerSession)
            throw AppServerError(QStringLiteral("La sesión ya lee %1 consultas por partes; cierre alguna antes de "
                                                "abrir otra.")
                                     .arg(s.fetches.size()));
        const ProviderDef& p = providerOf(s, provider);
        checkIncomingText(commandText, QStringLiteral("El texto de la consulta"));
        checkIncoming(params);
        SessionState::OpenFetch f;
        if (p.clientText) {
            if (commandText.trimmed().isEmpty())
                throw AppServerError(QStringLiteral("El proveedor %1 necesita el texto de la consulta.").arg(p.name));
            std::shared_ptr<ClientQuery> query = lendClientQuery(s);
            f.cursor = query->open(p, commandText, options_.maxClientRows);
            f.connection = std::move(query);
        } else {
            auto cursor = std::make_unique<OwnQueryCursor>(pool_.take(&s));
            cursor->start(ownQuery(cursor->db(), s, p, params), p, options_.maxResultBytes);
            f.cursor = std::move(cursor);
        }
        DataPacket packet = f.cursor->next(packetRecords);
        if (!f.cursor->done()) {
            packet.continuation = QString::number(++s.fetchesOpened);
            f.lastUseMs = clock_();
            s.fetches.emplace(packet.continuation, std::move(f));
        }
        return packet;
    });
}

DataPacket AppServerCore::fetchNext(const QString& token, const QString& continuation, int packetRecords)
{
    return inSession(token, [&](Database&, SessionState& s) {
        closeIdleFetches(s);
        checkIncomingName(continuation, QStringLiteral("La lectura que se pide continuar"));
        const auto it = s.fetches.find(continuation);
        if (it == s.fetches.end())
            throw AppServerError(QStringLiteral("La lectura de filas que se pide continuar ya terminó o no existe."));
        DataPacket packet;
        try {
            packet = it->second.cursor->next(packetRecords);
        } catch (...) {
            s.fetches.erase(it);   // a result that failed half way cannot go on
            throw;
        }
        if (it->second.cursor->done()) {
            s.fetches.erase(it);
        } else {
            packet.continuation = continuation;
            it->second.lastUseMs = clock_();
        }
        return packet;
    });
}

void AppServerCore::closeFetch(const QString& token, const QString& continuation)
{
    inSession(token, [&](Database&, SessionState& s) {
        s.fetches.erase(continuation);
        return 0;
    });
}

DataPacket AppServerCore::fetch(const QString& token, const QString& provider, const QString& commandText,
                                const QVector<Param>& params)
{
    return inSession(
        token,
        [&](Database& db, SessionState& s) {
            const ProviderDef& p = providerOf(s, provider);
            checkIncomingText(commandText, QStringLiteral("El texto de la consulta"));
            checkIncoming(params);
            if (!p.clientText)
                return fetchOwnQuery(db, token, s, p, params);
            refresh(db, token, s);
            return fetchClientText(s, p, commandText);
        },
        Standing::ByTheWork);
}

ApplyResult AppServerCore::applyUpdates(const QString& token, const QString& provider, const Delta& delta)
{
    return inSession(token, [&](Database& db, SessionState& s) {
        const ProviderDef& p = providerOf(s, provider);
        checkIncoming(delta);
        DeltaWriter writer(db, p, s.info);
        store::Transaction t(db);
        db.grantCompanies(s.info.companies);
        ApplyResult r = writer.apply(delta);
        // The client stops waiting at its deadline and is told the call
        // timed out: what it was told must be so.
        if (CallDeadline::expired())
            throw AppServerError(CallDeadline::timedOutText());
        t.commit();
        return r;
    });
}

QVariant AppServerCore::call(const QString& token, const QString& method, QVector<MethodArg>& args)
{
    return inSession(token, [&](Database& db, SessionState& s) {
        checkIncomingName(method, QStringLiteral("El nombre del método"));
        checkIncoming(args);
        const Method* m = s.module->method(method);
        if (!m)
            throw AppServerError(QStringLiteral("El servidor de aplicaciones no tiene el método %1.").arg(method));
        const store::ReadScope scope(db);
        db.grantCompanies(s.info.companies);
        MethodContext ctx{db, s.info, &throttle_, options_.passwordCheckWaitMs};
        return (*m)(ctx, args);
    });
}

}   // namespace

StoreBackend::~StoreBackend() = default;

std::shared_ptr<IAppServer> createAppServer(std::shared_ptr<StoreBackend> store, const ServerOptions& options)
{
    return std::make_shared<AppServerCore>(std::move(store), options);
}

}   // namespace appserver
