// Data entry as a clerk does it: key and mouse scripts played on the loaded
// editor through the host's event loop, then the store read back. Each
// script names the rows the store must hold afterwards and the messages
// the clerk must have seen.
#include "DataSetModel.h"
#include "EditorFixture.h"
#include "KeyScript.h"
#include "SClientDataSet.h"
#include "TVemoraDBgrid.h"
#include "data/DNmPinde.h"
#include "editor/UNmPInde.h"
#include "plugin/ModuleLifecycle.h"
#include <QApplication>
#include <QLineEdit>
#include <sqlite3.h>

void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The ranges of a company as the store holds them, in key order:
// "years from-to, minimum wages from-to, type, date rule".
QStringList storedRanges(const QString& store, int company)
{
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(store.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("(no store)")};
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH FROM NM_PDIND "
                       "WHERE COD_EMPR = ? ORDER BY INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG",
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, company);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto n = [st](int c) {
            return sqlite3_column_type(st, c) == SQLITE_NULL ? QStringLiteral("-")
                                                             : QString::number(sqlite3_column_double(st, c));
        };
        rows << QStringLiteral("%1-%2 %3-%4 t%5 f%6").arg(n(0), n(1), n(2), n(3), n(4), n(5));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

int storedParameterCount(const QString& store)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(store.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM NM_PINDE", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

const QStringList kCompany2 = {"0-1 0-10 t1 f1", "1-99 0-10 t2 f2", "1-99 10-999 t3 f3"};

class DataEntryTest : public EditorFixture
{
protected:
    // The editor shown as a host shows it, the record view up and the
    // focus in its first control, as a clerk finds it.
    TFrmNmPInde& open(int company)
    {
        TFrmNmPInde& f = load(company);
        f.show();
        f.CambiarTamano(725, 469);
        f.showRecordView(true);
        settleEvents();
        return f;
    }

    // Plays the script; its failure is the test's.
    KeyScript play(TFrmNmPInde& f, const QString& script)
    {
        KeyScript s(script);
        EXPECT_TRUE(s.play(&f)) << s.failure().toStdString() << " in: " << script.toStdString();
        return s;
    }

    SClientDataSet* ranges() { return DtmNmPInde->QryNmPdind; }
};

std::string joined(const QStringList& l)
{
    return l.join(QStringLiteral(" | ")).toStdString();
}

// --- what is typed lands where it was typed -------------------------------------

struct RangeScript
{
    const char* what;
    const char* keys;
    QStringList rows;            // company 2's ranges afterwards
    QStringList messages;        // every box the clerk saw, in order
};

TEST_F(DataEntryTest, TypedRangesLandInTheRowTheyWereTypedIn)
{
    const QString toGrid = QStringLiteral("tab:DBGrid1 ");
    const RangeScript scripts[] = {
        {"Insert, 7, Tab, Enter, Enter: the new row is refused, the neighbour untouched",
         "Ins '7' Tab Return Return", kCompany2,
         {"El campo 'Año Final' debe tener un valor.", "El campo 'Año Final' debe tener un valor."}},
        {"Insert and a whole range, posted with Enter",
         "Ins '5' Tab '7' Tab '0' Tab '10' Tab '2' Return Return",
         {"0-1 0-10 t1 f1", "1-99 0-10 t2 f2", "1-99 10-999 t3 f3", "5-7 0-10 t2 f-"}, {}},
        {"the navigator's insert, then typing",
         "click:VNavegador1/nbInsert '5' Tab '7' Tab '0' Tab '10' Tab '2' Return Return",
         {"0-1 0-10 t1 f1", "1-99 0-10 t2 f2", "1-99 10-999 t3 f3", "5-7 0-10 t2 f-"}, {}},
    };
    int run = 0;
    for (const RangeScript& s : scripts) {
        SCOPED_TRACE(s.what);
        makeStore(QStringLiteral("script-%1.db").arg(++run));
        TFrmNmPInde& f = open(2);
        const KeyScript played = play(f, toGrid + QString::fromLatin1(s.keys));
        EXPECT_EQ(storedRanges(store, 2), s.rows) << joined(storedRanges(store, 2));
        EXPECT_EQ(played.messages().size(), s.messages.size()) << joined(played.messages());
        for (int i = 0; i < qMin(played.messages().size(), s.messages.size()); ++i)
            EXPECT_TRUE(played.messages()[i].startsWith(s.messages[i])) << joined(played.messages());
        unloadModule();
    }
}

} // namespace
