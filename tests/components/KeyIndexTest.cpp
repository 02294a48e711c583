// The hash a dataset keeps on one field: an exact Locate through it must
// find what a scan of the rows finds, after every change of the rows.
#include "DataSetFixture.h"

using LO = LocateOption;

namespace {

// The record number of the first row holding code in COD_RANG, read from
// the rows as a grid reads them (0 when none holds it).
int firstRowWith(SClientDataSet& ds, int code)
{
    const int col = ds.FieldByName("COD_RANG")->Index();
    for (int r = 0; r < ds.rowCount(); ++r)
        if (!ds.valueAt(r, col).isNull() && ds.valueAt(r, col).toInt() == code)
            return r + 1;
    return 0;
}

// Every code from 0 to 12 is found where a scan finds it, or not at all with
// the cursor left where it was.
void expectLocateAgreesWithTheRows(SClientDataSet& ds)
{
    for (int code = 0; code <= 12; ++code) {
        SCOPED_TRACE("COD_RANG " + std::to_string(code));
        ds.first();
        const int expected = firstRowWith(ds, code);
        EXPECT_EQ(ds.Locate("COD_RANG", {code}), expected > 0);
        EXPECT_EQ(ds.recNo(), expected > 0 ? expected : 1);
    }
}

// A new range of company 1 from `from` years, before the current row or at
// the end.
void postRange(SClientDataSet& ds, double from, int code, bool atEnd)
{
    atEnd ? ds.append() : ds.insert();
    fillNewRange(ds, from, code);
    ds.post();
}

}   // namespace

// Company 1's ranges have the codes 1, 2 and 9; codes repeat among ranges,
// so the first in display order is the one found.
TEST_F(DataSetTest, IndexedLocateFollowsEveryChangeOfTheRows)
{
    auto ds = ranges();
    ds->setIndexedField("cod_rang");   // letter case ignored, as for every field name
    ds->open();
    ASSERT_EQ(ds->recordCount(), 3);
    expectLocateAgreesWithTheRows(*ds);

    postRange(*ds, 20, 5, true);
    ds->first();
    postRange(*ds, 30, 9, false);   // before the first row: every row after it moves down
    EXPECT_EQ(firstRowWith(*ds, 9), 1);
    expectLocateAgreesWithTheRows(*ds);

    ASSERT_TRUE(ds->Locate("COD_RANG", {2}));   // a code rewritten: found by its new value only
    ds->edit();
    ds->FieldByName("COD_RANG")->setAsInteger(7);
    ds->post();
    expectLocateAgreesWithTheRows(*ds);
    EXPECT_FALSE(ds->Locate("COD_RANG", {2}));

    ds->first();   // a row deleted: the rows after it move up, its duplicate is found instead
    ds->deleteRecord();
    EXPECT_EQ(firstRowWith(*ds, 9), 3);
    expectLocateAgreesWithTheRows(*ds);

    ds->append();   // a cancelled insert and a cancelled edit leave the index as it was
    ds->FieldByName("COD_RANG")->setAsInteger(11);
    ds->cancel();
    ASSERT_TRUE(ds->Locate("COD_RANG", {5}));
    ds->edit();
    ds->FieldByName("COD_RANG")->setAsInteger(12);
    ds->cancel();
    expectLocateAgreesWithTheRows(*ds);
    EXPECT_TRUE(ds->Locate("COD_RANG", {5}));

    ds->close();   // refreshed: the rows as the server now holds them
    ds->open();
    EXPECT_EQ(ds->recordCount(), 4);
    expectLocateAgreesWithTheRows(*ds);

    ds->setIndexedField(QString());   // without the index the scan answers the same
    expectLocateAgreesWithTheRows(*ds);
}

TEST_F(DataSetTest, IndexedLocateTakesTheKeyAsTheScanDoes)
{
    // Duplicates come in display order; texts of a fixed-length column match
    // without their padding and with their letter case.
    auto ds = temporary("select cod_tind % 2 as par, nom_tind, cod_tind from nm_tinde order by cod_tind desc");
    ds->setIndexedField("par");
    ds->open();
    ASSERT_EQ(ds->recordCount(), 3);
    struct Case
    {
        QVariant key;
        int recNo;
    };
    for (const Case& c :
         {Case{1, 1}, Case{0, 2}, Case{QString("1"), 1}, Case{1.0, 1}, Case{2, 0}, Case{QVariant(), 0}}) {
        SCOPED_TRACE(c.key.toString().toStdString());
        ds->last();
        EXPECT_EQ(ds->Locate("par", {c.key}), c.recNo > 0);
        EXPECT_EQ(ds->recNo(), c.recNo > 0 ? c.recNo : 3);
    }
    EXPECT_THROW(ds->Locate("par", {"x"}), EConvertError);

    auto names = types();
    names->setIndexedField("nom_tind");
    names->open();
    struct TextCase
    {
        const char* key;
        int recNo;
    };
    for (const TextCase& c : {TextCase{"DESPIDO colectivo", 3}, TextCase{"DESPIDO colectivo   ", 3},
                              TextCase{"despido colectivo", 0}, TextCase{"DESPIDO", 0}, TextCase{"", 0}}) {
        SCOPED_TRACE(c.key);
        names->first();
        EXPECT_EQ(names->Locate("nom_tind", {QString(c.key)}), c.recNo > 0);
        EXPECT_EQ(names->recNo(), c.recNo > 0 ? c.recNo : 1);
    }
    // Options the hash cannot answer go to the scan.
    EXPECT_TRUE(names->Locate("nom_tind", {"despido c"}, LO::PartialKey | LO::CaseInsensitive));
    EXPECT_EQ(names->recNo(), 3);
}

TEST_F(DataSetTest, LocateWithNoMoveAnswersAndLeavesTheCursor)
{
    auto ds = types();
    ds->setIndexedField("cod_tind");
    ds->open();
    ds->setRecNo(2);
    recordEvents(*ds);
    struct Case
    {
        const char* field;
        QVariant key;
        LocateOptions options;
        bool found;
    };
    const Case cases[] = {
        {"cod_tind", 3, LO::NoMove, true},   // through the hash
        {"cod_tind", 9, LO::NoMove, false},
        {"nom_tind", "despido", LO::NoMove | LO::PartialKey | LO::CaseInsensitive, true},   // by the scan
        {"cod_empr;cod_tind", QVariant(), LO::NoMove, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const QVariantList keys = QString(c.field).contains(';') ? QVariantList{1, 9} : QVariantList{c.key};
        EXPECT_EQ(ds->Locate(c.field, keys, c.options), c.found);
        EXPECT_EQ(ds->recNo(), 2);
    }
    EXPECT_TRUE(events.empty());
}
