#pragma once
#include "FormaMaestro.h"
#include <QVariantList>

class QGroupBox;
class QLabel;
class TVDBCheckBox;
class TVDBEdit;
class TVInfoAyuda;
class TVNavegador;
class TVNotas;
class TVPField;
class TVemoraDBgrid;
class TVsFecha;

// The indemnity-parameter maintenance window: the company's parameter
// record in the master form's record view, and under it the ranges grid
// with its navigator.
//
// The constructor builds the controls and then runs FormCreate, which binds
// the frame to the parameter dataset and runs the master form's creation,
// where the login happens: a failed login fails the construction.
class TFrmNmPInde : public TfrmFormaMaestro
{
    Q_OBJECT
public:
    explicit TFrmNmPInde(QWidget* parent = nullptr);
    ~TFrmNmPInde() override;

    // Record view (in ScBFrm->widget()); the data controls work on dtsFrm.
    QLabel* LblProBase;
    TVDBEdit* DBEdtPRO_BASE;
    TVDBEdit* DBEdtDtfNmbProto;
    TVPField* VPFldPRO_BASE;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    TVDBEdit* DBEdtLIM_SMLV;
    TVNotas* VNotas1;
    QLabel* Label3;
    TVDBEdit* DBEdtPOR_RETE;
    QLabel* Label4;
    QLabel* Label1;
    TVDBEdit* DBEdtFEC_UNO1;
    TVsFecha* VsFecUno1;
    QLabel* Label5;
    TVDBEdit* DBEdtFEC_DOS2;
    TVsFecha* VsFecha2;
    TVDBCheckBox* DBCheckBox1;
    TVemoraDBgrid* DBGrid1;   // the ranges, on DtmNmPInde->DtsNmPdind
    TVPField* VPFldCOD_RANG;   // hidden: the grid's ellipsis presses it
    TVNavegador* VNavegador1;
    TVInfoAyuda* VInfoAyuda1;

    // The login user code as it was when the window was created: the record
    // rules stamp it, whatever the server later leaves in gStCodiUsua.
    QString CodUsua() const { return gStCodUsua; }
    // The login user code at the moment of the call.
    QString CodiUsua() const;

    // Handlers.
    void FormCreate() override;
    void VPFldPRO_BASEClick(QObject* Sender);
    void VPFldCOD_RANGClick(QObject* Sender);
    void DBGrid1EditButtonClick(QObject* Sender);
    void cmbEmpresaChange() override;
    // The report commands of the title strip, the file menu and the master
    // form's reports button.
    void BitBtnReporte(QObject* Sender);
    void PrepararPgina1Click(QObject* Sender);
    void SpdBttnReportesClick() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createRecordControls();
    void createParameterControls(QWidget* view);
    void createRetentionGroup(QWidget* view);
    void createRangeControls(QWidget* view);
    void setTabOrders();
    void setInheritedComponents();
    void bindHandlers();
    void connectDataModule();
    void disconnectDataModule();
    bool rangeGridKey(QKeyEvent* key);
    void cancelUnchangedRange(QWidget* old, QWidget* now);

    QString gStCodUsua;
    bool reconcilesRanges_ = false;
};

extern TFrmNmPInde* FrmNmPInde;

// The program paths in the answer of "BuscarPathProgramaArreglo": element 0
// of the answer array read as comma text, one element per item (none for
// an empty text). Raises when the answer is no array or its element 0
// reads as no text.
QVariantList programPathsFromAnswer(const QVariant& answer);
