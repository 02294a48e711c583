/*
 * Searches the types dataset with Locate and checks both the answer and the record the cursor
 * rests on, so that a miss which moves the cursor fails too. One table of cases runs over a single
 * open dataset and covers key conversion, letter case, partial keys and several fields at once.
 * Unknown fields, keys that cannot be converted and a dataset with no rows are checked apart from
 * it.
 */
#include "DataSetFixture.h"

using LO = LocateOption;

struct LocateCase
{
    const char* fields;
    // One value for each name in fields, in the same order: "cod_empr;cod_tind" with {2, 1} asks
    // for company 2 and type 1 in the same row.
    QVariantList values;
    LocateOptions options;
    int recNo;   // where the cursor ends; 2 (the start) when not found
    bool found;
};

TEST_F(DataSetTest, LocateMovesToTheFirstMatchOrStays)
{
    // nom_tind is fixed-length (40): "Despido sin justa causa", "Terminación
    // anticipada", "DESPIDO colectivo".
    const LocateCase cases[] = {
        {"cod_tind", {3}, {}, 3, true},
        {"COD_TIND", {QString("3")}, {}, 3, true},   // the key takes the field's type
        {"cod_tind", {7}, {}, 2, false},
        {"nom_tind", {"Despido sin justa causa"}, {}, 1, true},
        {"nom_tind", {"despido sin justa causa"}, {}, 2, false},
        {"nom_tind", {"despido sin justa causa"}, LO::CaseInsensitive, 1, true},
        {"nom_tind", {"Despido"}, {}, 2, false},
        {"nom_tind", {"Despido"}, LO::PartialKey, 1, true},
        {"nom_tind", {"DESPIDO"}, LO::PartialKey, 3, true},
        {"nom_tind", {"despido c"}, LO::PartialKey | LO::CaseInsensitive, 3, true},
        {"nom_tind", {"TERMINACIÓN"}, LO::PartialKey | LO::CaseInsensitive, 2, true},
        {"nom_tind", {"terminacion"}, LO::PartialKey | LO::CaseInsensitive, 2, false},
        {"nom_tind", {"Despido  "}, LO::PartialKey, 2, false},   // the key's own blanks count
        {"cod_empr;cod_tind", {1, 1}, {}, 1, true},
        {"cod_empr;cod_tind", {2, 1}, {}, 2, false},
        {"cod_empr;nom_tind", {1, "desp"}, LO::PartialKey | LO::CaseInsensitive, 1, true},
        {"nom_tind", {QVariant()}, {}, 2, false},
    };
    auto ds = types();
    ds->open();
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " " + c.values.first().toString().toStdString());
        // Every case starts again from record 2; otherwise it would begin where the last one
        // stopped, and a miss could not be told by its position.
        ds->setRecNo(2);
        EXPECT_EQ(ds->Locate(c.fields, c.values, c.options), c.found);
        EXPECT_EQ(ds->recNo(), c.recNo);
    }
    EXPECT_THROW_TEXT(ds->Locate("nada", {1}), "Campo 'nada' no encontrado");
    EXPECT_THROW(ds->Locate("cod_tind", {"x"}), EConvertError);
}

TEST_F(DataSetTest, LocateOnAnEmptyDatasetAnswersNotFound)
{
    auto ds = types(2);
    ds->open();
    EXPECT_FALSE(ds->Locate("nom_tind", {"a"}, LO::PartialKey | LO::CaseInsensitive));
    // Record numbers count from 1, so 0 means there is no current record.
    EXPECT_EQ(ds->recNo(), 0);
}
