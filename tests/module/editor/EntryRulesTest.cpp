#include "Application.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "EditorFixture.h"
#include "ParameterSeed.h"
#include "QbeCriteriaDialog.h"
#include "SDCOMConnection.h"
#include "TVSDBQbe.h"
#include "TVemoraDBgrid.h"
#include "data/DNmPinde.h"
#include "editor/UNmPInde.h"
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

// The editor as a clerk uses it: keys and clicks through the event loop on
// the loaded module and a real store, then the store read back.

void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Records every message box and answers it with the button asked for.
class MessageRecorder
{
public:
    explicit MessageRecorder(MsgButton answer = MsgButton::Ok)
        : previous_(setMessageSink([this](const MessageRequest& r) {
              texts << r.text;
              return answers.isEmpty() ? answer_ : answers.takeFirst();
          })),
          answer_(answer)
    {
    }
    ~MessageRecorder() { setMessageSink(previous_); }

    QStringList texts;
    QList<MsgButton> answers;   // taken in order before the default answer

private:
    MessageSink previous_;
    MsgButton answer_;
};

class DataEntryTest : public EditorFixture
{
protected:
    TDtmNmPinde& dm() { return *DtmNmPInde; }

    // The editor at its stated size, shown and active, so its keys work.
    TFrmNmPInde& open(int company)
    {
        TFrmNmPInde& f = load(company);
        f.show();
        f.CambiarTamano(725, 469);
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        return f;
    }

    // Presses key on the editor; `whileShown` then works the query dialog
    // with keys and must close it.
    static void queryByKeys(QWidget& editor, const std::function<void(QbeCriteriaDialog&)>& whileShown,
                            Qt::Key key = Qt::Key_F3)
    {
        editor.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QbeCriteriaDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            // The buttons' Alt keys answer in the active window (the
            // offscreen platform has no window manager to activate it).
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }));
            whileShown(*dialog);
            // A button's Alt key clicks it as a mouse would, a moment later.
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); })) {
                ADD_FAILURE() << "the query dialog was left open";
                dialog->reject();
            }
        });
        QTest::keyClick(editor.focusWidget() ? editor.focusWidget() : &editor, key);
        EXPECT_TRUE(shown) << "the query dialog did not show";
    }

    // A key pressed in the editor, where its focus is.
    static void press(QWidget& editor, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        editor.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
        QTest::keyClick(editor.focusWidget() ? editor.focusWidget() : &editor, key, modifiers);
    }

    // A button's Alt key clicks it as a mouse would, a moment later.
    static void waitForClearedCriteria(QbeCriteriaDialog& d)
    {
        const bool cleared = QTest::qWaitFor([&] {
            for (const QbeCriterion& c : d.criteria())
                if (!c.value.isEmpty())
                    return false;
            return true;
        });
        EXPECT_TRUE(cleared) << "Alt+L did not clear the criteria";
    }

    static void typeInto(QbeCriteriaDialog& dialog, const char* field, const QString& text)
    {
        auto* value = dialog.findChild<QLineEdit*>(QStringLiteral("valor_") + QLatin1String(field));
        ASSERT_NE(value, nullptr) << field;
        QTest::mouseClick(value, Qt::LeftButton);
        QTest::keyClicks(value, text);
    }

    QString recordText() { return FrmNmPInde->LblRegistro->text(); }
};

// --- query by example --------------------------------------------------------

TEST_F(DataEntryTest, AQueryThatFindsNothingIsUndoneByEmptyCriteriaOrByQuitarFiltro)
{
    TFrmNmPInde& f = open(1);
    MessageRecorder messages;
    SClientDataSet* records = dm().QryNmPInde;
    const int all = records->recordCount();
    const QString ownQuery = records->CommandText();
    ASSERT_EQ(all, 3);
    EXPECT_FALSE(f.LblFiltro->isVisible());

    // A limit no record has: nothing found, and the status line says why.
    queryByKeys(f, [](QbeCriteriaDialog& d) {
        typeInto(d, "LIM_SMLV", "1");
        QTest::keyClick(&d, Qt::Key_A, Qt::AltModifier);
    });
    EXPECT_EQ(recordText(), "Registro 0 de 0");
    EXPECT_TRUE(f.LblFiltro->isVisible());
    EXPECT_TRUE(f.LblFiltro->text().startsWith("Con filtro de consulta")) << f.LblFiltro->text().toStdString();
    EXPECT_TRUE(f.QuitarFiltro1->isEnabled());

    // F5 runs the same query again: still filtered.
    press(f, Qt::Key_F5);
    EXPECT_EQ(records->recordCount(), 0);
    EXPECT_TRUE(f.LblFiltro->isVisible());

    // Alt+L clears the criteria, Alt+A runs the dataset's own query.
    queryByKeys(f, [](QbeCriteriaDialog& d) {
        QTest::keyClick(&d, Qt::Key_L, Qt::AltModifier);
        waitForClearedCriteria(d);
        for (const QbeCriterion& c : d.criteria())
            EXPECT_EQ(c.value, "") << c.field.toStdString();
        QTest::keyClick(&d, Qt::Key_A, Qt::AltModifier);
    });
    EXPECT_EQ(records->recordCount(), all);
    EXPECT_EQ(records->CommandText(), ownQuery);
    EXPECT_FALSE(f.LblFiltro->isVisible());
    EXPECT_FALSE(f.QuitarFiltro1->isEnabled());

    // A second query replaces the first one's criteria instead of narrowing them.
    queryByKeys(f, [](QbeCriteriaDialog& d) {
        typeInto(d, "COD_EMPR", "2");
        QTest::keyClick(&d, Qt::Key_A, Qt::AltModifier);
    });
    EXPECT_EQ(records->recordCount(), 1);
    queryByKeys(f, [](QbeCriteriaDialog& d) {
        QTest::keyClick(&d, Qt::Key_L, Qt::AltModifier);
        waitForClearedCriteria(d);
        typeInto(d, "COD_EMPR", "3");
        QTest::keyClick(&d, Qt::Key_A, Qt::AltModifier);
    });
    ASSERT_EQ(records->recordCount(), 1);
    EXPECT_EQ(dm().QryNmPIndeCOD_EMPR->AsInteger(), 3);

    // Mayús+F3 removes the filter; the cursor goes back to the company's record.
    press(f, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(records->recordCount(), all);
    EXPECT_EQ(records->CommandText(), ownQuery);
    EXPECT_EQ(dm().QryNmPIndeCOD_EMPR->AsInteger(), 1);
    EXPECT_FALSE(f.LblFiltro->isVisible());

    // Alt+C cancels: nothing runs, a typed letter stayed in its box.
    int opens = 0;
    records->AfterOpen = [&](SClientDataSet&) { ++opens; };
    queryByKeys(f, [](QbeCriteriaDialog& d) {
        typeInto(d, "ACT_USUA", "ac");
        EXPECT_EQ(d.findChild<QLineEdit*>("valor_ACT_USUA")->text(), "ac");
        QTest::keyClick(&d, Qt::Key_C, Qt::AltModifier);
    });
    records->AfterOpen = nullptr;
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(messages.texts, QStringList());
}

TEST_F(DataEntryTest, TheQueryDialogShowsWholeLabelsAndItsValuesInTheWindowsSize)
{
    TFrmNmPInde& f = open(1);
    queryByKeys(f, [&](QbeCriteriaDialog& d) {
        EXPECT_LE(d.width(), 725);
        EXPECT_LE(d.height(), 469);
        auto* scroll = d.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        const QList<QLabel*> labels = d.findChildren<QLabel*>(QRegularExpression("^etiqueta_"));
        ASSERT_EQ(labels.size(), d.fieldNames().size());
        for (QLabel* l : labels)
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        for (const QString& name : d.fieldNames()) {
            auto* value = d.findChild<QLineEdit*>("valor_" + name);
            const QRect inViewport(value->mapTo(scroll->viewport(), QPoint(0, 0)), value->size());
            EXPECT_LE(inViewport.right(), scroll->viewport()->width()) << name.toStdString();
            EXPECT_GE(value->width(), 150) << name.toStdString();
        }
        for (const char* text : {"&Aceptar", "&Limpiar", "&Cancelar"}) {
            bool found = false;
            for (QPushButton* b : d.findChildren<QPushButton*>())
                found = found || b->text() == text;
            EXPECT_TRUE(found) << text;
        }
        d.reject();
    });
}

} // namespace
