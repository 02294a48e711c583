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
    // Built the first time the record view is shown (a session starts in the
    // browse grid, and some never leave it) or by ensureRecordControls; null
    // before. VInfoAyuda1, not on screen, is there from the start.
    QLabel* LblProBase = nullptr;
    TVDBEdit* DBEdtPRO_BASE = nullptr;
    TVDBEdit* DBEdtDtfNmbProto = nullptr;
    TVPField* VPFldPRO_BASE = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label2 = nullptr;
    TVDBEdit* DBEdtLIM_SMLV = nullptr;
    TVNotas* VNotas1 = nullptr;
    QLabel* Label3 = nullptr;
    TVDBEdit* DBEdtPOR_RETE = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label1 = nullptr;
    TVDBEdit* DBEdtFEC_UNO1 = nullptr;
    TVsFecha* VsFecUno1 = nullptr;
    QLabel* Label5 = nullptr;
    TVDBEdit* DBEdtFEC_DOS2 = nullptr;
    TVsFecha* VsFecha2 = nullptr;
    TVDBCheckBox* DBCheckBox1 = nullptr;
    TVemoraDBgrid* DBGrid1 = nullptr;   // the ranges, on DtmNmPInde->DtsNmPdind
    TVPField* VPFldCOD_RANG = nullptr;   // hidden: the grid's ellipsis presses it
    TVNavegador* VNavegador1 = nullptr;
    TVInfoAyuda* VInfoAyuda1;

    // The login user code as it was when the window was created: the record
    // rules stamp it, whatever the server later leaves in gStCodiUsua.
    QString CodUsua() const { return gStCodUsua; }
    // The login user code at the moment of the call.
    QString CodiUsua() const;

    // Builds the record view's controls if they are not built yet.
    void ensureRecordControls();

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
    void prepareRecordView() override;

private:
    void createRecordControls();
    void createParameterControls(QWidget* view);
    void createRetentionGroup(QWidget* view);
    void createRangeControls(QWidget* view);
    void setTabOrders();
    void bindRecordHandlers();
    void showProgramPaths();
    void setInheritedComponents();
    void bindHandlers();
    void connectDataModule();
    void disconnectDataModule();
    bool rangeGridKey(QKeyEvent* key);
    void cancelUnchangedRange(QWidget* old, QWidget* now);

    QString gStCodUsua;
    // The program paths of the last change of company, for the info-help of
    // the prototype label, which may be built later.
    QVariantList programPaths_;
    bool reconcilesRanges_ = false;
};

extern TFrmNmPInde* FrmNmPInde;

// The program paths in the answer of "BuscarPathProgramaArreglo": element 0
// of the answer array read as comma text, one element per item (none for
// an empty text). Raises when the answer is no array or its element 0
// reads as no text.
QVariantList programPathsFromAnswer(const QVariant& answer);
