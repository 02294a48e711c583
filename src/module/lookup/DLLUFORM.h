#pragma once
#include "StringList.h"
#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SClientDataSet;
class SDCOMConnection;
class SDataSource;
class TField;
class TVemoraDBgrid;
class TVNavegador;
class TVPField;
class TVSDBQbe;
class TVsCmbCodigo;

// The lookup dialog: a grid of a lookup query's rows, a field chooser with
// incremental search, a search by value, the query-by-example, Accept and
// Cancel. One instance serves every lookup of the module; the lookup
// routine fills it, shows it and reads its result.
class TCaptura : public QDialog
{
    Q_OBJECT
public:
    // The modal results the dialog ends with.
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

    explicit TCaptura(QWidget* owner = nullptr);
    ~TCaptura() override;

    // The controls, built the first time they are needed (a lookup, or the
    // dialog shown): the dialog exists from the load on, and most sessions
    // never open it. Before, the widget members below are null; the window,
    // CdsTmp and Datos1 are there from the start.
    void ensureControls();

    // Filled by the lookup routine for each lookup.
    bool FBoAbrir = false;   // true: fetch all rows on show; false: start the query-by-example
    TStringList* FVariables;   // working copy of the button's Variables
    TStringList* FValores;   // values collected from the accepted row
    TStringList* FDestino;   // working copy of the button's Destino
    QPointer<SClientDataSet> FDataSet;   // destination dataset; may be empty

    // Components.
    QLabel* Label3 = nullptr;
    TVsCmbCodigo* CmbCampos = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtBusqueda = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* edtValor = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    TVemoraDBgrid* DBGrid1 = nullptr;
    TVNavegador* VNavegador1 = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* BitBtnAceptar = nullptr;
    QPushButton* BitBtn2 = nullptr;
    TVSDBQbe* VSDBQbe1 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QFrame* sistemas = nullptr;
    QLabel* ImgVemora = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* LblVersion = nullptr;
    QLabel* LblNmVersion = nullptr;
    SDataSource* Datos1 = nullptr;
    SClientDataSet* CdsTmp = nullptr;

    // Handlers, bound to the components' events.
    void FormShow();
    void CdsTmpAfterOpen();
    void Datos1DataChange();
    void DBGrid1DblClick();
    void CmbCamposClick();
    void edtBusquedaKeyPress();
    void edtBusquedaChange();
    void SpeedButton1Click();
    void BitBtnAceptarClick();

    void reject() override;
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void createWindow();
    void createDataComponents();
    void createControls();
    void bindHandlers();
    void centreOnScreen();
};

// The lookup state shared by the dialog and the lookup routine.
extern TCaptura* Captura;
extern TVPField* gCampoLupa;   // the lookup button being served
extern TStringList* gSlTitulos;   // the running lookup's title list (the button's own)
extern bool gBoDobleClick;   // the dialog was closed by a double-click on a row
extern QString gStBusqueda;   // the search text before the last key press or value search

// The lookup of a lookup button: runs Capturar with the button's settings.
bool CapturarCampo(TVPField* campo);

// The lookup itself: loads the query into the dialog, shows it modally and
// hands back the chosen row's values. True when the user chose a row.
bool Capturar(SDCOMConnection* Conexion, SClientDataSet* DataSet, TStringList& SQL, TStringList& Variables,
              TStringList& Destino, TStringList& Valores, TStringList& Titulos, const QString& Titulo);
