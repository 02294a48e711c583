#pragma once
#include "SDCOMConnection.h"
#include "ZIDiDuduvARExport.h"
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <functional>

class QAction;
class QKeySequence;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QWidget;
class DataSetStatus;
class SClientDataSet;
class SDataSource;
class TVDBEdit;
class TVDatasetLog;
class TVNavegador;
class TVNotas;
class TVSDBQbe;
class TVemoraDBgrid;
class TVsCmbCodigo;
struct GrantedCompany;

// The host framework's master editing form: the frame every maintenance
// window of the system derives from. It holds the menu, the title strip with
// the report buttons, the query by example, notes and navigator of the
// master dataset, the browse grid and the record view in one place (one
// shown at a time), the audit and status panels, the company selector and
// the connection to the application server.
//
// A derived form builds its own controls in its constructor, then calls
// its FormCreate, which binds dtsFrm and DBQbe1 to its master dataset and
// runs TfrmFormaMaestro::FormCreate: the login happens there.
//
// The record view ScBFrm->widget() is a plain widget of the design size
// (707 x 311): derived forms place their controls in it at absolute
// positions. A larger window makes it larger (setAnchors, Anchors.h, makes
// a control grow or move with it); a smaller one scrolls it.
//
// Keys: Alt+A the file menu, Alt+R the record menu, Alt+E the company
// selector; Alt+Inicio, Alt+RePág, Alt+AvPág, Alt+Fin move through the
// records; Alt+Insert (Insert in the browse grid) a new record, Alt+Supr
// deletes it, Ctrl+G saves, Ctrl+Mayús+Retroceso cancels the changes (the
// record's and its detail datasets'); F3 query by example, Mayús+F3
// removes its filter, F5 refresh (the current query again), F6 or Enter
// on a row the record view, Escape back to the grid; Ctrl+P prints,
// Ctrl+E exports the grid, Ctrl+H the record's history, Ctrl+Q closes.
//
// The reports button lists the master dataset's rows under the grid's
// columns. The print commands (the report and preview buttons, the print
// and preview items) run the reports button's command and the page set-up
// item sets up the printer, as long as the derived form connects no handler
// of its own to them: one that does takes the command over.
class ZIDIDUDUVAR_EXPORT TfrmFormaMaestro : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmFormaMaestro(QWidget* parent = nullptr);
    ~TfrmFormaMaestro() override;

    // Main menu.
    QMenuBar* MMnFrm;
    QMenu* Archivo1;
    QAction* Imprimir1;
    QAction* Imprimir3;
    QAction* PrepararPgina1;
    QAction* Exportar;   // the browse grid's rows to a spreadsheet or a CSV file
    QAction* RestaurarAnchos1;   // the grids' columns back to their given widths
    QAction* Historial1;   // the current record's change history
    QAction* Salir1;   // asks the host to close the window
    // Record menu: the navigator's and the frame's commands, each with its key.
    QMenu* Registro1;
    QAction* Primero1;
    QAction* Anterior1;
    QAction* Siguiente1;
    QAction* Ultimo1;
    QAction* Nuevo1;
    QAction* Borrar1;
    QAction* Guardar1;
    QAction* Cancelar1;
    QAction* Refrescar1;
    QAction* Consultar1;   // query by example
    QAction* QuitarFiltro1;   // all the records again, without the query's criteria
    QAction* CambiarVista1;   // browse grid or record view

    // Title strip.
    QWidget* GridPanel1;
    QFrame* PnlMenu;
    QFrame* PnlVemora;
    QLabel* ImgVemora;
    QToolButton* spbReporte;
    QToolButton* spbPreview;
    QToolButton* SpdBttnReportes;
    TVSDBQbe* DBQbe1;
    TVNotas* NotasVemora;
    TVNavegador* VNvgdrFrm;
    QToolButton* TBtnVista;   // switches between the browse grid and the record view

    // Work area: the browse grid and the record view in the same place.
    QFrame* PnlFrmPrncpal;
    QFrame* Panel2;
    QFrame* PnlGrdFrm;
    QStackedWidget* PnlVistas;
    TVemoraDBgrid* DBGFrm;
    QScrollArea* ScBFrm;   // derived forms put their controls in ScBFrm->widget()

    // Audit panel: user, time and operation of the current record.
    QFrame* pnlAuditor;
    TVDBEdit* DBEUsuario;
    TVDBEdit* DBEHora;
    TVDBEdit* DBEEstado;
    QLineEdit* EdtEmpresaRegistro;   // the company of the record on screen, code and name

    // Status panel: the dataset's state and "Registro n de m".
    QFrame* PnlStatus;
    QLabel* LblEstado;
    QLabel* LblRegistro;
    QLabel* LblFiltro;   // shown while a query's criteria filter the records

    QLabel* LblEmpresa;
    TVsCmbCodigo* cmbEmpresa;

    // SDCOMConnection* DCOMCnction: the connection to the module's
    // application server (its ServerGUID and ServerName are the derived
    // form's).
    SDCOMConnection* DCOMCnction;
    SDataSource* dtsFrm;
    TVDatasetLog* VDtstLgFrm;

    // Kept with the master's settings.
    QMenu* PpMGrilla;
    QAction* ColorGrilla;
    SDataSource* DtsGnEmpre;
    SClientDataSet* CdsGnEmpre;
    SClientDataSet* CdsTemporal;
    SClientDataSet* CdsGnUempr;
    QObject* ApplicationEvents;
    QFrame* PnlFiltQbe;
    QWidget* ToolBar1;
    QToolButton* TBtnFiltro;

    // Creation: opens the session with the login globals (a failed login
    // or a company the user is not granted raises, so the load fails), sets
    // gStCodiUsua, gStPassUsua, gStCodiEmpr, gStTipoUsuario and the
    // application's Tag, fills cmbEmpresa and opens dtsFrm's dataset.
    virtual void FormCreate();
    // The company selector changed: Tag holds the chosen company after it.
    virtual void cmbEmpresaChange();
    // The reports button: a listing of the master dataset's rows under the
    // browse grid's columns, shown in the modal preview. A closed dataset is
    // opened for it; the cursor is put back where it was.
    virtual void SpdBttnReportesClick();
    // The components whose reports the preview serves.
    virtual void HvAsignarRptPreview(const QList<QObject*>& components);
    const QList<QObject*>& rptPreviewComponents() const { return rptPreview_; }

    virtual void CambiarAltura(int height);
    virtual void CambiarTamano(int width, int height);

    // Browse grid or record view.
    bool recordViewShown() const;
    void showRecordView(bool on);

    // With a pending edit of the master dataset or of a detail dataset:
    // asks to save, discard or stay. Answers true when the caller may go on
    // (saved or discarded).
    bool resolvePendingEdit();
    // A dataset the derived form edits beside the master (a grid of detail
    // rows in the record view): its unsaved changes are asked about before
    // the record is left, saved by Guardar and cancelled by Cancelar, with
    // the master's.
    void addDetailDataSet(SClientDataSet* detail);

    // The command of Exportar: asks for the file, then writes the grid's
    // rows with a progress window that can stop it.
    void exportGrid();

    // Tests: answers the export's file dialog instead of a person (an empty
    // answer is a cancelled dialog). Returns the previous one.
    using ExportFileAnswer =
        std::function<QString(const QString& caption, const QString& filter, const QString& proposed)>;
    static ExportFileAnswer setExportFileAnswer(ExportFileAnswer answer);

protected:
    // Runs before the record view is shown, and before the column widths are
    // restored: a derived form that builds its record view's controls only
    // when they are first needed builds them here.
    virtual void prepareRecordView() {}
    // Each browse grid of the form keeps its column widths per user (the
    // login's); a grid made after the login (a record view built later)
    // keeps its own from this call on.
    void keepColumnWidths();

    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildMenu();
    void buildTitleStrip();
    void buildWorkArea();
    void buildAuditPanel();
    void buildStatusPanel();
    void buildDataComponents();
    QAction* command(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key,
                     const QString& tip);
    void bindCommands();
    void bindReportCommands();
    QString listingTitle() const;
    void updateCommands();
    void showFilter(bool filtered);
    void showRecordCompany();
    void restoreColumnWidths();
    void removeFilter();
    void bindMasterDataSet();
    void fillCompanies(const QVector<GrantedCompany>& companies, int company);
    void companyChosen();
    void locateCompanyRecord();
    void navigate(int button);
    void refreshMaster();
    void watchHostWindow();
    SClientDataSet* master() const;
    QList<SClientDataSet*> editedDataSets() const;   // the details, then the master

    QList<QObject*> rptPreview_;
    QList<QPointer<SClientDataSet>> details_;
    QHash<int, QString> companyNames_;   // the user's companies by code
    int companyIndex_ = -1;
    QString widthsUser_;   // the user the column widths are kept for
    DataSetStatus* status_ = nullptr;
    QPointer<QWidget> hostWindow_;   // the host's window the form is embedded in
};
