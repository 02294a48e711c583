/*
 * Builds the store an AppServerTest runs on and the deltas it sends. SetUp fills a database file
 * and adds the two accounts; server() then opens a server on that same file, so it belongs after
 * SetUp. The deltas helpers turn a fetched packet and a list of named values into row changes, and
 * of() joins them to the packet's own columns, because cells are matched to columns by position.
 */
#include "AppServerFixture.h"
#include <QFile>

using namespace appserver;

void AppServerTest::SetUp()
{
    file = dir.file("vemora.sqlite");
    StoreAdmin admin(file);
    admin.upgrade();
    admin.addDemoData();
    QFile seed(fixturePath("second_user.sql"));
    // A fatal failure here returns from SetUp before the accounts exist, and GoogleTest then skips
    // the test body.
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly)) << seed.fileName().toStdString();
    admin.runScript(QString::fromUtf8(seed.readAll()));
    admin.addUser({"ana", "Ana Pérez", "A", {1, 2}}, kAnaPassword, HashCost::Minimal);
    admin.addUser({"LUIS", "Luis Gómez", "B", {3}}, kLuisPassword, HashCost::Minimal);
    admin.grantProgram("ANA", "VNmTprot");
}

std::shared_ptr<IAppServer> AppServerTest::server(const ServerOptions& options)
{
    return createLocalAppServer(file, options);
}

LoginRequest AppServerTest::request(const QString& user, const QString& password)
{
    LoginRequest r;
    r.user = user;
    r.password = password;
    r.alias = "DBVemora";
    r.clientVersion = "1.0.0";
    r.serverGuid = "{14B17789-3B55-4642-B671-204E3665E5D5}";
    r.serverName = "VNmPinde.VNmPindeDMR";
    return r;
}

Session AppServerTest::login(IAppServer& s, const QString& user, const QString& password)
{
    return s.openSession(request(user, password));
}

QVector<Param> AppServerTest::company(int code, const QString& name) { return {Param{name, FieldType::Int16, code}}; }

void expectRefusals(IAppServer& s, const QString& session, std::span<const Refusal> cases)
{
    // Cases run in order on one session and a failed expectation does not stop the loop, so a
    // delta wrongly accepted stays in the store for the cases after it.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { s.applyUpdates(session, c.provider, c.delta); }), c.error);
    }
}

namespace deltas {

// Both rows start as the old one, and only edited columns are flagged: editing LIM_SMLV alone
// gives one true flag. The flag is set even when the new value equals the old.
RowChange modify(const DataPacket& p, const Row& old, const QVector<QPair<QString, QVariant>>& edits)
{
    RowChange c;
    c.kind = ChangeKind::Modify;
    c.oldValues = old;
    c.newValues = old;
    c.changed = QVector<bool>(p.columns.size(), false);
    for (const auto& [name, value] : edits) {
        const int i = p.columnIndex(name);
        EXPECT_GE(i, 0) << name.toStdString();
        c.newValues[i] = value;
        c.changed[i] = true;
    }
    return c;
}

RowChange remove(const Row& old)
{
    RowChange c;
    c.kind = ChangeKind::Delete;
    c.oldValues = old;
    return c;
}

RowChange insert(const DataPacket& p, const QVector<QPair<QString, QVariant>>& values)
{
    RowChange c;
    c.kind = ChangeKind::Insert;
    // One cell per packet column; those not named in values keep their initial state, which is how
    // a test leaves a required field out.
    c.newValues = Row(p.columns.size());
    for (const auto& [name, value] : values) {
        const int i = p.columnIndex(name);
        EXPECT_GE(i, 0) << name.toStdString();
        c.newValues[i] = value;
    }
    return c;
}

Delta of(const DataPacket& p, QVector<RowChange> changes)
{
    Delta d;
    d.columns = p.columns;
    d.changes = std::move(changes);
    return d;
}

RowChange newRange(const DataPacket& p, double infAnos, double supAnos, double infSmlv, double supSmlv, int rango,
                   const QVariant& company)
{
    QVector<QPair<QString, QVariant>> values = {{"ACT_USUA", "ANA"},   {"ACT_HORA", 1.0},     {"ACT_ESTA", "A"},
                                                {"INF_ANOS", infAnos}, {"SUP_ANOS", supAnos}, {"INF_SMLV", infSmlv},
                                                {"SUP_SMLV", supSmlv}, {"COD_RANG", rango}};
    if (!company.isNull())
        values.append({"COD_EMPR", company});
    return insert(p, values);
}

}   // namespace deltas
