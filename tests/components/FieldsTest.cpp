#include "DataSetFixture.h"
#include "FormatSettings.h"
#include "SDataSource.h"
#include <QSignalSpy>

using namespace appserver;

namespace {

// The process's date format for the length of a test.
class DateFormatScope
{
public:
    explicit DateFormatScope(const QString& shortDate) : saved_(formatSettings())
    {
        formatSettings().shortDateFormat = shortDate;
        formatSettings().dateSeparator = QLatin1Char('/');
        formatSettings().timeSeparator = QLatin1Char(':');
        formatSettings().longTimeFormat = "hh:nn:ss";
        formatSettings().decimalSeparator = QLatin1Char(',');
    }
    ~DateFormatScope() { formatSettings() = saved_; }

private:
    FormatSettings saved_;
};

}   // namespace

TEST_F(DataSetTest, FixedLengthTextsAreBlankPaddedToTheirSize)
{
    auto ds = parameters();
    ds->open();
    TField* usua = ds->FieldByName("ACT_USUA");
    EXPECT_EQ(usua->AsString(), "ADM     ");   // as fetched from the CHAR column
    ds->edit();
    usua->setAsString("JUAN");
    EXPECT_EQ(usua->AsString(), "JUAN    ");
    usua->setAsString("NOMBRELARGO");   // a text never grows past the field's size
    EXPECT_EQ(usua->AsString(), "NOMBRELA");
    ds->FieldByName("ACT_ESTA")->setAsString("M");
    ds->post();

    auto again = parameters();
    again->open();
    EXPECT_EQ(again->FieldByName("ACT_USUA")->AsString(), "PRUEBA  ");   // stored as the session's user
    EXPECT_EQ(again->FieldByName("ACT_ESTA")->AsString(), "M");
    // Exact search ignores the padding of a fixed-length field.
    EXPECT_TRUE(again->Locate("ACT_ESTA", {"M"}));
}

TEST_F(DataSetTest, GetTextReplacesDisplayAndEditText)
{
    auto ds = ranges();
    TField* fech = ds->FieldByName("RAN_FECH");
    std::vector<bool> asked;
    fech->OnGetText = [&](TField& f, QString& text, bool display) {
        asked.push_back(display);
        if (f.AsInteger() == 1)
            text = "Valide con Fecha Rango 1 del encabezado";
        else if (f.AsInteger() == 2)
            text = "Valide con Fecha Rango 2 del encabezado";
    };
    ds->open();
    EXPECT_EQ(fech->DisplayText(), "Valide con Fecha Rango 1 del encabezado");
    EXPECT_EQ(fech->Text(), "Valide con Fecha Rango 1 del encabezado");
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_EQ(fech->AsString(), "1");   // the value itself is untouched
    // A grid row is read with that row as the handler's record.
    EXPECT_EQ(fech->displayTextAt(1), "Valide con Fecha Rango 2 del encabezado");
    EXPECT_EQ(fech->textAt(2), "");   // null
    EXPECT_EQ(ds->recNo(), 1);
}

TEST_F(DataSetTest, DisplayTextsFollowTheProcessFormats)
{
    DateFormatScope fmt("dd/mm/yyyy");
    auto ds = parameters();
    ds->open();
    EXPECT_EQ(ds->FieldByName("FEC_UNO1")->DisplayText(), "01/01/2023");
    EXPECT_EQ(ds->FieldByName("ACT_HORA")->DisplayText(), "15/03/2023 12:00:00");
    EXPECT_EQ(ds->FieldByName("FEC_DOS2")->DisplayText(), "");
    EXPECT_EQ(ds->FieldByName("POR_RETE")->DisplayText(), "20");
    ds->edit();
    ds->FieldByName("POR_RETE")->setAsString("12,5");
    EXPECT_EQ(ds->FieldByName("POR_RETE")->DisplayText(), "12,5");
    EXPECT_DOUBLE_EQ(ds->FieldByName("POR_RETE")->AsFloat(), 12.5);
    ds->FieldByName("FEC_DOS2")->setAsString("28/02/2024");
    EXPECT_DOUBLE_EQ(ds->FieldByName("FEC_DOS2")->AsDateTime(), EncodeDate(2024, 2, 28));
    EXPECT_THROW(ds->FieldByName("FEC_DOS2")->setAsString("31/02/2024"), EConvertError);
    EXPECT_THROW_TEXT(ds->FieldByName("LIM_SMLV")->setAsString("12a"), "'12a' no es un valor entero válido");
    EXPECT_THROW(ds->FieldByName("LIM_SMLV")->setAsInteger(40000), EDatabaseError);
    EXPECT_EQ(ds->FieldByName("LIM_SMLV")->AsInteger(), 204);   // a refused value changes nothing
}

TEST_F(DataSetTest, FieldsAreReadOnlyOutsideEditOrInsert)
{
    auto ds = ranges();
    ds->open();
    EXPECT_THROW(ds->FieldByName("RAN_FECH")->setAsInteger(3), EDatabaseError);
    ds->close();
    EXPECT_TRUE(ds->FieldByName("RAN_FECH")->IsNull());
    EXPECT_THROW(ds->FieldByName("RAN_FECH")->setAsInteger(3), EDatabaseError);
}

TEST_F(DataSetTest, CalculatedFieldsFollowEachChangeOfTheEditedRecord)
{
    auto names = types();
    names->open();
    auto ds = ranges();
    int scrolls = 0;
    std::vector<int> seen;   // COD_RANG of the record each computation saw
    ds->AfterScroll = [&](SClientDataSet&) { ++scrolls; };
    ds->OnCalcFields = [&](SClientDataSet& d) {
        TField* cod = d.FieldByName("COD_RANG");
        seen.push_back(cod->IsNull() ? -1 : cod->AsInteger());
        if (!cod->IsNull() && names->Locate("cod_tind", {cod->AsInteger()}))
            d.FieldByName("DtfNmbRang")->setAsString(names->FieldByName("nom_tind")->AsString());
    };
    ds->open();
    TField* name = ds->FieldByName("DtfNmbRang");
    EXPECT_EQ(name->AsString().trimmed(), "Despido sin justa causa");
    EXPECT_EQ(scrolls, 1);

    // A row read for a grid is computed as the current record, with no scroll.
    seen.clear();
    EXPECT_EQ(name->displayTextAt(1).trimmed(), "Terminación anticipada");
    EXPECT_EQ(seen, std::vector<int>{2});
    EXPECT_TRUE(name->displayTextAt(2).isEmpty());   // type 9 has no name
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(ds->recNo(), 1);

    ds->edit();
    seen.clear();
    ds->FieldByName("COD_RANG")->setAsInteger(3);
    EXPECT_EQ(seen, std::vector<int>{3});
    EXPECT_EQ(name->AsString().trimmed(), "DESPIDO colectivo");
    ds->FieldByName("COD_RANG")->setAsInteger(8);
    EXPECT_TRUE(name->IsNull());
    ds->cancel();
    EXPECT_EQ(name->AsString().trimmed(), "Despido sin justa causa");
    // The handler's Locate leaves the lookup on the row it found.
    EXPECT_EQ(names->FieldByName("cod_tind")->AsInteger(), 1);
    // Data fields cannot change while a record's calculated fields are computed.
    ds->OnCalcFields = [](SClientDataSet& d) { d.FieldByName("RAN_FECH")->setAsInteger(1); };
    EXPECT_THROW(ds->next(), EDatabaseError);
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheDatasetsTheyRead)
{
    auto names = types();
    names->open();
    auto ds = ranges();
    ds->OnCalcFields = [&](SClientDataSet& d) {
        TField* cod = d.FieldByName("COD_RANG");
        if (!cod->IsNull() && names->Locate("cod_tind", {cod->AsInteger()}))
            d.FieldByName("DtfNmbRang")->setAsString(names->FieldByName("nom_tind")->AsString().trimmed());
    };
    SDataSource source;
    source.setDataSet(ds.get());
    ds->open();
    TField* name = ds->FieldByName("DtfNmbRang");
    EXPECT_EQ(name->AsString(), "Despido sin justa causa");
    EXPECT_EQ(name->displayTextAt(1), "Terminación anticipada");

    // The list re-queried for another company (which has no types): the
    // names shown, current row and others, are those of the new list.
    QSignalSpy relayed(&source, &SDataSource::dataChange);
    names->close();
    names->ParamByName("P_COD_EMPR")->setAsInteger(2);
    names->open();
    EXPECT_TRUE(name->IsNull());
    EXPECT_EQ(name->displayTextAt(1), "");
    ASSERT_EQ(relayed.count(), 1);
    EXPECT_EQ(relayed.at(0).at(0).value<TField*>(), name);

    ds->edit();
    ds->FieldByName("COD_RANG")->setAsInteger(3);
    EXPECT_TRUE(name->IsNull());
    names->close();
    names->ParamByName("P_COD_EMPR")->setAsInteger(1);
    names->open();
    EXPECT_EQ(name->AsString(), "DESPIDO colectivo");   // the edited record, with its new code
    EXPECT_EQ(name->displayTextAt(1), "Terminación anticipada");
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    ds->cancel();

    // A dataset the handler never read changes nothing here.
    relayed.clear();
    auto unrelated = parameters();
    unrelated->open();
    EXPECT_EQ(relayed.count(), 0);
}
