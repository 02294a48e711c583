// Packets a provider should never answer, through the module's own datasets
// on the real in-process server: a server in front of it changes what the
// provider answered (a column's values or its definition gone, a column
// shorter than the others, texts where numbers belong, numbers the field
// cannot hold, nulls in not-null columns). The open refuses each in
// Spanish, the dataset stays closed and nothing reaches the store.
#include "AppServerConnector.h"
#include "Exceptions.h"
#include "ParameterSeed.h"
#include "TempDir.h"
#include "Ugnlibre.h"
#include "data/DNmPinde.h"
#include "editor/UNmPInde.h"
#include "plugin/ModuleLifecycle.h"
#include <functional>
#include <utility>
#include <gtest/gtest.h>

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace appserver;

// The real server, with the packets of one provider changed on their way.
class AlteringAppServer : public IAppServer
{
public:
    explicit AlteringAppServer(std::shared_ptr<IAppServer> inner) : inner_(std::move(inner)) {}

    // Compared with the provider name in fetch and fetchFirst; fetchNext has no name to compare,
    // so it goes by laterPacketsOnly instead.
    QString provider;
    // Edits the inner server's answer in place before the dataset gets it. While empty, packets
    // pass as they came.
    std::function<void(DataPacket&)> alter;
    bool laterPacketsOnly = false;   // the first packet of a fetch in parts as it came
    QStringList written;   // providers that received a delta

    Session openSession(const LoginRequest& request) override { return inner_->openSession(request); }
    void closeSession(const QString& token) override { inner_->closeSession(token); }
    DataPacket fetch(const QString& token, const QString& name, const QString& commandText,
                     const QVector<Param>& params) override
    {
        DataPacket p = inner_->fetch(token, name, commandText, params);
        if (alter && name == provider)
            alter(p);
        return p;
    }
    DataPacket fetchFirst(const QString& token, const QString& name, const QString& commandText,
                          const QVector<Param>& params, int packetRecords) override
    {
        DataPacket p = inner_->fetchFirst(token, name, commandText, params, packetRecords);
        // With laterPacketsOnly set, the first part stays as the inner server gave it, so the open
        // succeeds and the later parts have something to be checked against.
        if (alter && name == provider && !laterPacketsOnly)
            alter(p);
        return p;
    }
    DataPacket fetchNext(const QString& token, const QString& continuation, int packetRecords) override
    {
        DataPacket p = inner_->fetchNext(token, continuation, packetRecords);
        // A continuation carries no provider name, so once laterPacketsOnly is set the change
        // applies to whatever fetch is being continued. Without that flag the later parts pass
        // unchanged.
        if (alter && laterPacketsOnly)
            alter(p);
        return p;
    }
    void closeFetch(const QString& token, const QString& continuation) override
    {
        inner_->closeFetch(token, continuation);
    }
    ApplyResult applyUpdates(const QString& token, const QString& name, const Delta& delta) override
    {
        // Noted before forwarding, so a delta the inner server refuses still counts as having
        // reached it.
        written << name;
        return inner_->applyUpdates(token, name, delta);
    }
    QVariant call(const QString& token, const QString& method, QVector<MethodArg>& args) override
    {
        return inner_->call(token, method, args);
    }

private:
    std::shared_ptr<IAppServer> inner_;
};

// --- changes to a packet -------------------------------------------------------

int indexOf(const DataPacket& p, const char* column)
{
    const int i = p.columnIndex(QString::fromLatin1(column));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_GE(i, 0) << column;
    return i;
}

// The packet's value columns, changed by edit, put back.
void editColumns(DataPacket& p, const std::function<void(std::vector<ColumnStore>&)>& edit)
{
    // The columns are moved out, edited and wrapped in new PacketRows. During edit the packet does
    // not hold its values, so edit must work on the vector it is given. The definitions in
    // p.columns are left alone; a case that wants them changed does so itself.
    std::vector<ColumnStore> columns = p.rows.takeColumns();
    edit(columns);
    p.rows = PacketRows(std::move(columns));
}

// A typed column of the given values (null where invalid).
ColumnStore columnOf(FieldType type, std::size_t rows, const std::function<QVariant(std::size_t)>& value)
{
    // Starts with no rows and grows by append, so the column ends with exactly the given number of
    // rows, which may differ from the rest of the packet.
    ColumnStore c(type, 0, false);
    for (std::size_t r = 0; r < rows; ++r)
        c.append(value(r));
    return c;
}

// The edits below take this count in their capture, which is evaluated before editColumns moves
// the columns out of the packet.
std::size_t rowsOf(const DataPacket& p) { return std::size_t(p.rows.size()); }

// Seeds a store, loads the module on it for company 2 and then puts the altering server under the
// module's connection, so that its own datasets meet the changed packets.
class ProviderPacketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString store = dir.file("vemora.db");
        LoginRequest unused;
        // The returned server is dropped and the login ignored: just the filled file is needed
        // here, since the module logs in with its own arguments below, which repeat the seeded
        // user and password.
        makeSeededServer(store, unused);
        LoadArguments a;
        a.protocolo = QStringLiteral("local");
        a.alias = store;
        a.usuario = QStringLiteral("DEMO");
        a.password = QStringLiteral("clave de pruebas");
        a.empresa = QStringLiteral("2");
        a.versionFecha = QStringLiteral("1.0;2026-12-23");
        // Fatal on failure, because the lines after it use the form and data module that loading
        // provides.
        ASSERT_NE(loadModule(a), WId(0));
        dm = DtmNmPInde;
        server = std::make_shared<AlteringAppServer>(createAppServer(appServerLocationFromLogin()));
        FrmNmPInde->DCOMCnction->setAppServer(server, loginRequestFromLogin());
        // Closed so that the next open of each fetches through the server just set, not from what
        // was read while loading.
        for (SClientDataSet* ds : {dm->QryNmPInde, dm->QryNmPdind, dm->QryNmTProt, dm->QryNmTinde, dm->QryGnEmpre})
            ds->close();
        dm->QryNmPdind->ParamByName(QStringLiteral("P_COD_EMPR"))->setAsInteger(2);
        // The names of the ranges' types, which the ranges' calculated field reads.
        DtmGnLibre->ReConsultar(dm->QryNmTinde, {QVariant(qint32(2))});
    }
    void TearDown() override { unloadModule(); }

    // What the store holds for the provider, read past the changes.
    DataPacket stored(const QString& provider, const QVector<Param>& params = {})
    {
        // Takes the change out for the length of one fetch and puts it back afterwards, so a test
        // can read the real contents even while a case's change is still set.
        const auto alter = std::exchange(server->alter, nullptr);
        // The parameters are asked for with the dataset's own command text, the ranges with an
        // empty one and the company as a parameter.
        const QString command = provider == QLatin1String("DtsPNmPInde") ? dm->QryNmPInde->CommandText() : QString();
        DataPacket p = FrmNmPInde->DCOMCnction->fetch(provider, command, params);
        server->alter = alter;
        return p;
    }

    // Holds the store file. Declared before server, so it is destroyed after it.
    TestDir dir;
    TDtmNmPinde* dm = nullptr;
    std::shared_ptr<AlteringAppServer> server;
};

// One way to spoil a packet and the exact message the open must give for it.
struct BadPacket
{
    const char* what;
    bool ranges;   // DtsPNmPdind (QryNmPdind), else DtsPNmPInde (QryNmPInde)
    std::function<void(DataPacket&)> alter;
    QString message;
};

TEST_F(ProviderPacketTest, TheOpenRefusesWhatThePacketDoesNotHold)
{
    // Beginnings shared by the messages about a single field. Cases where the packet contradicts
    // itself, in its column count or row counts, are worded differently and spell out the whole
    // text.
    const QString p = QStringLiteral("QryNmPInde: el proveedor 'DtsPNmPInde' ");
    const QString d = QStringLiteral("QryNmPdind: el proveedor 'DtsPNmPdind' ");
    const BadPacket cases[] = {
        {"a column declared without its values", false,
         [](DataPacket& k) {
             // Just the values go and the definition stays, so 12 declared columns meet 11 columns
             // of values.
             const int i = indexOf(k, "LIM_SMLV");
             editColumns(k, [i](auto& c) { c.erase(c.begin() + i); });
         },
         QStringLiteral("QryNmPInde: el paquete del proveedor 'DtsPNmPInde' no es válido: declara 12 columnas y trae "
                        "valores de 11")},
        {"a column and its definition gone", false,
         [](DataPacket& k) {
             // Definition and values go together, so the counts agree again and the gap shows only
             // when the dataset looks for its field by name.
             const int i = indexOf(k, "LIM_SMLV");
             k.columns.remove(i);
             editColumns(k, [i](auto& c) { c.erase(c.begin() + i); });
         },
         p + QStringLiteral("no devuelve el campo 'LIM_SMLV'")},
        {"one column shorter than the others", true,
         [](DataPacket& k) {
             // Company 2 has three ranges, so n - 1 leaves two values here against three in the
             // first column. The old column is read in full before the assignment replaces it.
             const int i = indexOf(k, "COD_RANG");
             editColumns(k, [i, n = rowsOf(k)](auto& c) {
                 c[std::size_t(i)] =
                     columnOf(FieldType::Int16, n - 1, [&](std::size_t r) { return c[std::size_t(i)].get(r); });
             });
         },
         QStringLiteral("QryNmPdind: el paquete del proveedor 'DtsPNmPdind' no es válido: la columna 'COD_RANG' trae "
                        "2 filas y la primera 3")},
        {"texts declared where a number belongs", false,
         [](DataPacket& k) {
             // Definition and values change together: the packet agrees with itself, and what must
             // be refused is text for a numeric field.
             const int i = indexOf(k, "LIM_SMLV");
             k.columns[i].type = FieldType::String;
             editColumns(k, [i, n = rowsOf(k)](auto& c) {
                 c[std::size_t(i)] =
                     columnOf(FieldType::String, n, [](std::size_t) { return QStringLiteral("mucho"); });
             });
         },
         p + QStringLiteral("devuelve el campo 'LIM_SMLV' como texto, y el campo es numérico")},
        {"texts under a numeric definition", false,
         [](DataPacket& k) {
             // Here the definition still says number and the values alone are texts. "12" would
             // convert, yet it must be refused, with the same message as the case before.
             const int i = indexOf(k, "LIM_SMLV");
             editColumns(k, [i, n = rowsOf(k)](auto& c) {
                 c[std::size_t(i)] = columnOf(FieldType::String, n, [](std::size_t) { return QStringLiteral("12"); });
             });
         },
         p + QStringLiteral("devuelve el campo 'LIM_SMLV' como texto, y el campo es numérico")},
        {"a number where a text belongs", false,
         [](DataPacket& k) {
             // The opposite mismatch, again with definition and values in agreement: the column is
             // numeric and the field holds text.
             const int i = indexOf(k, "ACT_USUA");
             k.columns[i].type = FieldType::Int32;
             editColumns(k, [i, n = rowsOf(k)](auto& c) {
                 c[std::size_t(i)] = columnOf(FieldType::Int32, n, [](std::size_t) { return 7; });
             });
         },
         p + QStringLiteral("devuelve el campo 'ACT_USUA' como número, y el campo es de texto")},
        {"a 32-bit number past a 16-bit field", false,
         [](DataPacket& k) {
             // A 16-bit integer ends at 32767, so 70000 does not fit while the 5 in the other rows
             // does. Index 1 is reported as row 2, because the messages count rows from 1.
             const int i = indexOf(k, "LIM_SMLV");
             k.columns[i].type = FieldType::Int32;
             editColumns(k, [i, n = rowsOf(k)](auto& c) {
                 c[std::size_t(i)] = columnOf(FieldType::Int32, n, [](std::size_t r) { return r == 1 ? 70000 : 5; });
             });
         },
         p + QStringLiteral("devuelve en el campo 'LIM_SMLV', fila 2, el valor 70000, que no es un entero de 16 bits")},
        {"a fraction in an integer field", true,
         [](DataPacket& k) {
             // Every row holds 2.5, and the message names the first one.
             const int i = indexOf(k, "COD_RANG");
             k.columns[i].type = FieldType::Float;
             editColumns(k, [i, n = rowsOf(k)](auto& c) {
                 c[std::size_t(i)] = columnOf(FieldType::Float, n, [](std::size_t) { return 2.5; });
             });
         },
         d + QStringLiteral("devuelve en el campo 'COD_RANG', fila 1, el valor 2.5, que no es un entero de 16 bits")},
        {"a null in a not-null column", false,
         [](DataPacket& k) { k.rows.column(indexOf(k, "LIM_SMLV")).set(0, QVariant()); },
         p + QStringLiteral("devuelve el campo 'LIM_SMLV' vacío en la fila 1, y la columna no admite nulos")},
        {"a null in a not-null column the dataset does not show", true,
         [](DataPacket& k) { k.rows.column(indexOf(k, "RMT_PDIN")).set(2, QVariant()); },
         d + QStringLiteral("devuelve el campo 'RMT_PDIN' vacío en la fila 3, y la columna no admite nulos")},
        {"a packet built by hand with a text among numbers", true,
         [](DataPacket& k) {
             // Rebuilds the packet row by row instead of by typed columns, leaving the definitions
             // as they were. One text at index 1 sits among numbers, so the message must name row
             // 2, and it describes the value without quoting it.
             const int i = indexOf(k, "INF_SMLV");
             PacketRows rows;
             for (qsizetype r = 0; r < k.rows.size(); ++r) {
                 Row row = k.rows.at(r);
                 if (r == 1)
                     row[i] = QStringLiteral("diez");
                 rows.append(row);
             }
             k.rows = std::move(rows);
         },
         d + QStringLiteral("devuelve en el campo 'INF_SMLV', fila 2, un valor que no es un número")},
    };
    // What the store holds before any case runs, kept for the comparison at the end.
    const DataPacket parameters = stored(QStringLiteral("DtsPNmPInde"));
    const QVector<Param> company2{{QStringLiteral("P_COD_EMPR"), FieldType::Int16, 2}};
    const DataPacket ranges = stored(QStringLiteral("DtsPNmPdind"), company2);
    // The cases rely on three ranges: one expects "la primera 3" in its message and another
    // empties the value at index 2.
    ASSERT_EQ(ranges.rows.size(), kRangesOfCompany2);
    for (const BadPacket& c : cases) {
        SCOPED_TRACE(c.what);
        SClientDataSet* ds = c.ranges ? dm->QryNmPdind : dm->QryNmPInde;
        server->provider = c.ranges ? QStringLiteral("DtsPNmPdind") : QStringLiteral("DtsPNmPInde");
        server->alter = c.alter;
        try {
            ds->open();
            // Reached if open returns without throwing; it records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "opened";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(ds->active());
        EXPECT_THROW(ds->edit(), EDatabaseError);   // nothing to edit, nothing to post
        // Leaves the dataset closed for the next case, also when this one wrongly opened it.
        ds->close();
    }
    // Checked once for the whole table, since the list gathers deltas across the cases.
    EXPECT_TRUE(server->written.isEmpty()) << server->written.join(u' ').toStdString();
    // The last case's change is still set here; stored() lifts it while reading.
    EXPECT_EQ(stored(QStringLiteral("DtsPNmPInde")).rows, parameters.rows);
    EXPECT_EQ(stored(QStringLiteral("DtsPNmPdind"), company2).rows, ranges.rows);
}

// What the check lets through: the packets as the server answers them, and
// numbers wider in type than their field that the field holds all the same.
TEST_F(ProviderPacketTest, SoundPacketsOpenAsBefore)
{
    // With alter still empty the packet passes untouched, which shows that the wrapper itself does
    // not disturb an open.
    server->provider = QStringLiteral("DtsPNmPdind");
    dm->QryNmPdind->open();
    EXPECT_EQ(dm->QryNmPdind->recordCount(), kRangesOfCompany2);
    dm->QryNmPdind->close();

    // Widens COD_RANG from 16 to 32 bits in both definition and values but keeps the numbers, so
    // every value still fits the field. It is the counterpart of the 70000 case, where the value
    // and not the type is the reason to refuse.
    server->alter = [](DataPacket& k) {
        const int i = indexOf(k, "COD_RANG");
        k.columns[i].type = FieldType::Int32;
        editColumns(k, [i, n = rowsOf(k)](auto& c) {
            c[std::size_t(i)] = columnOf(FieldType::Int32, n, [&](std::size_t r) { return c[std::size_t(i)].get(r); });
        });
    };
    dm->QryNmPdind->open();
    EXPECT_EQ(dm->QryNmPdind->recordCount(), kRangesOfCompany2);
    // The count alone would not show a damaged value, so the first range's type is read through
    // the field too.
    EXPECT_EQ(dm->QryNmPdindCOD_RANG->AsInteger(), kType1);
}

// A fetch in parts: each later packet is held to the first one's columns.
// The rows already in stay, the rest is not fetched any more.
TEST_F(ProviderPacketTest, LaterPacketsOfAFetchInPartsAreCheckedToo)
{
    server->provider = QStringLiteral("DtsPNmPdind");
    server->laterPacketsOnly = true;
    // Drops the last column's values but not its definition, which gives 11 declared against 10 in
    // the message below.
    server->alter = [](DataPacket& k) { editColumns(k, [](auto& c) { c.pop_back(); }); };
    // One row per packet: the open brings the first of the three ranges and leaves more to fetch,
    // which the two assertions below make sure of before the spoiled packet is asked for.
    dm->QryNmPdind->setPacketRecords(1);
    dm->QryNmPdind->open();
    ASSERT_EQ(dm->QryNmPdind->recordCount(), 1);
    ASSERT_TRUE(dm->QryNmPdind->canFetchMore());
    try {
        dm->QryNmPdind->GetNextPacket();
        ADD_FAILURE() << "appended";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("QryNmPdind: el paquete del proveedor 'DtsPNmPdind' no es válido: "
                                              "declara 11 columnas y trae valores de 10"));
    }
    // Still the one row of the first packet: nothing of the refused one was appended.
    EXPECT_EQ(dm->QryNmPdind->recordCount(), 1);
    EXPECT_FALSE(dm->QryNmPdind->canFetchMore());
}

}   // namespace
