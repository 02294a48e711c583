/*
 * Drives the data controls with real key presses, clicks and focus changes, and checks what
 * reaches the field, the record and the store. The fixture puts the controls on a shown form,
 * bound through an SDataSource to a dataset that talks to a local server. What a control writes
 * goes to the field first and is stored only by a post, so several tests open a second dataset to
 * see what was saved. Keys that controls let through are collected by the form, and message boxes
 * by a sink, so both can be compared as lists.
 */
#include "Application.h"
#include "DataSetFixture.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "SDataSource.h"
#include "StoreAdmin.h"
#include "TVDBCheckBox.h"
#include "TVDBEdit.h"
#include "TVInfoAyuda.h"
#include "TVsFecha.h"
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

namespace {

// A form that records the keys its controls let through.
class Form : public QWidget
{
public:
    // In order of arrival. Qt hands a key event that a child ignored to its parent, so a key
    // missing here was consumed by the control.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // retype presses Ctrl+A, and the Control key by itself would clutter the list. The base
        // handler is not called, so a key stops here.
        if (e->key() != Qt::Key_Control)
            keys << e->key();
    }
};

// The data controls on a real dataset in a shown, active window, with the
// message boxes recorded.
class DataControlsTest : public DataSetTest
{
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        // The settings are shared by the whole program, so they are saved here and put back in
        // TearDown. The texts the tests type and expect, such as "15/3/2024" and "12.5", depend on
        // the three values set below.
        savedFormats_ = formatSettings();
        formatSettings().shortDateFormat = "dd/mm/yyyy";
        formatSettings().dateSeparator = QLatin1Char('/');
        formatSettings().decimalSeparator = QLatin1Char('.');
        // Answers Ok at once, so no box waits for a user. The lambda holds this, so TearDown must
        // put the former sink back before the fixture is destroyed.
        previousSink_ = setMessageSink([this](const MessageRequest& r) {
            messages << r;
            return MsgButton::Ok;
        });
    }
    void TearDown() override
    {
        // The controls and sources go first, while the sink and the formats they were made under
        // are still in place. The datasets are locals of each test and are already gone by now, so
        // a source has to outlive its dataset.
        form.reset();
        setMessageSink(previousSink_);
        formatSettings() = savedFormats_;
    }

    // Binds a dataset to a new data source and shows the form.
    SDataSource* bind(SClientDataSet& ds)
    {
        // The form owns the source, so a test may drop the pointer.
        auto* source = new SDataSource(form.get());
        source->setDataSet(&ds);
        return source;
    }
    TVDBEdit* edit(SDataSource* source, const QString& field, int y = 0)
    {
        // Owned by the form. y moves the edit down: 30 puts it at 40, below the one that starts at
        // 10 and is 22 high.
        auto* e = new TVDBEdit(form.get());
        e->setDataSource(source);
        e->setDataField(field);
        e->setGeometry(10, 10 + y, 200, 22);
        return e;
    }
    void show()
    {
        form->resize(400, 300);
        form->show();
        form->activateWindow();
        // Widgets get the keyboard focus only in an active window. A failed ASSERT leaves just
        // this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void focus(QWidget* w)
    {
        // Takes the focus from the control that had it, which is how the tests make an edit write
        // its text.
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(w->hasFocus());
    }
    // Replaces the whole text by typing, as a user does.
    static void retype(QWidget* w, const QString& text)
    {
        // Key events, not setText, because typing is what has to put the dataset in edit and mark
        // the control as modified.
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Delete);
        QTest::keyClicks(w, text);
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto& m : messages)
            out << m.text;
        return out;
    }

    std::unique_ptr<Form> form = std::make_unique<Form>();
    QList<MessageRequest> messages;

private:
    MessageSink previousSink_;
    FormatSettings savedFormats_;
};

}   // namespace

TEST_F(DataControlsTest, TypedTextReachesTheStoreOnLeavingOnEnterAndOnPost)
{
    auto ds = parameters();
    ds->open();
    SDataSource* source = bind(*ds);
    TVDBEdit* lim = edit(source, "LIM_SMLV");
    TVDBEdit* por = edit(source, "POR_RETE", 30);
    TVDBEdit* fec = edit(source, "FEC_UNO1", 60);
    show();
    EXPECT_EQ(lim->text(), "204");
    EXPECT_EQ(lim->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);   // a number

    focus(lim);
    retype(lim, "250");
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);   // typing entered edit
    EXPECT_TRUE(lim->Modified());
    EXPECT_EQ(ds->FieldByName("LIM_SMLV")->AsInteger(), 204);   // not written while typing
    focus(por);   // leaving writes it
    EXPECT_EQ(ds->FieldByName("LIM_SMLV")->AsInteger(), 250);
    EXPECT_FALSE(lim->Modified());

    // focus(por) above left this edit focused, so the keys go straight to it.
    retype(por, "12.5");
    QTest::keyClick(por, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(ds->FieldByName("POR_RETE")->AsFloat(), 12.5);
    EXPECT_EQ(form->keys, QList<int>{Qt::Key_Return});   // Enter goes on to the form

    // Still focused, typed and never left: the post asks for the text.
    focus(fec);
    // Day 15, month 3 under dd/mm/yyyy. After the post the edit shows the field's own text, with
    // the month in two digits.
    retype(fec, "15/3/2024");
    ds->post();
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(fec->text(), "15/03/2024");

    // A second dataset reads the record through the server, so these values come from the store
    // and not from ds.
    auto stored = parameters();
    stored->open();
    EXPECT_EQ(stored->FieldByName("LIM_SMLV")->AsInteger(), 250);
    EXPECT_DOUBLE_EQ(stored->FieldByName("POR_RETE")->AsFloat(), 12.5);
    EXPECT_DOUBLE_EQ(stored->FieldByName("FEC_UNO1")->AsDateTime(), EncodeDate(2024, 3, 15));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DataControlsTest, EditFollowsTheDataSource)
{
    auto ds = ranges();
    TField* fech = ds->FieldByName("RAN_FECH");
    // For the value 1 the display text is "Fecha 1" and the edit text "1", so the edit's text
    // shows which of the two it asked for. A null gives an empty text both ways.
    fech->OnGetText = [](TField& f, QString& text, bool display) {
        text = f.IsNull() ? QString() : (display ? "Fecha " : "") + f.AsString();
    };
    SDataSource* source = bind(*ds);
    TVDBEdit* anos = edit(source, "SUP_ANOS");
    TVDBEdit* rango = edit(source, "RAN_FECH", 30);
    TVDBEdit* nombre = edit(source, "DtfNmbRang", 60);
    show();
    EXPECT_FALSE(anos->isEnabled());   // closed: disabled and empty
    EXPECT_EQ(anos->text(), "");

    ds->open();
    EXPECT_TRUE(anos->isEnabled());
    EXPECT_EQ(anos->text(), "1");
    EXPECT_EQ(rango->text(), "Fecha 1");   // display text while not focused
    focus(rango);
    EXPECT_EQ(rango->text(), "1");   // edit text while focused
    // The field is an integer but ranges() aligns it to the left, and that wins over the right
    // alignment of numbers.
    EXPECT_EQ(rango->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_TRUE(nombre->isReadOnly());   // calculated
    EXPECT_FALSE(anos->isReadOnly());

    ds->next();
    EXPECT_EQ(anos->text(), "5");
    // rango still has the focus, so the new row too appears as edit text, without "Fecha".
    EXPECT_EQ(rango->text(), "2");
    ds->edit();
    ds->FieldByName("SUP_ANOS")->setAsFloat(7.5);   // written by code
    EXPECT_EQ(anos->text(), "7.5");
    // Cancelling gives back the row's stored 5, and the edit follows without being touched.
    ds->cancel();
    EXPECT_EQ(anos->text(), "5");

    // This is the form's own setting, on a field that could otherwise be edited.
    anos->setReadOnly(true);
    EXPECT_TRUE(anos->isReadOnly());
    ds->close();
    EXPECT_FALSE(anos->isEnabled());
    EXPECT_EQ(anos->text(), "");
    EXPECT_EQ(rango->text(), "");
}

// Every data control is disabled while its dataset is closed and enabled
// again when it opens; one its form disabled stays disabled. A date
// button's calendar closes with its dataset.
TEST_F(DataControlsTest, ControlsFollowTheDataSetButKeepTheFormsDisabling)
{
    auto ds = parameters();
    SDataSource* source = bind(*ds);
    auto* check = new TVDBCheckBox(form.get());
    check->setDataSource(source);
    check->setDataField("DES_DIAN");
    auto* date = new TVsFecha(form.get());
    date->setDataSource(source);
    date->setDatField("FEC_UNO1");
    const QList<QWidget*> controls = {edit(source, "LIM_SMLV"), check, date};
    show();
    for (QWidget* c : controls)
        EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className();
    ds->open();
    for (QWidget* c : controls)
        EXPECT_TRUE(c->isEnabled()) << c->metaObject()->className();

    date->click();
    ASSERT_NE(date->calendar(), nullptr);
    ds->close();
    // Polls, as the calendar may go only once pending events have run.
    QTRY_COMPARE(date->calendar(), nullptr);
    ds->open();
    for (QWidget* c : controls) {
        // Closing and opening must not undo the form's choice: the control has to tell its own
        // disabling from the form's.
        c->setEnabled(false);   // as a form does for a field it locks
        ds->close();
        ds->open();
        EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className();
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DataControlsTest, MaximumLengthComesFromTheField)
{
    // The text is exactly 40 characters long but 41 bytes in UTF-8, because of the "ó". A limit
    // counted in bytes would cut its last character.
    const QString forty = QString("Terminación por mutuo acuerdo con bonos.").left(40);
    ASSERT_EQ(forty.size(), 40);
    // Written straight to the store, so the row does not pass through the control whose limit is
    // tested.
    appserver::StoreAdmin(file).runScript(
        QString("INSERT INTO NM_TINDE (COD_EMPR, NOM_TIND, COD_TIND) VALUES (1, '%1', 4);").arg(forty));
    auto ds = types();   // NOM_TIND is CHAR(40)
    ds->open();
    ASSERT_TRUE(ds->Locate("cod_tind", {4}));
    SDataSource* source = bind(*ds);
    TVDBEdit* name = edit(source, "nom_tind");
    TVDBEdit* code = edit(source, "cod_tind", 30);
    show();
    EXPECT_EQ(name->text(), forty);   // shown whole
    focus(name);
    EXPECT_EQ(name->text(), forty);
    EXPECT_EQ(name->maxLength(), 40);

    ds->first();   // a shorter name: its padding is not part of the edit text
    EXPECT_EQ(name->text(), "Despido sin justa causa");
    const QString typed(40, QLatin1Char('a'));
    retype(name, typed + "b");   // the 41st character is refused as typed
    EXPECT_EQ(name->text(), typed);
    // Writes the pending text to the field without leaving the edit.
    name->updateRecord();
    EXPECT_EQ(ds->FieldByName("nom_tind")->AsString(), typed);

    struct Case
    {
        TVDBEdit* edit;
        int maxLength;
        int expected;
    };
    // The smaller of the form's limit and the field's size applies, and 0 means that the form sets
    // none: 60 against CHAR(40) gives 40. The integer field has no such size, so with 0 the edit
    // keeps QLineEdit's default of 32767.
    for (const Case& c :
         {Case{name, 10, 10}, Case{name, 60, 40}, Case{name, 0, 40}, Case{code, 0, 32767}, Case{code, 3, 3}}) {
        c.edit->setMaxLength(c.maxLength);
        // name already has the focus from above, so its new limits must take effect on a focused
        // edit as well.
        focus(c.edit);
        EXPECT_EQ(c.edit->maxLength(), c.expected) << c.edit->DataField().toStdString() << " " << c.maxLength;
    }
}

TEST_F(DataControlsTest, EscapeDropsThePendingTextThenGoesToTheForm)
{
    auto ds = parameters();
    ds->open();
    TVDBEdit* lim = edit(bind(*ds), "LIM_SMLV");
    show();
    focus(lim);
    retype(lim, "999");
    // The edit consumes this Escape, as it has text to drop. With nothing pending, the second one
    // below goes to the form.
    QTest::keyClick(lim, Qt::Key_Escape);
    EXPECT_EQ(lim->text(), "204");
    EXPECT_FALSE(lim->Modified());
    EXPECT_TRUE(form->keys.isEmpty());
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);   // cancelling the record is the form's
    QTest::keyClick(lim, Qt::Key_Escape);
    EXPECT_EQ(form->keys, QList<int>{Qt::Key_Escape});
    // The post asks the focused edit for its text, so a 999 still pending would be stored here.
    ds->post();
    EXPECT_EQ(ds->FieldByName("LIM_SMLV")->AsInteger(), 204);
}

TEST_F(DataControlsTest, RefusedTextIsKeptWithTheFieldsError)
{
    struct Case
    {
        const char* field;
        const char* typed;
        const char* error;
    };
    // The error names the field (by its label; these fields have none).
    for (const Case& c : {Case{"LIM_SMLV", "12a", "LIM_SMLV: '12a' no es un valor entero válido."},
                          Case{"FEC_UNO1", "31/02/2024", "FEC_UNO1: '31/02/2024' no es una fecha y hora válida."}}) {
        SCOPED_TRACE(c.field);
        // Each case needs an untouched record and a form without the controls of the case before.
        // The earlier dataset went with its pass of the loop, before its connection is dropped
        // here.
        freshStore();
        form = std::make_unique<Form>();
        messages.clear();
        auto ds = parameters();
        ds->open();
        SDataSource* source = bind(*ds);
        TVDBEdit* e = edit(source, c.field);
        TVDBEdit* other = edit(source, "POR_RETE", 30);
        show();
        const QString before = ds->FieldByName(c.field)->AsString();

        // The post is stopped by the field's error, nothing lost.
        focus(e);
        retype(e, c.typed);
        EXPECT_THROW_TEXT(ds->post(), c.error);
        EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
        EXPECT_EQ(e->text(), c.typed);
        EXPECT_TRUE(e->Modified());

        // Enter reports it at once.
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_EQ(texts(), QStringList{c.error});
        EXPECT_EQ(e->text(), c.typed);

        // Leaving: the error is shown once and the focus comes back.
        messages.clear();
        // Not focus(), which asserts that the control keeps the focus: here it has to go back to
        // the edit.
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(e->hasFocus());
        // Lets anything still queued run, so that a second report of the same error would be
        // counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(texts(), QStringList{c.error});
        EXPECT_EQ(e->text(), c.typed);
        EXPECT_EQ(ds->FieldByName(c.field)->AsString(), before);

        // Leaving for a grid that moves to another row: the move's own
        // report is the only one.
        messages.clear();
        other->setFocus(Qt::MouseFocusReason);
        // The move has to post the edited record first, and the edit's text stops it. guard
        // reports the error and returns false instead of letting it through.
        EXPECT_FALSE(Application().guard([&] { ds->next(); }));
        QTRY_VERIFY(e->hasFocus());
        QCoreApplication::processEvents();
        EXPECT_EQ(texts(), QStringList{c.error});
        EXPECT_EQ(e->text(), c.typed);
    }
}

TEST_F(DataControlsTest, CheckBoxShowsAndWritesItsValues)
{
    auto ds = ranges();   // RAN_FECH: 1, 2, null
    ds->open();
    auto* box = new TVDBCheckBox(form.get());
    box->setText("Fecha 1");
    box->setDataSource(bind(*ds));
    box->setDataField("RAN_FECH");
    box->setValueChecked("1");
    box->setValueUnchecked("2");
    // mouseClick presses the middle of the widget. At its natural size that point is on the box or
    // its text, where a click counts.
    box->adjustSize();
    show();

    struct Row
    {
        int recNo;
        bool checked;
    };
    // Row 3 is null, which matches neither value and shows as unchecked. It stays the current row
    // for the click below.
    for (const Row& r : {Row{1, true}, Row{2, false}, Row{3, false}}) {
        ds->setRecNo(r.recNo);
        EXPECT_EQ(box->isChecked(), r.checked) << "row " << r.recNo;
    }

    // Null: a click writes the checked value; Space the other.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds->FieldByName("RAN_FECH")->AsInteger(), 1);
    EXPECT_TRUE(box->isChecked());
    // Space works on the focused control, so the box needs the focus first.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(ds->FieldByName("RAN_FECH")->AsInteger(), 2);
    EXPECT_FALSE(box->isChecked());
    // A change made by code, not by a click, must show too.
    ds->FieldByName("RAN_FECH")->Clear();
    EXPECT_FALSE(box->isChecked());
    ds->cancel();
    ds->close();
    EXPECT_FALSE(box->isEnabled());
}

TEST_F(DataControlsTest, CheckBoxOnSAndN)
{
    auto ds = parameters();   // DES_DIAN 'N'
    ds->open();
    auto* box = new TVDBCheckBox(form.get());
    box->setDataSource(bind(*ds));
    box->setDataField("DES_DIAN");
    box->setValueChecked("S");
    box->setValueUnchecked("N");
    show();
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(box->isChecked());
    // The click changed only the record, so the "S" is looked for in a second dataset after the
    // post.
    ds->post();
    auto stored = parameters();
    stored->open();
    EXPECT_EQ(stored->FieldByName("DES_DIAN")->AsString(), "S");
}

TEST_F(DataControlsTest, DateButtonWritesTheChosenDay)
{
    auto ds = parameters();   // FEC_UNO1 2023-01-01, FEC_DOS2 null
    ds->open();
    SDataSource* source = bind(*ds);
    auto* uno = new TVsFecha(form.get());
    uno->setDataSource(source);
    uno->setDatField("FEC_UNO1");
    auto* dos = new TVsFecha(form.get());
    dos->setDataSource(source);
    dos->setDatField("FEC_DOS2");
    show();
    EXPECT_EQ(uno->fieldDate(), QDate(2023, 1, 1));
    // A null field has no day to start from, so the calendar would open on today.
    EXPECT_EQ(dos->fieldDate(), QDate::currentDate());
    EXPECT_FALSE(uno->icon().isNull());

    // Writes the day without opening a calendar, and puts the dataset in edit by itself.
    dos->choose(QDate(2024, 2, 29));
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds->FieldByName("FEC_DOS2")->AsDateTime().value, EncodeDate(2024, 2, 29).value);

    // Escape closes the calendar with nothing written.
    uno->click();
    ASSERT_NE(uno->calendar(), nullptr);
    EXPECT_EQ(uno->calendar()->selectedDate(), QDate(2023, 1, 1));
    // The keys go to whatever widget has the focus, as the calendar passes it to a widget inside
    // it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(uno->calendar(), nullptr);
    EXPECT_EQ(ds->FieldByName("FEC_UNO1")->AsDateTime().value, EncodeDate(2023, 1, 1).value);

    // The next day by the keyboard, Enter chooses it.
    uno->click();
    ASSERT_NE(uno->calendar(), nullptr);
    // Right moves the selection from 1 to 2 January 2023; the field changes only with Enter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(uno->calendar(), nullptr);
    EXPECT_EQ(ds->FieldByName("FEC_UNO1")->AsDateTime().value, EncodeDate(2023, 1, 2).value);
    // One post stores both days, the one from choose and the one from the keyboard.
    ds->post();

    auto stored = parameters();
    stored->open();
    EXPECT_EQ(stored->FieldByName("FEC_UNO1")->AsDateTime().value, EncodeDate(2023, 1, 2).value);
    EXPECT_EQ(stored->FieldByName("FEC_DOS2")->AsDateTime().value, EncodeDate(2024, 2, 29).value);
    ds->close();
    EXPECT_FALSE(uno->isEnabled());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DataControlsTest, InfoHelpTellsThePathAndTheKeyOfTheRecord)
{
    auto ds = parameters();
    ds->open();
    ds->edit();
    // Never posted, so the 12 in the help text shows that it reads the record as it stands, not
    // the store.
    ds->FieldByName("PRO_BASE")->setAsInteger(12);
    auto* label = new QLabel("Prototipo Base Indemnización", form.get());
    auto* other = new QLabel("Otro", form.get());
    other->move(0, 40);
    TVInfoAyuda info(form.get());
    info.setDataSource(bind(*ds));
    // Labels and paths are paired by position.
    info.AsignarEventosMouseDown({label}, {QString("/opt/vemora/VNmTprot")});
    // The first name is the one shown and the second the field its value comes from: "cod_prot"
    // and PRO_BASE = 12 give "cod_prot = 12".
    info.CrearLlavesInformacion("cod_prot", "PRO_BASE", label);
    show();

    const QString expected = "/opt/vemora/VNmTprot\ncod_prot = 12";
    EXPECT_EQ(info.informacion(label), expected);
    QTest::mouseClick(label, Qt::LeftButton);
    ASSERT_EQ(texts(), QStringList{expected});
    EXPECT_EQ(messages.first().kind, MsgKind::Information);
    // A label that was given no path has no help text.
    EXPECT_EQ(info.informacion(other), "");

    // The company's answer had no path: nothing to tell.
    messages.clear();
    // The key set for the label is still there, but without a path it is not shown, and the click
    // opens no box.
    info.AsignarEventosMouseDown({label}, {});
    EXPECT_EQ(info.informacion(label), "");
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty());
}
