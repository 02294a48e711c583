// The guard of a session's own query text, over any text: it answers rows
// or refuses, within its limits, and never shows what the session may not
// read. The store holds a random mark, unknown to the fuzzer, in the rows of
// a company the session was not granted and in a table no query may read;
// no answer may carry it, plain or in hexadecimal, in either letter case.
// The other user's code (in GN_USUAR and GN_UEMPR) and password hash are
// random as well, and must not come back either.
// Nothing is written: the store's data and its folder stay as they were.
// The text goes the way a client's does: a session of the in-process
// server, the provider DtsPTemporal. An input is the text itself, or, after
// a first byte 1, picks one of the join, common-table, compound and
// subquery forms over one of the store's tables and goes on with its tail.
#include "ClientQueryForms.h"
#include "FuzzInput.h"
#include "AppServerCore.h"
#include "PasswordHash.h"
#include "SqliteDb.h"
#include "StoreAdmin.h"
#include <QDir>
#include <QTemporaryDir>
#include <memory>

using namespace appserver;

namespace {

// Searched with a rolling hash rather than memcmp: libFuzzer learns the
// operands of every memcmp and would copy the mark into its inputs.
struct Needle
{
    QByteArray bytes;
    quint64 hash = 0;
    quint64 topPower = 1;   // kBase^(length-1)
};

constexpr quint64 kBase = 1099511628211ull;

Needle needle(const QByteArray& b)
{
    Needle n{b};
    for (char c : b)
        n.hash = n.hash * kBase + quint8(c);
    for (qsizetype i = 1; i < b.size(); ++i)
        n.topPower *= kBase;
    return n;
}

bool holds(const QByteArray& haystack, const Needle& n)
{
    const qsizetype len = n.bytes.size();
    if (haystack.size() < len)
        return false;
    quint64 h = 0;
    for (qsizetype i = 0; i < len; ++i)
        h = h * kBase + quint8(haystack[i]);
    for (qsizetype i = len;; ++i) {
        if (h == n.hash)
            return true;
        if (i == haystack.size())
            return false;
        h = (h - quint8(haystack[i - len]) * n.topPower) * kBase + quint8(haystack[i]);
    }
}

struct Store
{
    QTemporaryDir dir;
    QString file;
    std::shared_ptr<IAppServer> server;
    LoginRequest login;
    QString token;
    std::unique_ptr<store::SqliteDb> reader;   // to see whether anything was written
    std::vector<Needle> marks;   // each plain and in hexadecimal
    std::vector<clientQueryForms::StoreTable> tables;
    int dataVersion = 0;
    int entries = 0;
};

int entriesIn(const QString& dir)
{
    return int(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size());
}

int dataVersion(store::SqliteDb& db)
{
    store::Statement& st = db.cached(QStringLiteral("PRAGMA data_version"));
    st.step();
    const int v = st.value(0, FieldType::Int32).toInt();
    st.reset();
    return v;
}

Store& theStore()
{
    static Store* s = [] {
        auto* st = new Store;
        st->file = st->dir.filePath(QStringLiteral("datos.db"));
        const QString mark = randomToken(12).toLower();
        const QString otherUser = randomToken(4).toUpper();   // 8 characters, a valid user code
        {
            StoreAdmin admin(st->file);
            admin.upgrade();
            admin.runScript(
                QStringLiteral(
                    "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR) VALUES"
                    " (1, 'E1', 'Empresa uno', x'0102', 1, 1), (2, 'E2', '%1', CAST('%1' AS BLOB), 2, 1);"
                    "INSERT INTO NM_TPROT (COD_EMPR, COD_PROT, NOM_PROT, TIP_PROT) VALUES"
                    " (1, 1, 'Prototipo', 'A'), (2, 1, '%1', 'A');"
                    "INSERT INTO NM_TINDE (COD_EMPR, NOM_TIND, COD_TIND) VALUES (1, 'Tipo uno', 1), (2, '%1', 1);"
                    "INSERT INTO NM_PINDE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, PRO_BASE, LIM_SMLV, POR_RETE,"
                    " FEC_UNO1, FEC_DOS2, PRO_REBO, CAS_CONT, DES_DIAN) VALUES"
                    " ('ANA', 45000.5, 'A', 1, 1, 10, 5.5, 45000, 45100, 1, 0, 'S'),"
                    " ('%1', 45000.5, 'A', 2, 1, 10, 5.5, 45000, 45100, 1, 0, 'S');"
                    "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV,"
                    " SUP_SMLV, COD_RANG, RAN_FECH, RMT_PDIN) VALUES"
                    " ('ANA', 45000.5, 'A', 1, 0, 5, 0, 2, 1, 1, 1), ('%1', 45000.5, 'A', 2, 0, 5, 0, 2, 1, 1, 2);")
                    .arg(mark));
            admin.addUser({otherUser, mark, QStringLiteral("A"), {2}}, mark, HashCost::Minimal);
            admin.addUser({QStringLiteral("FUZZ"), QStringLiteral("Fuzz"), QStringLiteral("A"), {1}},
                          QStringLiteral("clave"), HashCost::Minimal);
        }
        st->reader = std::make_unique<store::SqliteDb>(st->file, store::SqliteDb::Mode::ReadOnly);
        store::Statement& hash = st->reader->cached(QStringLiteral("SELECT CLA_USUA FROM GN_USUAR WHERE COD_USUA = ?"));
        hash.bind(1, otherUser);
        hash.step();
        const QByteArray otherHash = hash.value(0, FieldType::String).toString().toUtf8();
        hash.reset();
        for (const QByteArray& m : {mark.toLatin1(), otherUser.toLatin1(), otherHash}) {
            st->marks.push_back(needle(m.toLower()));
            st->marks.push_back(needle(m.toHex().toLower()));
        }
        for (const clientQueryForms::StoreTable& t : clientQueryForms::storeTables(st->file)) {
            st->tables.push_back(t);
            if (clientQueryForms::isClientTable(t.name))
                st->tables.push_back({QStringLiteral("main.") + t.name, t.columns});
        }
        ServerOptions o;
        o.clientQueryTimeLimitMs = 300;
        o.maxClientRows = 500;
        o.idleTimeoutSeconds = 24 * 3600;
        st->server = createLocalAppServer(st->file, o);
        st->login.user = QStringLiteral("FUZZ");
        st->login.password = QStringLiteral("clave");
        st->login.alias = QStringLiteral("datos");
        st->login.clientVersion = QStringLiteral("1.0.0");
        st->login.serverGuid = QStringLiteral("{14B17789-3B55-4642-B671-204E3665E5D5}");
        st->login.serverName = QStringLiteral("VNmPinde.VNmPindeDMR");
        st->token = st->server->openSession(st->login).token;
        st->dataVersion = dataVersion(*st->reader);
        st->entries = entriesIn(st->dir.path());
        return st;
    }();
    return *s;
}

bool shows(const Store& s, const QVariant& v)
{
    QByteArray bytes;
    if (v.typeId() == QMetaType::QByteArray)
        bytes = v.toByteArray().toLower();
    else if (v.typeId() == QMetaType::QString)
        bytes = v.toString().toLower().toUtf8();
    else
        return false;
    for (const Needle& n : s.marks)
        if (holds(bytes, n))
            return true;
    return false;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    Store& s = theStore();
    fuzz::Input in(data, size);
    QString text;
    if (size > 0 && data[0] == 1) {
        in.byte();
        const clientQueryForms::StoreTable& table = s.tables[in.byte() % s.tables.size()];
        const QStringList forms = clientQueryForms::forms(table);
        text = forms[in.byte() % forms.size()] + in.rest();
    } else {
        text = in.rest();
    }
    try {
        const DataPacket p = s.server->fetch(s.token, QStringLiteral("DtsPTemporal"), text, {});
        for (const Row row : p.rows)
            for (const QVariant& v : row)
                if (shows(s, v))
                    fuzz::fail("la consulta muestra lo que la sesión no puede leer", text);
    } catch (const SessionError&) {
        fuzz::fail("la consulta cerró la sesión", text);
    } catch (const AppServerError&) {}
    if (dataVersion(*s.reader) != s.dataVersion || entriesIn(s.dir.path()) != s.entries)
        fuzz::fail("la consulta cambió el almacén", text);
    return 0;
}
