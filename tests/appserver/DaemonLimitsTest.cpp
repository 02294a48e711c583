#include "AppServerDaemon.h"
#include "AppServerFixture.h"
#include "DelayingRelay.h"
#include "GrpcAppServerClient.h"
#include "PgTestDatabase.h"
#include <QDeadlineTimer>
#include <atomic>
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

class DaemonLimitsTest : public AppServerTest, public ::testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        AppServerTest::SetUp();
        store = "sqlite:" + file;
        if (GetParam() == "Postgres") {
            if (PgTestDatabase::clusterUri().isEmpty())
                GTEST_SKIP() << "VEMORA_TEST_PG está vacía: no hay un PostgreSQL de pruebas (scripts/test lo arranca).";
            pg = std::make_unique<PgTestDatabase>();
            pg->copyFrom(file);
            store = pg->uri();
        }
        daemon = std::make_unique<AppServerDaemon>(store);
    }

    std::shared_ptr<IAppServer> client(int timeoutMs = kWaitMs) const
    {
        GrpcClientOptions o;
        o.callTimeoutMs = timeoutMs;
        return std::make_shared<GrpcAppServerClient>(daemon->address(), o);
    }

    QString store;
    std::unique_ptr<PgTestDatabase> pg;   // outlives the daemon on it
    std::unique_ptr<AppServerDaemon> daemon;
};

} // namespace

// More idle connections than the daemon has descriptors: those past its cap,
// or past what it can open at all, are closed at once, and once the flood is
// over an honest client logs in and reads as before.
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
        // A cap above the descriptors: the accepts themselves run out.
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
        const Session session = loginAna(*s);
        EXPECT_FALSE(s->fetch(session.token, "DtsPNmPdind", {}, company(1)).rows.isEmpty());
        daemon->kill();
    }
}

// One session firing slow client queries as fast as it can, or clients
// flooding logins with random names, take no more than their share of the
// daemon: another user's fetch is served every time meanwhile.
TEST_P(DaemonLimitsTest, NoOneSessionOrLoginFloodTakesTheServer)
{
    ASSERT_TRUE(daemon->start(0, {"--call-time-limit-ms", "1000"})) << daemon->error().toStdString();
    auto honest = client();
    const QString luis = login(*honest, "luis", kLuisPassword).token;
    const auto fetch = [&] { honest->fetch(luis, "DtsPNmPdind", {}, company(3)); };

    // Each flooding thread on a connection of its own, one session for all.
    std::vector<std::shared_ptr<IAppServer>> flooding;
    for (int i = 0; i < 64; ++i)
        flooding.push_back(client());
    const QString ana = loginAna(*flooding[0]).token;

    const auto slow = during(
        48, [&](int i) { errorOf([&] { flooding[i]->fetch(ana, "DtsPTemporal", kSlowQuery, {}); }); }, fetch, 5);
    EXPECT_EQ(slow, std::vector<std::string>(5, "no error")) << "during one session's slow queries";

    std::atomic<int> guesses{0};
    const auto logins = during(
        64,
        [&](int i) {
            const QString user = QStringLiteral("Z%1").arg(guesses++ % 10000000);
            errorOf([&] { flooding[i]->openSession(request(user, "x")); });
        },
        fetch, 5);
    EXPECT_EQ(logins, std::vector<std::string>(5, "no error")) << "during a flood of logins";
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

INSTANTIATE_TEST_SUITE_P(Stores, DaemonLimitsTest, ::testing::Values("Sqlite", "Postgres"),
                         [](const auto& info) { return info.param; });
