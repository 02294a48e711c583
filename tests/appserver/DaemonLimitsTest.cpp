#include "DaemonOnStore.h"
#include "AppServerFixture.h"
#include "DelayingRelay.h"
#include "GrpcAppServerClient.h"
#include "PgDb.h"
#include "PgTestDatabase.h"
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include "GrpcCodec.h"
#include "GrpcErrors.h"
#include "appserver.grpc.pb.h"
#include <grpcpp/grpcpp.h>
#include <atomic>
#include <regex>
#include <cstdio>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace appserver;

// What a hostile client can do to a real `vemora-appserver serve` and what
// the daemon must still do for an honest one afterwards, on an SQLite store
// and on PostgreSQL.
namespace {

constexpr int kWaitMs = 20000;

// Resident memory of a process, now (VmRSS) or at its peak so far (VmHWM),
// in MB (0 when it cannot be read).
qint64 residentMb(qint64 pid, const QString& field = QStringLiteral("VmRSS"))
{
    return processStatusKb(pid, field) / 1024;
}

// A client query that runs until the daemon's time limit stops it, on
// either store.
const QString kSlowQuery = "SELECT count(*) FROM NM_PDIND a, NM_PDIND b, NM_PDIND c, NM_PDIND d, NM_PDIND e, "
                           "NM_PDIND f, NM_PDIND g, NM_PDIND h, NM_PDIND i, NM_PDIND j";

// Runs flood on threads until told to stop, with the honest client's work
// in the middle; answers what the honest client's calls raised, one entry
// per call ("no error" when served).
template <typename Flood, typename Honest>
std::vector<std::string> during(int threads, Flood&& flood, Honest&& honest, int honestCalls)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> flooders;
    for (int i = 0; i < threads; ++i)
        flooders.emplace_back([&, i] {
            while (!stop)
                flood(i);
        });
    // The flood has filled what it can before the honest calls begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<std::string> outcomes;
    for (int i = 0; i < honestCalls; ++i)
        outcomes.push_back(errorOf(honest));
    stop = true;
    for (std::thread& t : flooders)
        t.join();
    return outcomes;
}

// TCP connections to the daemon that never send a byte.
class IdleFlood
{
public:
    IdleFlood(quint16 port, int count)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(fd);
                continue;
            }
            fds_.push_back(fd);
        }
    }
    ~IdleFlood() { end(); }

    int size() const { return int(fds_.size()); }

    // Waits until at least count of them have been closed by the daemon;
    // answers how many were.
    int awaitClosed(int count) const
    {
        QDeadlineTimer deadline(kWaitMs);
        int closed = 0;
        while (!deadline.hasExpired()) {
            std::vector<pollfd> p;
            for (int fd : fds_)
                p.push_back({fd, POLLIN | POLLRDHUP, 0});
            ::poll(p.data(), nfds_t(p.size()), 50);
            closed = 0;
            for (const pollfd& q : p)
                closed += (q.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLIN)) ? 1 : 0;
            if (closed >= count)
                break;
        }
        return closed;
    }

    void end()
    {
        for (int fd : fds_)
            ::close(fd);
        fds_.clear();
    }

private:
    std::vector<int> fds_;
};

class DaemonLimitsTest : public DaemonOnStoreTest
{
protected:
    // Ana's session once the daemon has let go of what a flood left (the
    // connections it still closes, the memory it gives back): a cut
    // connection is tried again, as a user would, for longer than the
    // daemon's handshake timeout (10 s), past which no connection of the
    // flood can hold a descriptor; a normal build gets in at once, a
    // sanitizer's may need the whole wait.
    QString loginAfterFlood(IAppServer& s)
    {
        QDeadlineTimer deadline(20000);
        for (;;) {
            try {
                return loginAna(s).token;
            } catch (const AppServerError& e) {
                if (deadline.hasExpired() || !e.message().startsWith("No se pudo conectar"))
                    throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
};

}   // namespace

// More idle connections than the daemon has descriptors: those past its cap,
// or past what it can open at all, are closed at once, and once the flood is
// over an honest client logs in (within a few seconds) and reads as before.
TEST_P(DaemonLimitsTest, AnIdleConnectionFloodLeavesTheDaemonAccepting)
{
    constexpr int kDescriptors = 256;
    constexpr int kFlood = 600;
    const struct
    {
        const char* name;
        QStringList flags;
    } cases[] = {
        {"its own cap", {}},
        // A cap above the descriptors: held below them, so that gRPC's own
        // descriptors never run out (past that it served no one again).
        {"no descriptors left", {"--max-connections", "5000", "--max-connections-per-peer", "5000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        daemon->setDescriptorLimit(kDescriptors);
        ASSERT_TRUE(daemon->start(0, c.flags)) << daemon->error().toStdString();
        {
            IdleFlood flood(daemon->port(), kFlood);
            ASSERT_EQ(flood.size(), kFlood);
            EXPECT_GE(flood.awaitClosed(kFlood - kDescriptors), kFlood - kDescriptors);
        }
        auto s = client();
        const QString token = loginAfterFlood(*s);
        EXPECT_FALSE(s->fetch(token, "DtsPNmPdind", {}, company(1)).rows.isEmpty());
        daemon->kill();
    }
}

// A client of the daemon's wire protocol on a connection of its own, that
// sends each call again as soon as it is answered, whatever the daemon says
// about when to come back.
class ImpatientClient
{
public:
    explicit ImpatientClient(const QString& address)
    {
        grpc::ChannelArguments args;
        args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        stub_ = ::vemora::appserver::v1::AppServer::NewStub(
            grpc::CreateCustomChannel(address.toStdString(), grpc::InsecureChannelCredentials(), args));
    }
    void fetch(const QString& token, const QString& text)
    {
        ::vemora::appserver::v1::FetchRequest req;
        req.set_token(token.toStdString());
        req.set_provider("DtsPTemporal");
        req.set_command_text(text.toStdString());
        ::vemora::appserver::v1::DataPacket reply;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(kWaitMs));
        context.AddMetadata(wire::kTokenKey, req.token());
        stub_->Fetch(&context, req, &reply);
    }
    void openSession(const LoginRequest& login)
    {
        ::vemora::appserver::v1::OpenSessionRequest req;
        wire::encode(login, &req);
        ::vemora::appserver::v1::Session reply;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(kWaitMs));
        stub_->OpenSession(&context, req, &reply);
    }

private:
    std::unique_ptr<::vemora::appserver::v1::AppServer::Stub> stub_;
};

// One session firing slow client queries as fast as it can, or clients
// flooding logins with random names, take no more than their share of the
// daemon: another user's fetch is served every time meanwhile, also when
// the flood's clients come back at once however the daemon asks them to wait.
TEST_P(DaemonLimitsTest, NoOneSessionOrLoginFloodTakesTheServer)
{
    ASSERT_TRUE(daemon->start(0, {"--call-time-limit-ms", "1000"})) << daemon->error().toStdString();
    auto honest = client();
    const QString luis = login(*honest, "luis", kLuisPassword).token;
    const auto fetch = [&] { honest->fetch(luis, "DtsPNmPdind", {}, company(3)); };

    // Each flooding thread on a connection of its own, one session for all.
    std::vector<std::shared_ptr<IAppServer>> flooding;
    std::vector<std::unique_ptr<ImpatientClient>> impatient;
    for (int i = 0; i < 64; ++i) {
        flooding.push_back(client());
        impatient.push_back(std::make_unique<ImpatientClient>(daemon->address()));
    }
    const QString ana = loginAna(*flooding[0]).token;

    const auto slow = during(
        48, [&](int i) { errorOf([&] { flooding[i]->fetch(ana, "DtsPTemporal", kSlowQuery, {}); }); }, fetch, 5);
    EXPECT_EQ(slow, std::vector<std::string>(5, "no error")) << "during one session's slow queries";
    const auto slowAtOnce = during(
        48, [&](int i) { impatient[i]->fetch(ana, kSlowQuery); }, fetch, 5);
    EXPECT_EQ(slowAtOnce, std::vector<std::string>(5, "no error")) << "during slow queries sent again at once";

    std::atomic<int> guesses{0};
    const auto guess = [&] { return request(QStringLiteral("Z%1").arg(guesses++ % 10000000), "x"); };
    const auto logins = during(
        64, [&](int i) { errorOf([&] { flooding[i]->openSession(guess()); }); }, fetch, 5);
    EXPECT_EQ(logins, std::vector<std::string>(5, "no error")) << "during a flood of logins";
    const auto loginsAtOnce = during(
        64, [&](int i) { impatient[i]->openSession(guess()); }, fetch, 5);
    EXPECT_EQ(loginsAtOnce, std::vector<std::string>(5, "no error")) << "during logins sent again at once";
    EXPECT_GT(guesses.load(), 0);
}

// A network on which every byte takes 300 ms each way: connecting takes
// several such round trips, all within the call's time limit.
TEST_P(DaemonLimitsTest, ASlowNetworkConnectsWithinTheCallTimeLimit)
{
    if (GetParam() != "Sqlite")
        GTEST_SKIP() << "the network's, not the store's";
    ASSERT_TRUE(daemon->start()) << daemon->error().toStdString();
    const DelayingRelay relay(daemon->port(), std::chrono::milliseconds(300));
    GrpcClientOptions o;
    o.callTimeoutMs = 10000;
    GrpcAppServerClient s(QStringLiteral("127.0.0.1:%1").arg(relay.port()), o);
    const Session session = loginAna(s);
    EXPECT_FALSE(s.fetch(session.token, "DtsPNmPdind", {}, company(1)).rows.isEmpty());
}

// Within an address space of 3 GiB the daemon takes a flood of 8 MB calls
// that name no session, and results of about 100 MB read in parts, and
// keeps serving: each result read in parts holds one batch of its rows,
// not the whole.
TEST_P(DaemonLimitsTest, TheDaemonServesWithinItsMemoryBudget)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow: no address-space "
                    "limit can hold a daemon built with it";
#endif
    constexpr qint64 kBudget = qint64(3) << 30;
    daemon->setAddressSpaceLimit(kBudget);
    ASSERT_TRUE(daemon->start()) << daemon->error().toStdString();

    std::vector<std::thread> senders;
    for (int i = 0; i < 96; ++i)
        senders.emplace_back([&] {
            auto stub = ::vemora::appserver::v1::AppServer::NewStub(
                grpc::CreateChannel(daemon->address().toStdString(), grpc::InsecureChannelCredentials()));
            ::vemora::appserver::v1::FetchRequest req;
            req.set_token("no es una sesión");
            req.set_provider("DtsPTemporal");
            req.set_command_text(std::string(8 * 1000 * 1000, 'x'));
            grpc::ClientContext context;
            context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(kWaitMs));
            ::vemora::appserver::v1::DataPacket reply;
            stub->Fetch(&context, req, &reply);
        });
    for (std::thread& t : senders)
        t.join();

    auto s = client();
    QString t;
    ASSERT_EQ(errorOf([&] { t = loginAfterFlood(*s); }), "no error") << daemon->output().right(3000).toStdString();
    if (pg) {
        // 100 000 rows of 1 kB each; eight of them open at once.
        const QString large = "SELECT repeat('x', 1000) || g AS texto FROM generate_series(1, 100000) g";
        const qint64 beforeMb = residentMb(daemon->processId());
        std::vector<QString> open;
        for (int i = 0; i < 8; ++i) {
            const DataPacket first = s->fetchFirst(t, "DtsPTemporal", large, {}, 10);
            ASSERT_EQ(first.rows.size(), 10);
            ASSERT_FALSE(first.continuation.isEmpty());
            open.push_back(first.continuation);
        }
        const qint64 grownMb = residentMb(daemon->processId()) - beforeMb;
        std::printf("[ eight results of 100 MB open: the daemon grew by %lld MB ]\n", grownMb);
        EXPECT_LT(grownMb, 200) << "each open result holds one batch";
        const DataPacket next = s->fetchNext(t, open.front(), 5);
        ASSERT_EQ(next.rows.size(), 5);
        EXPECT_TRUE(next.rows.at(0)[0].toString().endsWith("x11")) << "the part after the first ten rows";
    }
    EXPECT_FALSE(s->fetch(t, "DtsPNmPdind", {}, company(1)).rows.isEmpty());
}

namespace {

// A call's status and its error class, as the raw stub saw them.
struct RawOutcome
{
    grpc::StatusCode code = grpc::StatusCode::OK;
    std::string message;
    std::string errorClass;
    bool operator==(const RawOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RawOutcome& o)
{
    return out << int(o.code) << " " << o.errorClass << " " << o.message;
}

// A fetch sent as a client of its own would send it: metadataToken empty
// sends none, as an older client does.
RawOutcome rawFetch(::vemora::appserver::v1::AppServer::Stub& stub, const std::string& metadataToken,
                    const std::string& bodyToken, std::size_t bodyBytes)
{
    ::vemora::appserver::v1::FetchRequest req;
    req.set_token(bodyToken);
    req.set_provider("DtsPTemporal");
    req.set_command_text(std::string(bodyBytes, 'x'));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(kWaitMs));
    if (!metadataToken.empty())
        context.AddMetadata(wire::kTokenKey, metadataToken);
    ::vemora::appserver::v1::DataPacket reply;
    const grpc::Status status = stub.Fetch(&context, req, &reply);
    RawOutcome o{status.error_code(), status.error_message(), {}};
    const auto& trailers = context.GetServerTrailingMetadata();
    if (const auto it = trailers.find(wire::kErrorClassKey); it != trailers.end())
        o.errorClass.assign(it->second.data(), it->second.size());
    return o;
}

}   // namespace

// Calls of 8 MB whose metadata names no session are answered as a call of
// an unknown session is, without the daemon ever holding their bodies: its
// peak resident memory grows by far less than one body per call sent at
// once. Without the metadata token the body is read and checked as before,
// and the two tokens must agree.
TEST_P(DaemonLimitsTest, CallsOfNoSessionAreRefusedBeforeTheirBodiesAreRead)
{
    if (GetParam() != "Sqlite")
        GTEST_SKIP() << "the daemon's, not the store's";
    ASSERT_TRUE(daemon->start()) << daemon->error().toStdString();
    auto s = client();
    const QString ana = loginAna(*s).token;
    EXPECT_FALSE(s->fetch(ana, "DtsPNmPdind", {}, company(1)).rows.isEmpty());

    auto stub = ::vemora::appserver::v1::AppServer::NewStub(
        grpc::CreateChannel(daemon->address().toStdString(), grpc::InsecureChannelCredentials()));
    const RawOutcome unknown{grpc::StatusCode::UNAUTHENTICATED,
                             "La sesión no existe o ya terminó; inicie sesión de nuevo.", "SessionError"};
    EXPECT_EQ(rawFetch(*stub, {}, "no-es-una-sesion", 100), unknown) << "an older client's, read and checked";
    EXPECT_EQ(rawFetch(*stub, "no-es-una-sesion", "no-es-una-sesion", 100), unknown);
    const RawOutcome twoSessions{grpc::StatusCode::UNAUTHENTICATED,
                                 "La petición nombra dos sesiones distintas; inicie sesión de nuevo.", "SessionError"};
    EXPECT_EQ(rawFetch(*stub, ana.toStdString(), "no-es-una-sesion", 100), twoSessions);
    EXPECT_EQ(rawFetch(*stub, "no-es-una-sesion", ana.toStdString(), 100), unknown);

    constexpr int kSenders = 24;
    constexpr int kCallsEach = 4;
    constexpr std::size_t kBody = 8 * 1000 * 1000;
    const qint64 peakBeforeMb = residentMb(daemon->processId(), "VmHWM");
    ASSERT_GT(peakBeforeMb, 0);
    std::vector<std::vector<RawOutcome>> outcomes(kSenders);
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i)
        senders.emplace_back([&, i] {
            auto own = ::vemora::appserver::v1::AppServer::NewStub(
                grpc::CreateChannel(daemon->address().toStdString(), grpc::InsecureChannelCredentials()));
            for (int n = 0; n < kCallsEach; ++n)
                outcomes[i].push_back(rawFetch(*own, "no-es-una-sesion", "no-es-una-sesion", kBody));
        });
    for (std::thread& t : senders)
        t.join();
    const qint64 grownMb = residentMb(daemon->processId(), "VmHWM") - peakBeforeMb;
    std::printf("[ %d calls of 8 MB, %d at once, of no session: the daemon's peak grew by %lld MB ]\n",
                kSenders * kCallsEach, kSenders, grownMb);
    for (const auto& each : outcomes)
        EXPECT_EQ(each, std::vector<RawOutcome>(kCallsEach, unknown));
        // Their bodies, had they been read, would be 8 MB each and 24 at once.
        // (A sanitizer's daemon keeps freed memory in quarantine: the bound is
        // the normal build's.)
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(grownMb, qint64(kSenders * kBody / (1 << 20)) / 3);
#endif

    EXPECT_FALSE(s->fetch(ana, "DtsPNmPdind", {}, company(1)).rows.isEmpty());
    s->closeSession(ana);
    EXPECT_EQ(errorOf([&] { s->fetch(ana, "DtsPNmPdind", {}, company(1)); }),
              "session: La sesión no existe o ya terminó; inicie sesión de nuevo.");
    EXPECT_EQ(errorOf([&] { s->closeSession(ana); }), "no error") << "a session closed twice";
}

// PostgreSQL ends the daemon's connections (pg_terminate_backend, as its
// restart does): the calls after it get connections anew, none fails.
TEST_P(DaemonLimitsTest, ConnectionsTheDatabaseEndedAreReplaced)
{
    if (!pg)
        GTEST_SKIP() << "PostgreSQL's own";
    ASSERT_TRUE(daemon->start()) << daemon->error().toStdString();
    auto s = client();
    const QString t = loginAna(*s).token;
    const auto ownQuery = [&] { s->fetch(t, "DtsPNmPdind", {}, company(1)); };
    const auto clientQuery = [&] { s->fetch(t, "DtsPTemporal", "SELECT COD_EMPR FROM NM_PDIND", {}); };
    ASSERT_EQ(errorOf(ownQuery), "no error");
    ASSERT_EQ(errorOf(clientQuery), "no error");

    // Each login ends its own backends, as only a superuser may end others'.
    for (const QString& uri : {pg->uri(), pg->uriAs(pg->queryLogin())}) {
        store::pg::PgDb login(uri);
        const QString others = "FROM pg_stat_activity WHERE datname = $1 AND usename = current_user "
                               "AND pid <> pg_backend_pid()";
        login.exec("SELECT count(pg_terminate_backend(pid)) " + others, {pg->name()});
        QDeadlineTimer gone(kWaitMs);
        while (!gone.hasExpired() && login.exec("SELECT count(*) " + others, {pg->name()}).text(0, 0) != "0")
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    EXPECT_EQ(errorOf(ownQuery), "no error");
    EXPECT_EQ(errorOf(clientQuery), "no error");
}

// A write that waits for its session's turn behind a slow query of the
// same session gives up at its client's deadline: not applied after the
// client was told it timed out.
TEST_P(DaemonLimitsTest, AWriteThatWaitedPastItsDeadlineIsNotApplied)
{
    if (GetParam() != "Sqlite")
        GTEST_SKIP() << "the daemon's, not the store's";
    ASSERT_TRUE(daemon->start(0, {"--call-time-limit-ms", "3000"})) << daemon->error().toStdString();
    auto slow = client();
    const QString t = loginAna(*slow).token;
    const DataPacket before = slow->fetch(t, "DtsPNmPdind", {}, company(1));
    const int ranFech = before.columnIndex("RAN_FECH");
    const QVariant was = before.rows.at(0)[ranFech];
    const Delta delta =
        deltas::of(before, {deltas::modify(before, before.rows.at(0), {{"RAN_FECH", 3 - was.toInt()}})});

    std::thread query([&] { errorOf([&] { slow->fetch(t, "DtsPTemporal", kSlowQuery, {}); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the query has the session's turn
    auto hurried = client(1000);
    const std::string outcome = errorOf([&] { hurried->applyUpdates(t, "DtsPNmPdind", delta); });
    query.join();
    EXPECT_EQ(outcome.rfind("error: ", 0), 0u) << outcome;
    EXPECT_EQ(slow->fetch(t, "DtsPNmPdind", {}, company(1)).rows.at(0)[ranFech], was);
}

// A delta larger than the daemon takes in one request is refused before any
// of it is read: nothing is written, and the user is told how many changes
// one request takes; a part of that size then lands whole.
TEST_P(DaemonLimitsTest, AnApplyTooLargeForOneRequestSaysHowToSplitItAndWritesNothing)
{
    if (GetParam() != "Sqlite")
        GTEST_SKIP() << "the daemon's, not the store's";
    ASSERT_TRUE(daemon->start(0, {"--max-message-bytes", "1048576"})) << daemon->error().toStdString();
    auto c = client();
    const QString t = loginAna(*c).token;
    const DataPacket before = c->fetch(t, "DtsPNmPdind", {}, company(1));
    QVector<RowChange> inserts;
    inserts.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        inserts.append(deltas::insert(before, {{"ACT_USUA", "ANA"},
                                               {"ACT_HORA", 45500.25},
                                               {"ACT_ESTA", "A"},
                                               {"COD_EMPR", 1},
                                               {"INF_ANOS", 1000.0 + i},
                                               {"SUP_ANOS", 1000.5 + i},
                                               {"INF_SMLV", 0.0},
                                               {"SUP_SMLV", 5.0},
                                               {"COD_RANG", 1},
                                               {"RAN_FECH", 3}}));
    const std::string refused = errorOf([&] { c->applyUpdates(t, "DtsPNmPdind", deltas::of(before, inserts)); });
    static const std::regex told("error: Los 100000 cambios ocupan [0-9.]+ MB y el servidor de aplicaciones "
                                 "127\\.0\\.0\\.1:[0-9]+ admite a lo sumo 1\\.0 MB en una petición; no se guardó "
                                 "ninguno\\. Guárdelos en partes de a lo sumo ([0-9]+) cambios\\.");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(refused, m, told)) << refused;
    EXPECT_EQ(c->fetch(t, "DtsPNmPdind", {}, company(1)).rows.size(), before.rows.size());

    const int part = std::stoi(m[1].str());
    ASSERT_GT(part, 1000);
    ASSERT_LT(part, 100000);
    c->applyUpdates(t, "DtsPNmPdind", deltas::of(before, inserts.mid(0, part)));
    EXPECT_EQ(c->fetch(t, "DtsPNmPdind", {}, company(1)).rows.size(), before.rows.size() + part);
}

INSTANTIATE_TEST_SUITE_P(Stores, DaemonLimitsTest, ::testing::Values("Sqlite", "Postgres"),
                         [](const auto& info) { return info.param; });
